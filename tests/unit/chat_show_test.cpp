// The chat's start and end: its state at the start, the header on disk and
// the frame on screen, the closing's disconnect and footer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "chat/capture.h"
#include "chat/chat.h"
#include "chat/chat_exchange.h"
#include "chat/chat_script.h"
#include "chat/framing.h"
#include "console/console.h"
#include "console/console_state.h"
#include "console/screen_page.h"
#include "screens/pictures.h"
#include "text/cp437.h"
#include "chat_show_fixture.h"

namespace laama {
namespace {

using testing::ChatShow;
using testing::Shown;
using testing::conversation;
using testing::disconnect_line;

// Joins the character bytes of the row's 80 cells and converts them together, leaving the
// attributes out. Trailing blanks are kept, so a comparison with a whole row has to be padded to
// 80 columns.
std::string row_text(const Page& page, int row)
{
    std::string bytes;
    for (int column = 1; column <= 80; ++column) {
        bytes += static_cast<char>(page[cell_offset(column, row)]);
    }
    return cp437_to_utf8(bytes);
}

// Takes a block as an array of C strings that ends with a null pointer. The walk has no other
// limit, so a block without that last null would be read past its end.
std::vector<std::string> block_lines(const char* const* block)
{
    std::vector<std::string> lines;
    for (; *block != nullptr; ++block) {
        lines.push_back(cp437_to_utf8(*block));
    }
    return lines;
}

// The values set between attach and chat_show are leftovers that differ from the expected start
// state, so the checks after the chat pass only if chat_show resets them itself.
TEST_F(ChatShow, TheChatStartsWithEveryFlagFreeAndThePanesAtTheirFirstRows)
{
    // The key has to be attached before the state is spoiled and the chat started: chat_show takes
    // its input from this script, and the one Esc ends the chat after a single exchange.
    attach("Esc", 5);
    for (std::uint8_t& flag : topic_used) {
        flag = 1;
    }
    upper_row = 9;
    lower_row = 9;
    lower_column = 40;
    // Left at 1 as if an earlier chat had just ended. The one exchange expected below shows that
    // the new chat still opens with its remark.
    chat_ended = 1;
    chat_show();
    const auto exchanges = conversation(capture());
    ASSERT_EQ(exchanges.size(), 1u);
    for (const std::uint8_t flag : topic_used) {
        EXPECT_EQ(flag, 0);
    }
    // The Esc came at once: the opening remark ended on its last character,
    // and its pane row is the second.
    EXPECT_EQ(upper_row, 2);
    // The lower pane was left at row 9, column 40. After the chat it stands at row 2, column 1, so
    // the old position had no part in the result.
    EXPECT_EQ(lower_row, 2);
    EXPECT_EQ(lower_column, 1);
}

// The structure of the header: blocks by their choice, in order.
std::vector<std::vector<std::string>> possible_headers()
{
    // Builds each header that the choices allow, so that a capture can be looked up whole instead
    // of being taken apart into its blocks.
    std::vector<std::vector<std::string>> headers;
    for (const char* const* variant : header_variants) {
        for (const char* const* second : second_blocks) {
            // The four low bits each switch one optional part: 1 the legend, 2 the boast, 4 the
            // split screen aside, 8 the disclaimer. With 9, for example, the legend and the
            // disclaimer are in and two empty lines stand between them, one from each part.
            for (int optional = 0; optional < 16; ++optional) {
                std::vector<std::string> lines = block_lines(variant);
                lines.push_back("");
                for (const auto& line : block_lines(second)) {
                    lines.push_back(line);
                }
                lines.push_back("");
                if ((optional & 1) != 0) {
                    for (const auto& line : block_lines(legend)) {
                        lines.push_back(line);
                    }
                    lines.push_back("");
                }
                if ((optional & 2) != 0) {
                    for (const auto& line : block_lines(opening_boast)) {
                        lines.push_back(line);
                    }
                }
                if ((optional & 4) != 0) {
                    lines.push_back(cp437_to_utf8(split_screen_aside));
                }
                if ((optional & 8) != 0) {
                    // This empty line belongs to the disclaimer and comes before it, while the
                    // legend brings its empty line after itself. The order matters because the
                    // comparison is line by line.
                    lines.push_back("");
                    for (const auto& line : block_lines(mock_disclaimer)) {
                        lines.push_back(line);
                    }
                }
                headers.push_back(lines);
            }
        }
    }
    return headers;
}

// Builds the expected page by hand first, then runs the opening with 60 seeds and compares the
// whole page, the cursor and the capture each time.
TEST_F(ChatShow, TheHeaderIsOnDiskAndTheScreenClearedWhenTheFrameIsDrawn)
{
    // The frame drawn on a screen cleared in white on black; bytes past the
    // visible page stay as they were.
    attach("", 1);
    // Fills the whole page, also the part past the visible bytes. The same filler is used before
    // each opening, so the bytes out of sight agree only if the opening leaves them alone.
    console().page.fill(0x41);
    for (std::size_t i = 0; i < visible_page_bytes; i += 2) {
        console().page[i] = 0x20;
        console().page[i + 1] = 0x0F;
    }
    uncrunch(chat_frame_image.bytes, screen_base, chat_frame_image.length);
    const Page expected = console().page;

    const auto headers = possible_headers();
    std::set<std::size_t> sizes;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        attach("", seed);
        // Puts a letter in each cell in place of a blank screen. If the opening drew the frame
        // without clearing first, the cells that the picture doesn't cover would still differ from
        // the expected page.
        console().page.fill(0x41);
        chat_opening();
        // The capture is read while it is still open; it is closed only at the end of the round.
        // The header therefore has to be in the file by the time the frame is up.
        const auto lines = capture();
        EXPECT_NE(std::find(headers.begin(), headers.end(), lines), headers.end());
        sizes.insert(lines.size());
        EXPECT_EQ(console().page, expected);
        EXPECT_EQ(console().cursor_column, 1);
        EXPECT_EQ(console().cursor_row, 1);
        capture_close();
    }
    // The shortest header has 2 lines, an empty one, 1 line and an empty one, which makes 5. The
    // longest has 5 + 1 + 4 + 1 = 11, then 3 for the legend, 2 for the boast, 1 for the aside and
    // 4 for the disclaimer, which makes 21.
    EXPECT_GE(*sizes.begin(), 5u);
    EXPECT_LE(*sizes.rbegin(), 21u);
    // Guards against a choice that has stopped varying: the 60 seeds have to give at least 8
    // different lengths.
    EXPECT_GE(sizes.size(), 8u);
}

TEST_F(ChatShow, TheClosingPlaysTheDisconnectWritesTheFooterAndClosesTheCapture)
{
    std::set<std::size_t> footer_sizes;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Esc read after the remark: the cursor waits in the lower pane.
        const auto lines = run_chat("wait:30000 Esc", seed);
        // Starts at the line count, which stands for not found and makes the assertion below fail.
        // The loop doesn't stop at a match, so the last disconnect line counts, and start is the
        // line before it.
        std::size_t start = lines.size();
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (lines[i] == disconnect_line) {
                start = i - 1;
            }
        }
        ASSERT_LT(start + 2, lines.size());
        const std::vector<std::string> footer(lines.begin() + static_cast<long>(start), lines.end());
        footer_sizes.insert(footer.size());
        ASSERT_GE(footer.size(), 6u);
        EXPECT_EQ(footer[0], "");
        EXPECT_EQ(footer[2], "");
        // After the empty line, the disconnect line and another empty line, the rest has to be one
        // footer variant, either alone or with the gloat as one line in front of it.
        bool is_a_variant = false;
        for (const char* const* variant : footer_variants) {
            auto expected = block_lines(variant);
            const std::vector<std::string> tail(footer.begin() + 3, footer.end());
            std::vector<std::string> with_gloat{cp437_to_utf8(footer_gloat)};
            with_gloat.insert(with_gloat.end(), expected.begin(), expected.end());
            is_a_variant = is_a_variant || tail == expected || tail == with_gloat;
        }
        EXPECT_TRUE(is_a_variant);

        // The disconnect in column 1 of the lower pane's second row.
        const auto disconnect_shown = std::find_if(shown.begin(), shown.end(), [](const Shown& s) {
            return row_text(s.page, 15).rfind("...Automatic Disconnect Completed!", 0) == 0;
        });
        ASSERT_NE(disconnect_shown, shown.end());
        EXPECT_EQ(row_text(disconnect_shown->page, 15),
                  "...Automatic Disconnect Completed!" + std::string(46, ' '));
        // Searches on from the page found before, so the three stages have to appear in this
        // order. Each search stops at the first page that shows the stage, which makes the
        // differences the pauses between them.
        const auto plus_shown = std::find_if(disconnect_shown, shown.end(), [](const Shown& s) {
            return row_text(s.page, 15).rfind("...Automatic Disconnect Completed!+++", 0) == 0;
        });
        ASSERT_NE(plus_shown, shown.end());
        EXPECT_EQ(plus_shown->at - disconnect_shown->at, 1'000'000);
        const auto atz_shown = std::find_if(plus_shown, shown.end(), [](const Shown& s) {
            return row_text(s.page, 15) == "...Automatic Disconnect Completed!+++ATZ" + std::string(40, ' ');
        });
        ASSERT_NE(atz_shown, shown.end());
        EXPECT_EQ(atz_shown->at - plus_shown->at, 1'000'000);
        // The dissolve starts 400 ms later, then the screen is cleared.
        ASSERT_GT(shown.size(), static_cast<std::size_t>(atz_shown - shown.begin()) + 1);
        // The page right after the complete line is the first of the dissolve, so its time gives
        // the pause.
        EXPECT_EQ((atz_shown + 1)->at - atz_shown->at, 400'000);
        for (int row = 1; row <= 25; ++row) {
            EXPECT_EQ(row_text(console().page, row), std::string(80, ' ')) << row;
        }
        // The window has to be the full screen again, with neither pane's limits left behind.
        EXPECT_EQ(console().window.left, 1);
        EXPECT_EQ(console().window.top, 1);
        EXPECT_EQ(console().window.right, 80);
        EXPECT_EQ(console().window.bottom, 25);
    }
    // Three lines come before the variant, and variants have 3 to 5 lines. The shortest footer is
    // 3 + 3 = 6, the longest 3 + 1 + 5 = 9 with the gloat. Both have to turn up among the 40
    // seeds.
    EXPECT_EQ(*footer_sizes.begin(), 6u);
    EXPECT_EQ(*footer_sizes.rbegin(), 9u);
}

// Here the Esc is waiting before the remark is typed, unlike the closing test's wait of 30000. The
// cursor is then still in the upper pane, and the finished line stands on row 4 instead of row 15.
TEST_F(ChatShow, AnEnterBeforeTheLastRemarkWasTypedPutsTheDisconnectInTheUpperPane)
{
    run_chat("Esc", 3);
    const bool in_upper_pane = std::any_of(shown.begin(), shown.end(), [](const Shown& s) {
        return row_text(s.page, 4) == "...Automatic Disconnect Completed!+++ATZ" + std::string(40, ' ');
    });
    EXPECT_TRUE(in_upper_pane);
}

}  // namespace
}  // namespace laama
