// The door's painting judged by an ANSI-BBS terminal of the tests' own, in
// both ways terminals wrap after column 80.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ansi/ansi_bbs.h"
#include "ansi/terminal_output.h"
#include "support/ansi_bbs_screen.h"

namespace laama {
namespace {

using testing::AnsiBbsScreen;

// What the terminal should show for the page: the character as the door
// sends it; a blank shows no foreground or blink.
std::string differences(const Page& page, const AnsiBbsScreen& screen)
{
    // Rows and columns count from 1. Each differing cell is listed as "(column,row) ", so an empty
    // string means agreement and a failed comparison prints where the two part.
    std::string found;
    for (int row = 1; row <= screen_rows; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
            const std::uint8_t character = page[cell_offset(column, row)];
            const std::uint8_t attribute = page[cell_offset(column, row) + 1];
            const std::uint8_t shown = character == 0 ? 0x20 : ansi_bbs_byte(character);
            const AnsiBbsScreen::Cell& cell = screen.cell(column, row);
            const bool blank = shown == 0x20;
            // 0x70 keeps the background bits alone. A space painted with attribute 0x9F agrees
            // with a cell of 0x10, since both give 0x10; other characters must match in all eight
            // bits.
            const std::uint8_t mask = blank ? 0x70 : 0xFF;
            if (cell.character != shown || (cell.attribute & mask) != (attribute & mask)) {
                found += "(" + std::to_string(column) + "," + std::to_string(row) + ") ";
            }
        }
    }
    return found;
}

void put(Page& page, int column, int row, std::uint8_t character, std::uint8_t attribute)
{
    page[cell_offset(column, row)] = character;
    page[cell_offset(column, row) + 1] = attribute;
}

TEST(DoorPaint, TerminalsThatWrapAtOnceOrLaterShowTheSamePage)
{
    // The fixed seed brings a failing step back on every run. The generator runs on into the
    // second mode, which so gets other pages than the first.
    std::mt19937 random(437);
    const AnsiBbsScreen::Mode modes[] = {
        {.wrap = AnsiBbsScreen::Wrap::immediate},
        {.wrap = AnsiBbsScreen::Wrap::deferred, .erase_display_homes = false},
    };
    for (const auto& mode : modes) {
        TerminalPainter painter(ansi_bbs_style(CharacterEncoding::cp437));
        AnsiBbsScreen screen(mode);
        screen.feed("\x1b[0m\x1b[2J\x1b[H");
        // Page, painter and screen live through all 300 steps, so an error one paint leaves behind
        // is still there to be found when the whole page is compared.
        Page page = blank_page();
        for (int step = 0; step < 300; ++step) {
            // Now a scattering of cells, now whole rows, right margins and the last row most of all.
            const int changes = step % 10 == 0 ? 2000 : static_cast<int>(random() % 40);
            for (int i = 0; i < changes; ++i) {
                // A third of the rows are 25 outright and the even draw adds its share: 1/3 + 2/3
                // x 1/25 makes 36 in 100. Columns 78 to 80 are favoured likewise.
                const int row = random() % 3 == 0 ? 25 : static_cast<int>(random() % 25) + 1;
                const int column = random() % 3 == 0 ? 80 - static_cast<int>(random() % 3) : static_cast<int>(random() % 80) + 1;
                const auto character = static_cast<std::uint8_t>(random() % 4 == 0 ? 0x20 : random());
                put(page, column, row, character, static_cast<std::uint8_t>(random()));
            }
            std::string out;
            painter.paint(page, step % 2 == 0, 0, 0, screen_columns, out);
            const int cursor_column = static_cast<int>(random() % 80) + 1;
            const int cursor_row = static_cast<int>(random() % 25) + 1;
            // The painter counts from 0 and takes the row first, the screen counts from 1: row 25,
            // column 80 goes in as 24, 79.
            painter.place_cursor(cursor_row - 1, cursor_column - 1, out);
            screen.feed(out);
            ASSERT_EQ(differences(page, screen), "") << "step " << step;
            ASSERT_EQ(screen.cursor_column(), cursor_column) << "step " << step;
            ASSERT_EQ(screen.cursor_row(), cursor_row) << "step " << step;
        }
        EXPECT_TRUE(screen.problems().empty()) << screen.problems().front();
    }
}

TEST(DoorPaint, Utf8TerminalsGetTheGlyphs)
{
    TerminalPainter painter(ansi_bbs_style(CharacterEncoding::utf8));
    AnsiBbsScreen screen({.wrap = AnsiBbsScreen::Wrap::deferred, .encoding = AnsiBbsScreen::Encoding::utf8});
    Page page = blank_page();
    for (int i = 0; i < 256; ++i) {
        // Cells fill row by row, so i = 255 lands in column 16 of row 4. The attribute wraps at a
        // byte: i = 225 gives 0x1F + 0xE1 = 0x00.
        put(page, i % 80 + 1, i / 80 + 1, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(0x1F + i));
    }
    std::string out;
    painter.paint(page, true, 0, 0, screen_columns, out);
    screen.feed(out);
    for (int i = 1; i < 256; ++i) {
        if (i != 0x20) {
            EXPECT_EQ(screen.cell(i % 80 + 1, i / 80 + 1).character, i) << i;
        }
    }
    EXPECT_TRUE(screen.problems().empty()) << screen.problems().front();
}

}  // namespace
}  // namespace laama
