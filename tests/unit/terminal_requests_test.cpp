/*
 * Checks the exact bytes of the escape sequences for window size, cursor look and window title.
 * The functions under test return strings and the tests compare them directly, so no terminal is
 * needed. An empty string means that there is nothing to send.
 */
#include <gtest/gtest.h>

#include "terminal/terminal_requests.h"

#include <string>

namespace laama {
namespace {

TEST(TerminalRequests, GrowingNamesBothSizesKeepingWhatIsEnough)
{
    // Sizes are rows first, then columns. Each dimension is the larger of current and needed: {10,
    // 200} gives 25 rows and keeps 200 columns.
    const TerminalSize needed{25, 80};
    const struct {
        TerminalSize current;
        const char* request;
    } cases[] = {
        {{24, 80}, "\x1b[8;25;80t"},
        {{25, 79}, "\x1b[8;25;80t"},
        {{24, 70}, "\x1b[8;25;80t"},
        {{10, 200}, "\x1b[8;25;200t"},
        {{60, 40}, "\x1b[8;60;80t"},
        {{25, 80}, ""},
        {{50, 132}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(grow_request(c.current, needed), c.request) << c.current.columns << "x" << c.current.rows;
    }
}

TEST(TerminalRequests, TheCursorIsAGreyBlinkingUnderlineWhereTheTerminalTakesIt)
{
    const std::string shape = "\x1b[3 q";
    const std::string colour = "\x1b]12;rgb:aa/aa/aa\x07";
    // The rxvt-unicode and mlterm rows have the same flags and strings as screen, linux and vt100,
    // yet they get both requests, so there the name decides. With an empty reset string, the shape
    // is put back by "\x1b[0 q".
    const struct {
        const char* term;
        bool ss;
        const char* se;
        bool cs;
        const char* cr;
        CursorLook expected;
    } cases[] = {
        {"xterm-256color", true, "\x1b[2 q", true, "\x1b]112\x07", {shape + colour, "\x1b[2 q\x1b]112\x07"}},
        {"vte-256color", true, "\x1b[1 q", true, "\x1b]112\x07", {shape + colour, "\x1b[1 q\x1b]112\x07"}},
        {"tmux-256color", true, "\x1b[2 q", true, "\x1b]112\x07", {shape + colour, "\x1b[2 q\x1b]112\x07"}},
        {"st-256color", true, "\x1b[2 q", false, "", {shape, "\x1b[2 q"}},
        {"shape without a reset", true, "", false, "", {shape, "\x1b[0 q"}},
        {"rxvt-unicode-256color", false, "", false, "", {shape + colour, "\x1b[0 q\x1b]112\x07"}},
        {"mlterm", false, "", false, "", {shape + colour, "\x1b[0 q\x1b]112\x07"}},
        {"screen", false, "", false, "", {}},
        {"linux", false, "", false, "", {}},
        {"vt100", false, "", false, "", {}},
    };
    for (const auto& c : cases) {
        const CursorLook look = cursor_look(c.term, c.ss, c.se, c.cs, c.cr);
        EXPECT_EQ(look.request, c.expected.request) << c.term;
        EXPECT_EQ(look.restore, c.expected.restore) << c.term;
    }
}

TEST(TerminalRequests, RestoringNamesBothDimensions)
{
    EXPECT_EQ(resize_request({24, 80}), "\x1b[8;24;80t");
    EXPECT_EQ(resize_request({30, 100}), "\x1b[8;30;100t");
}

TEST(TerminalRequests, TheTitleIsSavedSetAndPutBack)
{
    // The save comes before the new title within one string; the other way round, the terminal
    // would save "laama" and the pop would bring that back.
    EXPECT_EQ(push_title_request("laama"), "\x1b[22;0t\x1b]0;laama\x07");
    EXPECT_EQ(pop_title_request(), "\x1b[23;0t");
}

}  // namespace
}  // namespace laama
