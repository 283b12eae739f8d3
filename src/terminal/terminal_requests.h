// Requests to the terminal emulator beyond the page: its size and its
// title (xterm window operations and OSC strings; a terminal that does not
// know them ignores the control sequence).
#pragma once

#include <string>
#include <string_view>

namespace laama {

struct TerminalSize {
    int rows = 0;
    int columns = 0;
    bool operator==(const TerminalSize&) const = default;
};

// Asks the terminal to grow to at least `needed`, keeping the rows or
// columns that are already enough. Empty when nothing falls short.
std::string grow_request(TerminalSize current, TerminalSize needed);

// The cursor asked for while the show runs, a blinking underline in light
// grey as on a VGA screen, and what gives the terminal its own back. Empty
// where neither terminfo (Ss, Cs) nor the terminal type says the terminal
// takes the request; `shape_reset` and `colour_reset` are terminfo's Se and
// Cr, the standard ones standing in where those are missing.
struct CursorLook {
    std::string request;
    std::string restore;
    bool operator==(const CursorLook&) const = default;
};
CursorLook cursor_look(std::string_view term, bool sets_shape, std::string_view shape_reset, bool sets_colour,
                       std::string_view colour_reset);

// Asks the terminal for exactly `size`.
std::string resize_request(TerminalSize size);

// Saves the terminal's title on its stack, then sets `title`.
std::string push_title_request(std::string_view title);

// Puts back the title saved by push_title_request.
std::string pop_title_request();

}  // namespace laama
