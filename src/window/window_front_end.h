// The window front end: the page as a VGA text screen in a window.
#pragma once

#include <cstdlib>
#include <memory>

#include "console/front_end.h"
#include "console/program_clock.h"

namespace laama {

// The kinds of display the environment names (DISPLAY, WAYLAND_DISPLAY).
struct DisplaysNamed {
    bool x11 = false;
    bool wayland = false;
    bool any() const { return x11 || wayland; }
};
inline DisplaysNamed displays_named()
{
    const auto is_set = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value != nullptr && *value != '\0';
    };
    return {is_set("DISPLAY"), is_set("WAYLAND_DISPLAY")};
}

// Throws FrontEndUnavailable when no window can be opened. Its clock is
// `clock`; closing the window and Ctrl-C request an exit.
std::unique_ptr<FrontEnd> make_window_front_end(const MonotonicClock& clock, ExitRequest& exit_request);
bool window_front_end_built();

}  // namespace laama
