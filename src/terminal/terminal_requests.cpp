#include "terminal/terminal_requests.h"

#include <algorithm>

namespace laama {

namespace {

// CSI 8 ; rows ; columns t
std::string window_size_operation(int rows, int columns)
{
    return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}

}  // namespace

std::string grow_request(TerminalSize current, TerminalSize needed)
{
    if (current.rows >= needed.rows && current.columns >= needed.columns) {
        return {};
    }
    // Both named: some emulators take an empty parameter as zero, not as "keep".
    return window_size_operation(std::max(current.rows, needed.rows), std::max(current.columns, needed.columns));
}

CursorLook cursor_look(std::string_view term, bool sets_shape, std::string_view shape_reset, bool sets_colour,
                       std::string_view colour_reset)
{
    // Emulators that take both though their terminfo entries do not say so.
    const bool known = term.starts_with("rxvt-unicode") || term.starts_with("mlterm");
    CursorLook look;
    if (sets_shape || known) {
        look.request += "\x1b[3 q";
        look.restore += shape_reset.empty() ? std::string_view("\x1b[0 q") : shape_reset;
    }
    if (sets_colour || known) {
        look.request += "\x1b]12;rgb:aa/aa/aa\x07";
        look.restore += colour_reset.empty() ? std::string_view("\x1b]112\x07") : colour_reset;
    }
    return look;
}

std::string resize_request(TerminalSize size) { return window_size_operation(size.rows, size.columns); }

std::string push_title_request(std::string_view title)
{
    // CSI 22;0 t saves the icon name and the title; OSC 0 sets both.
    return "\x1b[22;0t\x1b]0;" + std::string(title) + "\x07";
}

std::string pop_title_request() { return "\x1b[23;0t"; }

}  // namespace laama
