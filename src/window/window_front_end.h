// The window front end: the page as a VGA text screen in a window.
#pragma once

#include <memory>

#include "console/front_end.h"

namespace laama {

// Throws FrontEndUnavailable when no window can be opened. Its clock is
// `clock`; closing the window and Ctrl-C request an exit.
std::unique_ptr<FrontEnd> make_window_front_end(const MonotonicClock& clock, ExitRequest& exit_request);
bool window_front_end_built();

}  // namespace laama
