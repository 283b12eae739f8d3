/*
 * Gets the window and the live audio from the SDL module's function table, which both functions
 * reach through the same lookup. A failure throws for the window but gives null for the audio.
 */
#include "modules/sdl_module.h"

#include <string>

#include "modules/module_contract.h"
#include "modules/module_host.h"
#include "modules/module_loader.h"

namespace laama {

namespace {

const module::SdlModule* sdl_module(ModuleLoad& load)
{
    return load_module_table<module::SdlModule>(module::sdl_module_file, module::ModuleKind::sdl, load);
}

}  // namespace

bool window_front_end_built() { return module_built(module::sdl_module_file); }

std::unique_ptr<FrontEnd> make_window_front_end(const MonotonicClock& clock, ExitRequest& exit_request)
{
    ModuleLoad load;
    const auto* module = sdl_module(load);
    if (module == nullptr) {
        // Only a missing module brings the advice to install; any other outcome is reported with
        // the loader's own reason alone.
        const char* advice = load.outcome == ModuleLoad::Outcome::missing ? ": install the Debian package laama-sdl" : "";
        throw FrontEndUnavailable("cannot open a window: " + load.problem + advice);
    }
    std::string problem;
    // A null window means failure, with the reason left in `problem`.
    auto window = module->open_window(module_host(&clock, &exit_request), problem);
    if (!window) {
        throw FrontEndUnavailable(problem);
    }
    return window;
}

std::unique_ptr<SpeakerSink> make_live_audio(const MonotonicClock& program_clock)
{
    ModuleLoad load;
    const auto* module = sdl_module(load);
    return module != nullptr ? module->open_live_audio(module_host(&program_clock)) : nullptr;
}

}  // namespace laama
