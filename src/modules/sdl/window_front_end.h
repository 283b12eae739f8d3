// The window front end: the page as a VGA text screen in an SDL window.
#pragma once

#include <memory>

#include "console/front_end.h"
#include "modules/module_contract.h"

namespace laama {

// Throws FrontEndUnavailable when no window can be opened. Its clock is the
// host's; closing the window and Ctrl-C ask the host for an exit, Print
// Screen hands it a picture to save.
std::unique_ptr<FrontEnd> open_sdl_window(const module::Host& host);

}  // namespace laama
