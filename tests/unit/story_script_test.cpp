/*
 * Plays the whole story against a virtual clock with scripted keys and checks what it drew on the
 * way. The fixture's constructor attaches the console and runs story_show() to its end, so each
 * test body starts when the show is already over. While it runs, the front end hands the presented
 * screens and those at each taken key to watch(), which keeps the counter texts, dial rows, login
 * pages and the wall with the random states around it. The tests then compare these records, or
 * the console's final state, with the expected values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console/front_end.h"
#include "console/program_clock.h"
#include "console/screen_page.h"
#include "story/story.h"
#include "text/cp437.h"
#include "test_console.h"

namespace laama {
namespace {

// A virtual clock that hands every presented screen to a watcher.
class WatchedFrontEnd final : public FrontEnd {
public:
    using Watch = std::function<void(const Screen&, std::uint64_t key_number)>;
    explicit WatchedFrontEnd(Watch watch) : watch_(std::move(watch)) {}
    bool has_virtual_clock() const override { return true; }
    Micros now() override { return now_; }
    // Key number 0 marks a presentation without a key; the script's keys are numbered from 1, so
    // the two can't be confused.
    void present(const Screen& screen) override { watch_(screen, 0); }
    // Waiting takes no real time: the clock jumps to the deadline. The maximum keeps it from
    // running backwards when the deadline has already passed.
    void wait(Micros deadline, bool, KeyQueue&) override { now_ = std::max(now_, deadline); }
    void code_taken(std::uint64_t number, std::uint8_t, const Screen& screen) override { watch_(screen, number); }

private:
    Watch watch_;
    Micros now_ = 0;
};

// Both `first` and `last` are included and count from 1. Only the character bytes are read, not
// the colours, and the result is UTF-8, so it can have more bytes than cells.
std::string screen_text(const Page& page, int row, int first, int last)
{
    std::string bytes;
    for (int column = first; column <= last; ++column) {
        bytes += static_cast<char>(page[cell_offset(column, row)]);
    }
    return cp437_to_utf8(bytes);
}

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// The caption, 31 speech lines, the menu's "3" and the key at the wall.
const char* const story_keys =
    "Space  Space Space Space Space Space Space Space Space Space Space Space  \"3\""
    "  Space Space Space Space  Space Space Space Space Space  Space"
    "  Space Space Space Space Space Space Space Space Space Space Space";

class StoryScript : public ::testing::Test {
protected:
    StoryScript()
    {
        attached.emplace(std::make_unique<WatchedFrontEnd>(
                             [this](const Screen& screen, std::uint64_t key) { watch(screen, key); }),
                         parse_key_script(story_keys, "test"), true);
        textbackground(0);
        story_show();
    }

    void watch(const Screen& screen, std::uint64_t key_number)
    {
        // The latest presentation is the wall itself, already drawn, so the state before its draws
        // is the older of the two kept, in slot 0. The page is copied here because the show goes
        // on and draws over it.
        if (key_number == wall_key) {
            wall = screen.page;
            after_wall = console().random_state;
            before_wall = state_at_presentations[0];
            return;
        }
        // Only presentations move this two-step history on; a taken key must not, or slot 0 would
        // no longer be the state before the wall.
        if (key_number == 0) {
            state_at_presentations[0] = state_at_presentations[1];
            state_at_presentations[1] = console().random_state;
        }
        const std::string counter = screen_text(screen.page, 11, 32, 45);
        // The same counter value can be on several screens in a row, so a text is kept only when
        // it differs from the last one. Columns 32 to 45 make it 14 characters long.
        if (counter.find("kOmPlEaT") != std::string::npos &&
            (counters_shown.empty() || counters_shown.back() != counter)) {
            counters_shown.push_back(counter);
        }
        if (screen_text(screen.page, 6, 13, 60).rfind("ATDT", 0) == 0) {
            dial_rows.push_back(screen_text(screen.page, 6, 13, 60));
        }
        if (screen_text(screen.page, 14, 13, 60).rfind("Enter your FIRST name:", 0) == 0) {
            login_screens.push_back(screen.page);
        }
    }

    std::vector<std::string> counters_shown;
    std::vector<std::string> dial_rows;
    std::vector<Page> login_screens;

    // The wall is drawn with no pause between the presentation before it and
    // its key, so the draws in between are exactly its own.
    static constexpr std::uint64_t wall_key = 23;
    std::uint32_t state_at_presentations[2] = {};
    Page wall{};
    std::uint32_t before_wall = 0;
    std::uint32_t after_wall = 0;
    // Declared last and so destroyed first: the front end's watcher writes to the members above
    // and must not outlive them.
    std::optional<testing::TestConsole> attached;
};

// The show's random generator repeated on its own, so that the test can predict the draws. The
// state wraps at 32 bits and bits 16 to 30 are the result, 0 to 32767. From state 0 the first two
// results are 0 and 346.
struct ReferenceRandom {
    std::uint32_t state;
    int next()
    {
        state = state * 22695477u + 1u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

TEST_F(StoryScript, InstallerCounterShowsZeroTo99InPlace)
{
    ASSERT_EQ(counters_shown.size(), 100u);
    for (int k = 0; k < 100; ++k) {
        std::string expected = std::to_string(k) + " % kOmPlEaT";
        // "0 % kOmPlEaT" has 12 characters and "99 % kOmPlEaT" 13; both are filled up with blanks
        // to the 14 cells that were read.
        expected.resize(14, ' ');
        EXPECT_EQ(counters_shown[k], expected);
    }
}

TEST_F(StoryScript, DialsTheFixedNumberThenShowsTheLoginPromptUnderTheNoise)
{
    ASSERT_FALSE(dial_rows.empty());
    // Four letters, ten digits and 34 blanks make up the 48 columns from 13 to 60, so nothing else
    // may stand on the row.
    EXPECT_TRUE(std::regex_match(dial_rows.front(), std::regex("ATDT[0-9]{10} {34}"))) << dial_rows.front();

    ASSERT_FALSE(login_screens.empty());
    const Page& login = login_screens.front();
    // 1000 noise cells and one more scroll: the last one in window column 40 of row 10.
    for (int row = 4; row <= 12; ++row) {
        EXPECT_EQ(screen_text(login, row, 13, 60), repeated("▒", 48)) << "row " << row;
    }
    // The window is 48 columns wide and 1000 = 20 * 48 + 40, so the last row of noise has 40 cells
    // and 8 blanks.
    EXPECT_EQ(screen_text(login, 13, 13, 60), repeated("▒", 40) + std::string(8, ' '));
    // The byte after a cell's character is its colour attribute.
    EXPECT_EQ(login[cell_offset(13, 14) + 1], 0x0A);
}

TEST_F(StoryScript, WallDrawsSlotThenColourThenTheAdvertisementChance)
{
    // The draws below must be made in the same order and number as the show makes them; one too
    // many or too few shifts all later lines.
    ReferenceRandom reference{before_wall};
    struct Line {
        int slot;
        int color;
    };
    std::vector<Line> expected;
    for (int line = 0; line < 9; ++line) {
        int slot = reference.next() % 21;
        const int color = reference.next() % 5 + 10;
        // One time in three the slot drawn first is replaced by one from 15 to 19. Slot 20 can
        // therefore come only from the first draw.
        if (reference.next() % 3 == 0) {
            slot = reference.next() % 5 + 15;
        }
        expected.push_back({slot, color});
        // Slots from 15 up are advertisements with generated parts, which use more draws: with a
        // board name 8 or 9, and for slot 19, which has none, 7 or 8.
        if (slot >= 15) {
            if (slot != 19) {
                reference.next();  // the board name
            }
            reference.next();  // the first digit
            const int more_digits = reference.next() % 2 + 5;
            for (int i = 0; i < more_digits; ++i) {
                reference.next();
            }
        }
    }
    // Equal states mean that the wall made exactly the predicted number of draws.
    EXPECT_EQ(after_wall, reference.state);

    // Each fixed line is printed alone on a cleared screen to get its text. The story has left the
    // full-screen window behind, so the text starts at column 1 of row 1. This overwrites the
    // console's page, but `wall` is a copy.
    const std::vector<Page> fixed_lines = [] {
        std::vector<Page> pages;
        for (int slot = 0; slot <= 14; ++slot) {
            clrscr();
            print_oneliner(slot);
            pages.push_back(console().page);
        }
        return pages;
    }();
    for (int line = 0; line < 9; ++line) {
        const int row = 5 + line;
        SCOPED_TRACE(row);
        EXPECT_EQ(wall[cell_offset(13, row) + 1], expected[line].color);
        // Columns 13 to 59 are 47 cells, the same number as columns 1 to 47 of the reference page.
        const std::string text = screen_text(wall, row, 13, 59);
        if (expected[line].slot <= 14) {
            EXPECT_EQ(text, screen_text(fixed_lines[expected[line].slot], 1, 1, 47));
        } else {
            // An advertisement's text is generated, so only the presence of a digit from its
            // number is checked.
            EXPECT_NE(text.find_first_of("0123456789"), std::string::npos) << text;
        }
    }
}

TEST_F(StoryScript, EndsOnAClearedFullScreenWithTheChoiceKept)
{
    // The caption, 31 speech lines, the menu and the wall take 1 + 31 + 1 + 1 = 34 keys, which is
    // the whole script; kbhit() confirms that none is left over.
    EXPECT_EQ(console_run().codes_taken, 34u);
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(board_choice, 3);
    const TextWindow& w = console().window;
    EXPECT_EQ(std::vector<int>({w.left, w.top, w.right, w.bottom}), std::vector<int>({1, 1, 80, 25}));
    EXPECT_EQ(console().attribute, 0x07);
    EXPECT_EQ(console().cursor_column, 1);
    EXPECT_EQ(console().cursor_row, 1);
    for (int offset = 0; offset < visible_page_bytes; offset += 2) {
        ASSERT_EQ(console().page[offset], 0x20) << offset;
        ASSERT_EQ(console().page[offset + 1], 0x07) << offset;
    }
}

}  // namespace
}  // namespace laama
