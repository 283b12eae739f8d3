/*
 * Answers the yes/no question with scripted keys on a console without a display, and checks the
 * answer, the moving marker and what is left on the screen. The question frame is unpacked into
 * screen memory before ask_yes_no is called, as the marker is drawn over its boxes. The box in row
 * 14 means 1 and is marked at the start; the one in row 17 means 0.
 */
#include <gtest/gtest.h>

#include "app/app.h"
#include "console/console.h"
#include "console/screen_page.h"
#include "headless_console.h"
#include "screens/pictures.h"
#include "test_console.h"

namespace laama {
namespace {

using testing::HeadlessConsole;

int answer(const char* keys)
{
    HeadlessConsole headless(keys);
    uncrunch(question_frame_image.bytes, screen_base, question_frame_image.length);
    return ask_yes_no();
}

// Esc confirms the marked box just as Enter and Space do, and the marker stops at either end
// instead of wrapping. "P" and "H" move it because their codes, 80 and 72, equal the second codes
// of Down and Up; the lower-case letters do nothing. Unknown keys are passed over.
TEST(Selector, KeysGiveTheAnswer)
{
    const struct {
        const char* keys;
        int expected;
    } cases[] = {
        {"Enter", 1},
        {"Space", 1},
        {"Esc", 1},
        {"Down Enter", 0},
        {"Down Down Enter", 0},
        {"Down Up Enter", 1},
        {"Up Enter", 1},
        {"\"P\" Space", 0},
        {"\"p\" Space", 1},
        {"\"2\" Enter", 0},
        {"\"2\" \"8\" Enter", 1},
        {"\"2\" \"H\" Esc", 1},
        {"\"h\" \"2\" Esc", 0},
        {"\"x\" F1 Down \"q\" Enter", 0},
        {"Down ext:13", 0},
        {"ext:27", 1},
        {"Down ext:32", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answer(c.keys), c.expected) << c.keys;
    }
}

TEST(Selector, BlinkingMarkerStandsOnTheMarkedBoxWhileAKeyIsAwaited)
{
    std::vector<testing::Shown> presented;
    std::vector<testing::Shown> pages;  // as each key code is taken
    {
        // The block ends the console's life before the recorded pages are examined.
        const testing::TestConsole attached(std::make_unique<testing::RecordingFrontEnd>(presented, &pages),
                                            parse_key_script("Down Up Down Enter", "t"), true);
        uncrunch(question_frame_image.bytes, screen_base, question_frame_image.length);
        EXPECT_EQ(ask_yes_no(), 0);
    }
    // Codes: 0 and 80 (Down), 0 and 72 (Up), 0 and 80, 13.
    const int marked_row_at_code[] = {14, 14, 17, 17, 14, 14, 17};
    ASSERT_EQ(pages.size(), std::size(marked_row_at_code));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        for (const int row : {14, 17}) {
            const int offset = cell_offset(32, row);
            const bool marked = row == marked_row_at_code[i];
            EXPECT_EQ(pages[i].page[offset], marked ? 0xDB : '_') << "code " << i + 1 << " row " << row;
            // A cell is a character byte followed by its attribute; 0x8F is 0x0F with the blink
            // bit 0x80 set.
            EXPECT_EQ(pages[i].page[offset + 1], marked ? 0x8F : 0x0F) << "code " << i + 1 << " row " << row;
        }
    }
}

TEST(Selector, ConfirmedAnswerLeavesBothBoxesAsDrawnAndTheCursorInColumn35)
{
    HeadlessConsole headless("Down Enter");
    uncrunch(question_frame_image.bytes, screen_base, question_frame_image.length);
    EXPECT_EQ(ask_yes_no(), 0);
    for (const int row : {14, 17}) {
        for (int column = 32; column <= 34; ++column) {
            EXPECT_EQ(HeadlessConsole::character(column, row), '_') << row;
            EXPECT_EQ(HeadlessConsole::attribute(column, row), 0x0F) << row;
        }
    }
    // Column 35 is the one just after the box, which covers columns 32 to 34, in the row of the
    // chosen answer.
    EXPECT_EQ(console().cursor_column, 35);
    EXPECT_EQ(console().cursor_row, 17);
    EXPECT_EQ(console().attribute, 0x0F);
}

}  // namespace
}  // namespace laama
