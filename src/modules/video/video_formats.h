// The formats of a video file, chosen by its name's extension: the
// container and its encoders (one file each: mp4_h264_aac.cpp,
// webm_vp8_opus.cpp, mkv_rgb_h264_flac.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "modules/video/muxer.h"
#include "modules/video/speaker_audio.h"
#include "modules/video/video_stream.h"
#include "modules/video/webm_display.h"

namespace laama {

struct MuxerOption {
    const char* name = nullptr;  // none when null
    const char* value = nullptr;
};

struct VideoFormat {
    const char* extension;
    const char* container;
    std::unique_ptr<VideoStream> (*open_video)(Muxer& muxer);
    std::unique_ptr<SpeakerAudio> (*open_audio)(Muxer& muxer);
    // The muxer's option for a file that can be sought in, or not.
    MuxerOption (*header_option)(bool seekable);
    // Patches for a complete file's header, when it can be sought in; null
    // when it needs none.
    std::vector<BytePatch> (*finished_header)(std::span<const std::uint8_t> head);
};

extern const VideoFormat mp4_h264_aac;
extern const VideoFormat webm_vp8_opus;
extern const VideoFormat mkv_rgb_h264_flac;

// By the extension in any case; null when it is none of them.
const VideoFormat* video_format_for(const std::filesystem::path& path);

// The Matroska muxers' live form where the file cannot be sought in.
MuxerOption live_unless_seekable(bool seekable);

}  // namespace laama
