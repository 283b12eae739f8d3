// Videos as the program sees them, from the video module.
#include "modules/video_module.h"

#include "output/output_file.h"

namespace laama {

namespace {

// Every use goes through the loader again; dlopen hands back the module already in the process
// instead of mapping a second copy.
const VideoModule* video_module(std::string& problem)
{
    return load_module_as<VideoModule>(video_module_file, video_module_entry, problem);
}

}  // namespace

bool video_recording_built()
{
#ifdef LAAMA_VIDEO_MODULE
    // Unlike window_front_end_built this really loads the module, so a build with video support
    // still answers false when the file is absent or of another version.
    std::string problem;
    return video_module(problem) != nullptr;
#else
    return false;
#endif
}

std::string video_path_problem(const std::filesystem::path& path)
{
#ifdef LAAMA_VIDEO_MODULE
    std::string problem;
    if (const auto* module = video_module(problem)) {
        return module->path_problem(path);
    }
    // The loader's reason follows the option's name, for example "--video: laama-video.so is not
    // installed beside the program".
    return "--video: " + problem;
#else
    static_cast<void>(path);
    return "--video: this build has no video support (FFmpeg's libraries or libvpx were missing when it was built)";
#endif
}

VideoRecording make_video_recording(const std::filesystem::path& path)
{
    std::string problem;
    const auto* module = video_module(problem);
    // Reported as an OutputError naming the video's path, in the form other unwritable outputs
    // have.
    if (module == nullptr) {
        throw OutputError(cannot_write(path, problem));
    }
    return module->open_recording(path);
}

}  // namespace laama
