// A build without SDL2 has no window.
#include "window/window_front_end.h"

namespace laama {

bool window_front_end_built() { return false; }

std::unique_ptr<FrontEnd> make_window_front_end(const MonotonicClock&, ExitRequest&)
{
    throw FrontEndUnavailable("this build has no window support");
}

}  // namespace laama
