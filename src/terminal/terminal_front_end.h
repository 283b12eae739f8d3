// The terminal front end: the page drawn through terminfo, keys parsed
// from the terminal's bytes.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "console/front_end.h"
#include "console/program_clock.h"

namespace laama {

// Sees every byte the front end sends the terminal, with its program time.
using TerminalTap = std::function<void(Micros at, std::string_view bytes)>;

// Throws FrontEndUnavailable when standard input or output is not a
// terminal, or the terminal has no colours. Its clock is `clock`; Ctrl-C
// and a terminal that went away request an exit.
std::unique_ptr<FrontEnd> make_terminal_front_end(const MonotonicClock& clock, ExitRequest& exit_request,
                                                  TerminalTap tap = {});

}  // namespace laama
