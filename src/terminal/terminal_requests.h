// Requests to the terminal emulator beyond the page: its size and its
// title (xterm window operations and OSC strings; a terminal that does not
// know them ignores the control sequence).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ansi/terminal_input.h"
#include "ansi/terminal_output.h"

namespace laama {

struct TerminalSize {
    int rows = 0;
    int columns = 0;
    bool operator==(const TerminalSize&) const = default;
};

// Asks the terminal to grow to at least `needed`, keeping the rows or
// columns that are already enough. Empty when nothing falls short.
std::string grow_request(TerminalSize current, TerminalSize needed);

// The questions asked of the terminal before anything of it is changed:
// its cursor's shape (DECRQSS) and colour (OSC 12), what it is (XTVERSION,
// DA2), its palette (OSC 4), and DA1 last, which every terminal answers,
// so that one that answers nothing else costs one round trip.
std::string terminal_questions();

// Asked once the terminal told its cursor: sets its shape to the default
// (`shape`), and its colour to another and back to the default (`colour`),
// then asks again. The second answers tell whether the defaults give back
// what the terminal had.
std::string cursor_probe(bool shape, bool colour);

// The cursor asked for while the show runs, a blinking underline in light
// grey as on a VGA screen, and what gives the terminal exactly its own
// back. The shape and the colour are each changed only where the terminal
// told what it had, or where the restore is known to be right without
// asking: terminfo's Ss and Cs (with its Se and Cr, the standard ones
// standing in where those are missing), except in the emulators whose
// restore they get wrong.
struct CursorLook {
    std::string request;
    std::string restore;
    bool operator==(const CursorLook&) const = default;
};
CursorLook cursor_look(std::string_view term, bool sets_shape, std::string_view shape_reset, bool sets_colour,
                       std::string_view colour_reset, const TerminalAnswers& answers);

// Whether the answers come from the Linux console itself.
bool linux_console(std::string_view term, const TerminalAnswers& answers);

// The colours used: terminfo's choice, or more where the terminal `term`
// told it has more.
ColourMode answered_colour_mode(ColourMode terminfo_mode, std::string_view term, const TerminalAnswers& answers);

// Where the terminal has only its 16 colours but lets them be set, they
// are set to VGA's for the run and put back as they were.
struct PaletteChange {
    std::string request;
    std::string restore;
};
PaletteChange palette_change(ColourMode mode, std::string_view term, const TerminalAnswers& answers);

// The lines that ask for a terminal of the page's size, wrapped to
// `columns`; `grow_refused`: the terminal was asked to grow and did not.
std::vector<std::string> too_small_lines(TerminalSize size, bool grow_refused, const TerminalAnswers& answers);

// Asks the terminal for exactly `size`.
std::string resize_request(TerminalSize size);

// Saves the terminal's title on its stack, then sets `title`.
std::string push_title_request(std::string_view title);

// Puts back the title saved by push_title_request.
std::string pop_title_request();

}  // namespace laama
