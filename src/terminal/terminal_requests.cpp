#include "terminal/terminal_requests.h"

namespace laama {

namespace {

// CSI 8 ; rows ; columns t; an empty parameter keeps that dimension.
std::string window_size_operation(int rows, int columns)
{
    auto parameter = [](int value) { return value > 0 ? std::to_string(value) : std::string(); };
    return "\x1b[8;" + parameter(rows) + ";" + parameter(columns) + "t";
}

}  // namespace

std::string grow_request(TerminalSize current, TerminalSize needed)
{
    const bool rows_short = current.rows < needed.rows;
    const bool columns_short = current.columns < needed.columns;
    if (!rows_short && !columns_short) {
        return {};
    }
    return window_size_operation(rows_short ? needed.rows : 0, columns_short ? needed.columns : 0);
}

std::string resize_request(TerminalSize size) { return window_size_operation(size.rows, size.columns); }

std::string push_title_request(std::string_view title)
{
    // CSI 22;0 t saves the icon name and the title; OSC 0 sets both.
    return "\x1b[22;0t\x1b]0;" + std::string(title) + "\x07";
}

std::string pop_title_request() { return "\x1b[23;0t"; }

}  // namespace laama
