/*
 * Passes the program's questions about videos on to the video module. Each function first asks for
 * the module's table through video_module and uses it only if it is not null. A module that does
 * not load becomes false, a message or an OutputError, depending on the function.
 */
#include "modules/video_module.h"

#include "modules/module_contract.h"
#include "modules/module_host.h"
#include "modules/module_loader.h"
#include "output/output_file.h"

namespace laama {

namespace {

const module::VideoModule* video_module(ModuleLoad& load)
{
    return load_module_table<module::VideoModule>(module::video_module_file, module::ModuleKind::video, load);
}

}  // namespace

bool video_recording_built()
{
    ModuleLoad load;
    return video_module(load) != nullptr;
}

std::string video_path_problem(const std::filesystem::path& path)
{
    // Asked before loading, so that a build without video support is not answered with advice to
    // install a package.
    if (!module_built(module::video_module_file)) {
        return "--video: this build has no video support (FFmpeg's libraries or libvpx were missing when it was built)";
    }
    ModuleLoad load;
    if (const auto* module = video_module(load)) {
        return module->path_problem(module_host(), path);
    }
    const char* advice = load.outcome == ModuleLoad::Outcome::missing ? ": install the Debian package laama-video" : "";
    return "--video: " + load.problem + advice;
}

VideoRecording make_video_recording(const std::filesystem::path& path, bool with_subtitles)
{
    ModuleLoad load;
    const auto* module = video_module(load);
    if (module == nullptr) {
        throw OutputError(cannot_write(path, load.problem));
    }
    std::string problem;
    auto recording = module->open_recording(module_host(), path, with_subtitles, problem);
    // The module reports failure by returning no pictures and filling in problem; it becomes an
    // exception here.
    if (!recording.pictures) {
        throw OutputError(problem);
    }
    return {std::move(recording.pictures), std::move(recording.sound)};
}

}  // namespace laama
