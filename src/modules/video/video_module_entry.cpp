// The video module's entry: what laama-video.so gives the program.
#include <exception>

#include "modules/module_contract.h"
#include "modules/video/ffmpeg_video.h"

namespace {

// Standard exceptions end here: the caller gets an empty Recording and the reason in `problem`,
// which is left untouched on success.
laama::module::VideoModule::Recording open_recording(const laama::module::Host& host,
                                                     const std::filesystem::path& path, std::string& problem)
{
    try {
        return laama::open_ffmpeg_video_recording(host, path);
    } catch (const std::exception& error) {
        problem = error.what();
        return {};
    }
}

}  // namespace

// C linkage keeps the symbol's name plain for lookup at run time, and default visibility exports
// it even when the library hides its other symbols.
extern "C" __attribute__((visibility("default"))) const laama::module::ModuleHeader* laama_module_entry(
    std::uint32_t abi, std::uint32_t host_size)
{
    static const laama::module::VideoModule module{.path_problem = laama::ffmpeg_video_path_problem,
                                                   .open_recording = open_recording};
    return laama::module::entry_answer(module, abi, host_size);
}
