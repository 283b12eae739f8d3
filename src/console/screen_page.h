// The 80x25 text screen: the display page that holds it, its cells and
// the window and cursor shown with it.
#pragma once

#include <array>
#include <cstdint>

namespace laama {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
inline constexpr int page_size = 4096;
inline constexpr int visible_page_bytes = screen_columns * screen_rows * 2;
using Page = std::array<std::uint8_t, page_size>;

// A page of blanks in light grey.
constexpr Page blank_page()
{
    Page page{};
    for (int i = 0; i < page_size; i += 2) {
        page[i] = 0x20;
        page[i + 1] = 0x07;
    }
    return page;
}

// Where the character of a screen cell (column and row from 1) is in the
// page; its attribute is the byte after it.
constexpr int cell_offset(int column, int row) { return 2 * ((row - 1) * screen_columns + (column - 1)); }

struct TextWindow {
    int left = 1;
    int top = 1;
    int right = screen_columns;
    int bottom = screen_rows;
};

// What a front end shows: the display page and the cursor, screen column
// and row from 1; with the window and attribute for snapshots.
struct Screen {
    const Page& page;
    int cursor_column;
    int cursor_row;
    TextWindow window;
    std::uint8_t attribute;
};

// A screen kept after the console has moved on.
struct ScreenCopy {
    explicit ScreenCopy(const Screen& screen)
        : page(screen.page), cursor_column(screen.cursor_column), cursor_row(screen.cursor_row),
          window(screen.window), attribute(screen.attribute)
    {
    }
    Screen screen() const { return Screen{page, cursor_column, cursor_row, window, attribute}; }

    Page page;
    int cursor_column;
    int cursor_row;
    TextWindow window;
    std::uint8_t attribute;
};

}  // namespace laama
