// The video module, laama-video.so: videos through FFmpeg's libraries and libvpx.
#pragma once

#include <filesystem>
#include <string>

#include "modules/module_loader.h"
#include "recording/video.h"

namespace laama {

struct VideoModule {
    ModuleHeader header;
    std::string (*path_problem)(const std::filesystem::path& path);
    VideoRecording (*open_recording)(const std::filesystem::path& path);
};

inline constexpr char video_module_file[] = "laama-video.so";
inline constexpr char video_module_entry[] = "laama_video_module";

}  // namespace laama
