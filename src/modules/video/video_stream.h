// The video stream of a file: the pictures of the frame plan, encoded.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <memory>
#include <span>

#include "modules/video/muxer.h"
#include "vga/changed_cells.h"

namespace laama {

// A frame's picture, 720x400 0xRRGGBB pixels, and its times in ticks.
struct VideoPicture {
    std::span<const std::uint32_t> pixels;
    const ChangedCells& changed;  // where it differs from the picture before
    std::int64_t tick;
    std::int64_t duration;
    bool key;
};

class VideoStream {
public:
    virtual ~VideoStream() = default;
    virtual void encode(const VideoPicture& picture) = 0;
    // The frames still in the encoder, into the file.
    virtual void finish() = 0;
};

// The picture as the muxer describes it, in a context of the video's
// `format`: 720x400 shown at 4:3, timed in ticks.
void describe_picture(AVCodecContext& context, AVPixelFormat format);

// A video encoder of FFmpeg's, `name`, of pictures in `format`, with the
// options `set_options` gives it.
std::unique_ptr<VideoStream> open_ffmpeg_video(Muxer& muxer, const char* name, AVPixelFormat format,
                                               void (*set_options)(AVCodecContext& context));

}  // namespace laama
