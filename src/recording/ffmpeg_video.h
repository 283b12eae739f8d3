// What the video module is made of, by the names it is built with; the
// program reaches them through modules/video_module.h.
#pragma once

#include <filesystem>
#include <string>

#include "recording/video.h"

namespace laama {

std::string ffmpeg_video_path_problem(const std::filesystem::path& path);
// With subtitles, the video has a subtitle track of them.
VideoRecording open_ffmpeg_video_recording(const std::filesystem::path& path, bool with_subtitles);

}  // namespace laama
