// What the video module is made of, by the names it is built with; the
// program reaches them through its table (modules/module_contract.h).
#pragma once

#include <filesystem>
#include <string>

#include "modules/module_contract.h"

namespace laama {

std::string ffmpeg_video_path_problem(const module::Host& host, const std::filesystem::path& path);
// Throws OutputError when the encoders cannot be set up.
module::VideoModule::Recording open_ffmpeg_video_recording(const module::Host& host,
                                                           const std::filesystem::path& path);

}  // namespace laama
