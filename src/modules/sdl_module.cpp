// The window and live audio as the program sees them, from the SDL module.
#include "modules/sdl_module.h"

#include <string>

#include "window/window_front_end.h"

namespace laama {

// Answered by the build setting alone, without loading the module, so true does not promise that
// the window can be opened.
bool window_front_end_built()
{
#ifdef LAAMA_SDL_MODULE
    return true;
#else
    return false;
#endif
}

std::unique_ptr<FrontEnd> make_window_front_end(const MonotonicClock& clock, ExitRequest& exit_request)
{
    // A window has no substitute here, so a module that cannot be loaded becomes an exception
    // carrying the loader's reason.
    std::string problem;
    const auto* module = load_module_as<SdlModule>(sdl_module_file, sdl_module_entry, problem);
    if (module == nullptr) {
        throw FrontEndUnavailable("cannot open a window: " + problem);
    }
    return module->open_window(clock, exit_request);
}

// Returns null when the module cannot be loaded. The reason is dropped, so callers have to test
// the result.
std::unique_ptr<SpeakerSink> make_live_audio(const MonotonicClock& program_clock)
{
    std::string problem;
    const auto* module = load_module_as<SdlModule>(sdl_module_file, sdl_module_entry, problem);
    return module != nullptr ? module->open_live_audio(program_clock) : nullptr;
}

std::optional<LiveAudioLatency> measure_live_audio_latency(const MonotonicClock& program_clock)
{
    // An empty result also covers a module that could not be loaded, and its reason is not passed
    // on.
    std::string problem;
    const auto* module = load_module_as<SdlModule>(sdl_module_file, sdl_module_entry, problem);
    return module != nullptr ? module->measure_live_audio_latency(program_clock) : std::nullopt;
}

}  // namespace laama
