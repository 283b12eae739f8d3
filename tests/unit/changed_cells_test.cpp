// The cells that look different between two moments of the screen, and
// drawing only those.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "console/screen_page.h"
#include "vga/changed_cells.h"
#include "vga/vga_text.h"

namespace laama {
namespace {

// The changed cells row by row: "row:column,column..." for each row with one.
std::string cells_text(const ChangedCells& cells)
{
    // Besides writing the list, this checks that span and changed agree, so each case that calls
    // it tests both.
    std::ostringstream text;
    for (int row = 1; row <= screen_rows; ++row) {
        const CellSpan span = cells.span(row);
        // A first column of 0 marks a row without changes, as columns count from 1.
        if (span.first == 0) {
            continue;
        }
        text << " " << row << ":";
        const char* comma = "";
        for (int column = 1; column <= screen_columns; ++column) {
            if (cells.changed(column, row)) {
                EXPECT_TRUE(column >= span.first && column <= span.last) << "row " << row << " column " << column;
                text << comma << column;
                comma = ",";
            }
        }
        // Both ends of the span must be changed cells themselves: a span wider than needed fails
        // here, one too narrow fails in the loop above.
        EXPECT_TRUE(cells.changed(span.first, row) && cells.changed(span.last, row)) << "row " << row;
    }
    return text.str();
}

TEST(ChangedCells, TheCellsThatLookDifferentAndTheirSpansRowByRow)
{
    const Page before = blank_page();
    Page letters = blank_page();
    letters[cell_offset(5, 3)] = 'A';
    letters[cell_offset(70, 3)] = 'B';
    letters[cell_offset(80, 25)] = 'C';
    Page blinking = blank_page();
    // The byte after a cell's character is its attribute. In 0x87 the top bit, 0x80, makes the
    // character blink, and the 7 is its colour.
    blinking[cell_offset(40, 10) + 1] = 0x87;
    // Each look is a page, the cursor's column and row, then two flags: the first is the turn of
    // blinking characters, the second that of the cursor. Expected cells read row first, so " 2:7
    // 4:9" is column 7 of row 2 and column 9 of row 4.
    const struct {
        const char* name;
        TextLook now;
        TextLook before;
        std::string cells;
    } cases[] = {
        {"nothing changed", {before, 1, 1, {true, true}}, {before, 1, 1, {true, true}}, ""},
        {"letters: a row's two cells, not those between", {letters, 1, 1, {true, true}}, {before, 1, 1, {true, true}},
         " 3:5,70 25:80"},
        {"a blinking cell when the characters turn", {blinking, 1, 1, {false, true}}, {blinking, 1, 1, {true, true}},
         " 10:40"},
        {"a blinking attribute's own byte", {blinking, 1, 1, {true, true}}, {before, 1, 1, {true, true}}, " 10:40"},
        {"the cursor's blinking", {before, 7, 2, {true, false}}, {before, 7, 2, {true, true}}, " 2:7"},
        {"the cursor moved: where it was and where it is", {before, 9, 4, {true, true}}, {before, 7, 2, {true, true}},
         " 2:7 4:9"},
        {"the characters' turn on cells that do not blink", {before, 1, 1, {false, true}}, {before, 1, 1, {true, true}},
         ""},
    };
    for (const auto& c : cases) {
        const ChangedCells cells = ChangedCells::between(c.now, c.before);
        EXPECT_EQ(cells_text(cells), c.cells) << c.name;
        EXPECT_EQ(cells.any(), !c.cells.empty()) << c.name;

        // The old screen is drawn whole and only the changed cells go over it; the result must
        // equal the new screen drawn afresh. A cell missing from the set would leave old pixels
        // behind. One too many would not show here, but does in the list of cells above.
        std::vector<std::uint32_t> pixels(text_pixels_wide * text_pixels_high);
        draw_text_screen(c.before.page, c.before.cursor_column, c.before.cursor_row, c.before.phase, pixels);
        draw_changed_cells(c.now, cells, pixels);
        std::vector<std::uint32_t> whole(pixels.size());
        draw_text_screen(c.now.page, c.now.cursor_column, c.now.cursor_row, c.now.phase, whole);
        // Comparing inside EXPECT_TRUE makes a failure print the case's name and not the pixel
        // values.
        EXPECT_TRUE(pixels == whole) << c.name << ": the pixels show the new screen";
    }
}

TEST(ChangedCells, EveryCellWhenNothingWasDrawnBefore)
{
    const ChangedCells cells = ChangedCells::every_cell();
    for (int row = 1; row <= screen_rows; ++row) {
        EXPECT_EQ(cells.span(row), (CellSpan{1, screen_columns})) << "row " << row;
        for (int column = 1; column <= screen_columns; ++column) {
            ASSERT_TRUE(cells.changed(column, row)) << column << "," << row;
        }
    }
    Page page = blank_page();
    page[cell_offset(12, 6)] = 'X';
    // The buffer starts filled with one odd colour in place of an earlier screen, so a cell that
    // the drawing skipped would keep it and differ from the whole drawing below.
    std::vector<std::uint32_t> pixels(text_pixels_wide * text_pixels_high, 0x123456);
    draw_changed_cells({page, 1, 1, {true, true}}, cells, pixels);
    std::vector<std::uint32_t> whole(pixels.size());
    draw_text_screen(page, 1, 1, {true, true}, whole);
    EXPECT_TRUE(pixels == whole);
}

}  // namespace
}  // namespace laama
