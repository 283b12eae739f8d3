// Videos as the program sees them: the video module's (FFmpeg's libraries
// and libvpx), loaded only by --video.
#pragma once

#include <filesystem>
#include <string>

#include "recording/video.h"

namespace laama {

// Whether the video module was built with the program and loads.
bool video_recording_built();

// The container and codecs by the file's extension, in any case: .mp4
// (H.264, AAC), .webm (VP8, Opus), .mkv (lossless RGB H.264, FLAC). Empty
// when the extension is none of these; otherwise a one-line message naming
// the problem, also when the module is missing or refused.
std::string video_path_problem(const std::filesystem::path& path);

// Throws OutputError when the encoders cannot be set up. With subtitles,
// the video has a subtitle track.
VideoRecording make_video_recording(const std::filesystem::path& path, bool with_subtitles = false);

}  // namespace laama
