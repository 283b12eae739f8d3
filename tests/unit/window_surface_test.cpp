// The window's redrawing: which cells it draws anew and the rows of the
// window surface it then shows.
#include <gtest/gtest.h>

#ifdef LAAMA_HAVE_WINDOW

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "console/screen_page.h"
#include "vga/vga_text.h"
#include "modules/sdl/window_surface.h"

namespace laama {
namespace {

// Column and row count from 1, as cell_offset takes them.
struct CellAt {
    int column;
    int row;
};

// Writes each block as "(column,row widthxheight)" in cells, in the order returned, so that a
// failed comparison can be read. Only the first count entries of blocks are used.
std::string blocks_text(const ChangedRows& changed)
{
    std::ostringstream text;
    for (int i = 0; i < changed.count; ++i) {
        const SDL_Rect& block = changed.blocks[i];
        text << "(" << block.x << "," << block.y << " " << block.w << "x" << block.h << ")";
    }
    return text.str();
}

// Checks two things for each case: which blocks are reported, and that the pixels afterwards equal
// a full drawing of the new screen.
TEST(WindowSurface, EachChangedRowIsOneBlockFromItsFirstToItsLastChangedCell)
{
    std::string every_row;
    for (int row = 1; row <= screen_rows; ++row) {
        every_row += "(1," + std::to_string(row) + " 80x1)";
    }
    // Changes in columns 5 and 70 give one block of 70 - 5 + 1 = 66 cells. Cells are listed out of
    // order in places, as the blocks must follow the screen and not the order of the changes.
    const struct {
        const char* name;
        std::vector<CellAt> changed_cells;
        bool all;
        std::string blocks;
    } cases[] = {
        {"nothing changed", {}, false, ""},
        {"one cell", {{5, 3}}, false, "(5,3 1x1)"},
        {"two cells of a row and the cells between", {{70, 3}, {5, 3}}, false, "(5,3 66x1)"},
        {"rows in screen order", {{40, 7}, {2, 2}, {41, 7}}, false, "(2,2 1x1)(40,7 2x1)"},
        {"the bottom row's first and last cells", {{1, 25}, {80, 25}}, false, "(1,25 80x1)"},
        {"everything, changed or not", {{5, 3}}, true, every_row},
    };
    for (const auto& c : cases) {
        const Page before = blank_page();
        Page now = blank_page();
        for (const CellAt& cell : c.changed_cells) {
            now[cell_offset(cell.column, cell.row)] = 'X';
        }
        // Cursor and blink phase are the same in both looks, so the characters set above are the
        // only difference.
        const TextLook look_before{before, 1, 1, {true, true}};
        const TextLook look_now{now, 1, 1, {true, true}};
        std::vector<std::uint32_t> pixels(text_pixels_wide * text_pixels_high);
        // The buffer has to show the old screen first, because unchanged cells are expected to
        // keep the pixels they have.
        draw_text_screen(before, 1, 1, {true, true}, pixels);
        const ChangedRows changed = draw_changed_cells(look_now, look_before, c.all, pixels);
        EXPECT_EQ(blocks_text(changed), c.blocks) << c.name;

        // Drawn from scratch as the reference: a changed cell that was left out would still show
        // its old pixels and differ here.
        std::vector<std::uint32_t> whole(pixels.size());
        draw_text_screen(now, 1, 1, {true, true}, whole);
        EXPECT_TRUE(pixels == whole) << c.name << ": the pixels show the new screen";
    }
}

}  // namespace
}  // namespace laama

#endif
