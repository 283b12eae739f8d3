/*
 * Runs the screen transitions on a virtual clock and inspects the copies of the page kept at each
 * present. A test fills the page with known bytes, runs a transition and counts back from the
 * newest copy to reach a given step. The console's own page, cursor and clock then show the state
 * left behind.
 */
#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console/screen_page.h"
#include "screens/transitions.h"
#include "test_console.h"

namespace laama {
namespace {

class Transitions : public ::testing::Test {
protected:

    // Marks every visible row with its own letter, in colour 0x1E.
    static void fill_rows()
    {
        for (int row = 1; row <= 25; ++row) {
            for (int column = 1; column <= 80; ++column) {
                const int offset = cell_offset(column, row);
                // A cell is two bytes, character then attribute. Row 1 gets 'A' and row 25 gets
                // 'Y'.
                console().page[offset] = static_cast<std::uint8_t>('A' + row - 1);
                console().page[offset + 1] = 0x1E;
            }
        }
    }
    static char row_letter(const Page& page, int row) { return static_cast<char>(page[cell_offset(1, row)]); }
    static bool blank_black(const Page& page, int offset) { return page[offset] == 0x20 && page[offset + 1] == 0; }

    // Must stay declared before attached: the front end holds a reference to it, and members are
    // destroyed in reverse order.
    std::vector<testing::Shown> shown;
    testing::TestConsole attached{std::make_unique<testing::RecordingFrontEnd>(shown)};
};

TEST_F(Transitions, CurtainWipeInsertsAtRow1FirstThenEveryThirdRowUpwards)
{
    textbackground(0);
    fill_rows();
    curtain_wipe();
    ASSERT_GE(shown.size(), 9u);
    // The last nine copies are the nine steps. After the first, row 1 is blank, 'A' is in row 2
    // and 'Y' has dropped off the bottom.
    const Page& first = shown[shown.size() - 9].page;
    EXPECT_EQ(row_letter(first, 1), ' ');
    EXPECT_EQ(row_letter(first, 2), 'A');
    EXPECT_EQ(row_letter(first, 25), 'X');
    // After nine steps: black rows 1, 4, 8, 12, 16, 20, 24 and the picture in bands.
    const Page& last = shown.back().page;
    // This fits inserts at rows 1, 25, 22, 19, 16, 13, 10, 7 and 4. Each later insert pushes the
    // blanks below it down by one: the one at 19 ends at 24, while those at 22 and 25 leave the
    // screen.
    const std::string expected = " AB CDE FGH IJK LMN OPQ R";
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(row_letter(last, row), expected[row - 1]) << "row " << row;
    }
    EXPECT_EQ(last[1], 0x07);  // inserted in the current attribute
    EXPECT_EQ(console_run().front_end->now(), 45'000);
    for (int offset = 0; offset < visible_page_bytes; offset += 2) {
        ASSERT_EQ(console().page[offset], 0x20) << offset;
        ASSERT_EQ(console().page[offset + 1], 0x07) << offset;
    }
    EXPECT_EQ(console().cursor_column, 1);
    EXPECT_EQ(console().cursor_row, 1);
}

TEST_F(Transitions, CurtainWipeStartsAtTheCursorRowWhenItIsElsewhere)
{
    fill_rows();
    gotoxy(7, 10);
    console_run().page_changed = false;
    // Row 28 is off the screen, so the cursor stays in row 10 and insline pushes 'J' from there to
    // row 11.
    gotoxy(1, 28);
    insline();
    delay(5);
    EXPECT_EQ(row_letter(shown.back().page, 10), ' ');
    EXPECT_EQ(row_letter(shown.back().page, 11), 'J');
}

TEST_F(Transitions, DissolveBlanksTheDrawnCellsAndNothingPastByte4015)
{
    // A background other than black at the start gives the later checks for a black one something
    // to detect.
    textbackground(3);
    fill_rows();
    for (int offset = visible_page_bytes; offset < page_size; ++offset) {
        console().page[offset] = 0xAB;
    }
    const std::uint32_t seed = 4242;
    srand(seed);
    dissolve();

    // The first pass's ten cells, by the draws s then j.
    std::uint32_t state = seed;
    // Repeats the console's generator: unsigned arithmetic wraps at 32 bits and a draw is bits 16
    // to 30.
    auto next = [&state] {
        state = state * 22695477u + 1u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    };
    std::vector<int> first_pass;
    for (int i = 0; i < 10; ++i) {
        const int s = next() % 250;
        const int j = next() % 16;
        // The largest offset is 16 * 249 + 2 * 15 = 4014, whose attribute is byte 4015, slightly
        // past the visible page. Hence the untouched bytes are checked from 4016.
        first_pass.push_back(16 * s + 2 * j);
    }
    // Twenty draws are used already; 200 passes of ten cells with two draws each make 4000.
    for (int i = 20; i < 4000; ++i) {
        next();
    }
    EXPECT_EQ(console().random_state, state);  // 4000 draws in all

    const Page& after_pass = shown.at(shown.size() - 200).page;
    int blanked = 0;
    for (int offset = 0; offset < visible_page_bytes; offset += 2) {
        // Cells drawn twice or lying past the visible page make the blanked count smaller than
        // ten.
        const bool drawn = std::find(first_pass.begin(), first_pass.end(), offset) != first_pass.end();
        EXPECT_EQ(blank_black(after_pass, offset), drawn) << offset;
        blanked += drawn;
    }
    EXPECT_GT(blanked, 0);
    for (int offset = 4016; offset < page_size; ++offset) {
        ASSERT_EQ(console().page[offset], 0xAB) << offset;
    }
    EXPECT_EQ(console_run().front_end->now(), 200'000);
    EXPECT_EQ(console().attribute & 0x70, 0);
    for (int offset = 0; offset < visible_page_bytes; offset += 2) {
        ASSERT_EQ(console().page[offset], 0x20);
        ASSERT_EQ(console().page[offset + 1] & 0x70, 0);
    }
    EXPECT_EQ(console().cursor_column, 1);
    EXPECT_EQ(console().cursor_row, 1);
}

}  // namespace
}  // namespace laama
