// The SDL module's entry: what laama-sdl.so gives the program.
#include <cstdlib>
#include <exception>

#include "modules/module_contract.h"
#include "modules/sdl/live_audio.h"
#include "modules/sdl/window_front_end.h"

namespace {

std::unique_ptr<laama::FrontEnd> open_window(const laama::module::Host& host, std::string& problem)
{
    try {
        return laama::open_sdl_window(host);
    } catch (const std::exception& error) {
        problem = error.what();
        return nullptr;
    }
}

std::unique_ptr<laama::SpeakerSink> open_live_audio(const laama::module::Host& host)
{
    try {
        return laama::open_sdl_live_audio(host);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// SDL asks D-Bus for screen savers, input methods and thread priorities.
// Without a session bus, libdbus would start one through X11 autolaunch, a
// daemon that outlives the program; an address it cannot use keeps it from
// trying, and SDL goes on without D-Bus.
void keep_dbus_from_starting_a_session_bus()
{
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const laama::module::ModuleHeader* laama_module_entry(
    std::uint32_t abi, std::uint32_t host_size)
{
    static const laama::module::SdlModule module{.open_window = open_window, .open_live_audio = open_live_audio};
    keep_dbus_from_starting_a_session_bus();
    return laama::module::entry_answer(module, abi, host_size);
}
