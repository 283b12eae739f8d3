// uncrunch, the decoder of the show's picture code, code by code.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/console_state.h"
#include "console/screen_page.h"
#include "picture_cells.h"
#include "screens/pictures.h"

namespace laama {
namespace {

using testing::HeadlessConsole;
using testing::cell_attribute;
using testing::cell_character;
using testing::describe_cell;

// Runs each case on a fresh page filled with a marker character, then looks at chosen cells. Cells
// that still hold the marker and the old attribute show that the decoder skipped them rather than
// writing blanks there.
TEST(Uncrunch, DecodesEachKindOfCode)
{
    using Bytes = std::vector<std::uint8_t>;
    struct Cell {
        int column, row;
        std::uint8_t character, attribute;
    };
    constexpr std::uint8_t mark = '.';  // what the page holds before
    // The fill loop below sets characters only, so this has to be the attribute that a new
    // HeadlessConsole's page already has.
    constexpr std::uint8_t kept = 0x07;
    // An attribute is built up from codes: 0x13 sets background 3 and 0x0E foreground E, giving
    // 0x3E; with blinking on and background 2 it is 0x80 + 0x20 + 0x0E = 0xAE. Run counts are one
    // less than the cells written, so 0x1A, 81, 'x' writes 82 cells: 80 in row 1 and two in row 2.
    // The row break 0x18 counts from the start of the current image row, not from the last cell
    // written, so 'B' then replaces the first of those two and the second stays.
    const struct Case {
        const char* what;
        std::vector<Bytes> calls;  // each decoded whole, in turn
        std::vector<Cell> expected;
    } cases[] = {
        {"a literal before any colour code is black on black", {{'A'}}, {{1, 1, 'A', 0x00}, {2, 1, mark, kept}}},
        {"a foreground code keeps the background", {{0x13, 0x0E, 'A'}}, {{1, 1, 'A', 0x3E}}},
        {"a background code keeps the foreground", {{0x0E, 0x13, 0x15, 'A'}}, {{1, 1, 'A', 0x5E}}},
        {"a blink toggle sets blinking", {{0x0E, 0x1B, 'A'}}, {{1, 1, 'A', 0x8E}}},
        {"a foreground code clears blinking", {{0x1B, 0x0E, 'A'}}, {{1, 1, 'A', 0x0E}}},
        {"a background code keeps blinking", {{0x0E, 0x1B, 0x12, 'A'}}, {{1, 1, 'A', 0xAE}}},
        {"two blink toggles cancel", {{0x0E, 0x1B, 0x1B, 'A'}}, {{1, 1, 'A', 0x0E}}},
        {"the attribute starts at 0x00 in every call",
         {{0x0E, 0x13, 0x1B}, {'A'}},
         {{1, 1, 'A', 0x00}}},
        {"a blank run of n = 0 writes one cell", {{0x0F, 0x19, 0, 'A'}}, {{1, 1, ' ', 0x0F}, {2, 1, 'A', 0x0F}}},
        {"a blank run of n = 79 fills the row",
         {{0x0F, 0x14, 0x19, 79, 'A'}},
         {{1, 1, ' ', 0x4F}, {80, 1, ' ', 0x4F}, {1, 2, 'A', 0x4F}}},
        {"a character run places bytes no literal can",
         {{0x0F, 0x1A, 0, 0x00, 0x1A, 1, 0x18, 0x1A, 0, 0x1B}},
         {{1, 1, 0x00, 0x0F}, {2, 1, 0x18, 0x0F}, {3, 1, 0x18, 0x0F}, {4, 1, 0x1B, 0x0F}, {5, 1, mark, kept}}},
        {"0x1C to 0x1F decode the same as a literal and as a run",
         {{0x0F, 0x1C, 0x1F, 0x1A, 0, 0x1C, 0x1A, 0, 0x1F}},
         {{1, 1, 0x1C, 0x0F}, {2, 1, 0x1F, 0x0F}, {3, 1, 0x1C, 0x0F}, {4, 1, 0x1F, 0x0F}}},
        {"a row that ends early leaves the rest of it",
         {{0x0F, 'A', 0x18, 'B'}},
         {{1, 1, 'A', 0x0F}, {2, 1, mark, kept}, {80, 1, mark, kept}, {1, 2, 'B', 0x0F}}},
        {"a row break after 80 cells goes to the next row",
         {{0x0F, 0x1A, 79, 'x', 0x18, 'B'}},
         {{80, 1, 'x', 0x0F}, {1, 2, 'B', 0x0F}, {2, 2, mark, kept}, {1, 3, mark, kept}}},
        {"overflow runs into the next row and the row break lands on it",
         {{0x0F, 0x1A, 81, 'x', 0x18, 'B'}},
         {{80, 1, 'x', 0x0F}, {1, 2, 'B', 0x0F}, {2, 2, 'x', 0x0F}, {3, 2, mark, kept}, {1, 3, mark, kept}}},
        {"row breaks move by a row whatever was written",
         {{0x0F, 0x18, 0x18, 'A'}},
         {{1, 1, mark, kept}, {1, 3, 'A', 0x0F}}},
        {"an image with nothing to draw writes nothing",
         {[] {
             // Two colour codes and 25 row breaks: the position ends up below the last row, yet no
             // cell may change.
             Bytes bytes = {0x0F, 0x14};
             bytes.insert(bytes.end(), 25, 0x18);
             return bytes;
         }()},
         {{1, 1, mark, kept}, {80, 25, mark, kept}}},
    };
    for (const auto& c : cases) {
        HeadlessConsole headless;
        // A cell is two bytes, character first, so a step of 2 reaches every character and leaves
        // the attributes as they were.
        for (int offset = 0; offset < page_size; offset += 2) {
            console().page[offset] = mark;
        }
        // The calls of a case share the page and start at the same destination. A second call
        // therefore writes from the top left cell again, and colours left over from the first
        // would show in its attribute.
        for (const Bytes& bytes : c.calls) {
            uncrunch(bytes.data(), screen_base, static_cast<std::uint16_t>(bytes.size()));
        }
        for (const Cell& want : c.expected) {
            EXPECT_EQ(cell_character(want.column, want.row), want.character)
                << c.what << ": " << describe_cell(want.column, want.row);
            EXPECT_EQ(cell_attribute(want.column, want.row), want.attribute)
                << c.what << ": " << describe_cell(want.column, want.row);
        }
    }
}

// Pins down the other two arguments: the length counts code bytes, not cells, and the destination
// offset is where the first cell goes.
TEST(Uncrunch, StopsWhereTheLengthEndsAndWritesFromTheDestination)
{
    HeadlessConsole headless;
    const std::uint8_t bytes[] = {0x0F, 'A', 'B', 'C'};
    // Offset 160 is 80 cells of two bytes, the start of row 2. Length 3 covers the colour code,
    // 'A' and 'B', so 'C' must not appear although it is in the array.
    uncrunch(bytes, FarPointer{0xB800, 160}, 3);
    EXPECT_EQ(HeadlessConsole::row(1), testing::padded(""));
    EXPECT_EQ(HeadlessConsole::row(2), testing::padded("AB"));
}

}  // namespace
}  // namespace laama
