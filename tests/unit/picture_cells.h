// The pictures' tests read the page cell by cell, on the headless console.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/screen_page.h"
#include "headless_console.h"
#include "screens/pictures.h"

namespace laama::testing {

inline std::uint8_t cell_character(int column, int row) { return HeadlessConsole::character(column, row); }
inline std::uint8_t cell_attribute(int column, int row) { return HeadlessConsole::attribute(column, row); }
inline bool blank_on_black(int column, int row)
{
    return cell_character(column, row) == 0x20 && (cell_attribute(column, row) & 0x70) == 0;
}

// Draws a picture the way the show does: on a page cleared to blanks on black.
inline void draw(const ScreenImage& image)
{
    textbackground(0);
    clrscr();
    uncrunch(image.bytes, screen_base, image.length);
}

inline std::string describe_cell(int column, int row)
{
    char text[64];
    std::snprintf(text, sizeof text, "row %d column %d holds 0x%02X in 0x%02X", row, column,
                  cell_character(column, row), cell_attribute(column, row));
    return text;
}

}  // namespace laama::testing
