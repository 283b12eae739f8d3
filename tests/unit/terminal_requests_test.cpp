/*
 * Checks the escape sequences, colour modes and message lines that are worked out from a
 * terminal's size, its terminfo facts and the answers it gave. The answers are built by hand as
 * TerminalAnswers, so no terminal is needed and nothing is sent. Changes to the cursor and palette
 * come as a request for the run and a restore for its end, and many rows check that the restore
 * gives back what the terminal reported.
 */
#include <gtest/gtest.h>

#include "terminal/terminal_requests.h"

#include <optional>
#include <string>
#include <vector>

namespace laama {
namespace {

// Each dimension is the larger of current and needed: 10 rows by 200 columns asks for 25 by 200.
// When both are enough the request is empty. Rows come before columns both in TerminalSize and in
// the sequence.
TEST(TerminalRequests, GrowingNamesBothSizesKeepingWhatIsEnough)
{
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

// Answers as terminals gave them: `styles` and `colours` are the DECRQSS
// and OSC 12 answers before and after the probe.
TerminalAnswers answered(std::vector<int> styles, std::vector<std::string> colours, std::vector<int> primary = {64})
{
    TerminalAnswers answers;
    answers.cursor_styles = std::move(styles);
    answers.cursor_colours = std::move(colours);
    answers.primary = std::move(primary);
    // Kept apart from the list itself, so that these answers differ from the default
    // TerminalAnswers{} of a terminal that said nothing.
    answers.primary_came = true;
    return answers;
}

// Takes its argument by value, so a table row can wrap answered() and add the secondary answer in
// one expression.
TerminalAnswers with_secondary(TerminalAnswers answers, std::vector<int> secondary)
{
    answers.secondary = std::move(secondary);
    return answers;
}

// The first answer is the state to put back and the second is what the probe's reset gave. Equal
// colours mean that a reset restores the user's own; different ones, or a missing second, mean
// that the first must be set by value. With styles, {2, 1} puts back 2, while {1, 1} puts back 0,
// the default.
TEST(TerminalRequests, TheCursorIsAGreyBlinkingUnderlineAndExactlyTheTerminalsOwnIsPutBack)
{
    // Style 3 is the blinking underline, and aa/aa/aa is VGA's light grey.
    const std::string shape = "\x1b[3 q";
    const std::string colour = "\x1b]12;rgb:aa/aa/aa\x07";
    const std::string reset = "\x1b]112\x07";
    const std::string black = "rgb:0000/0000/0000";
    const std::string light = "rgb:cccc/cccc/cccc";
    const struct {
        const char* term;
        bool ss;
        const char* se;
        bool cs;
        const char* cr;
        TerminalAnswers answers;
        // The request is for the start of the run and the restore for its end. An empty pair means
        // the cursor is left alone, as where no right way back is known.
        CursorLook expected;
    } cases[] = {
        {"xterm-256color", true, "\x1b[2 q", true, reset.c_str(), answered({2, 1}, {black, black}),
         {shape + colour, "\x1b[2 q" + reset}},
        // VTE's 0 is its own default, a blinking block, which its Se is not.
        {"xterm-256color", true, "\x1b[2 q", true, reset.c_str(), answered({0, 0}, {black, black}),
         {shape + colour, "\x1b[0 q" + reset}},
        // kitty tells its default as 1, and 1 set as 0.
        {"xterm-kitty", false, "", false, "", answered({1, 1}, {light, light}), {shape + colour, "\x1b[0 q" + reset}},
        {"xterm-kitty", false, "", false, "", answered({1}, {light}), {shape + colour, "\x1b[1 q\x1b]12;" + light + "\x07"}},
        // A cursor coloured by the user: a reset would not give it back.
        {"xterm-256color", true, "\x1b[2 q", true, reset.c_str(), answered({4, 1}, {"rgb:ffff/0000/0000", black}),
         {shape + colour, "\x1b[4 q\x1b]12;rgb:ffff/0000/0000\x07"}},
        // A reset that is ignored leaves the probe's grey.
        {"st-256color", true, "\x1b[2 q", false, "", answered({}, {light, "rgb:aaaa/aaaa/aaaa"}),
         {shape + colour, "\x1b[2 q\x1b]12;" + light + "\x07"}},
        // The probe unanswered: the colour as it was.
        {"st-256color", true, "\x1b[2 q", false, "", answered({}, {light}),
         {shape + colour, "\x1b[2 q\x1b]12;" + light + "\x07"}},
        {"mlterm", false, "", false, "", answered({2, 1}, {}), {shape, "\x1b[2 q"}},
        // mlterm itself, which shows no underline: its own block stays, or
        // comes back from the probe's default.
        {"xterm", true, "\x1b[2 q", false, "", with_secondary(answered({2, 1}, {}), {24, 279, 0}),
         {"\x1b[2 q", "\x1b[2 q"}},
        {"xterm", true, "\x1b[2 q", false, "", with_secondary(answered({1, 1}, {}), {24, 279, 0}), {}},
        // Nothing answered: terminfo where its reset is right, nothing where it is not.
        {"tmux-256color", true, "\x1b[2 q", true, reset.c_str(), answered({}, {}, {1, 2}),
         {shape + colour, "\x1b[2 q" + reset}},
        {"shape without a reset", true, "", false, "", answered({}, {}), {shape, "\x1b[0 q"}},
        {"rxvt-unicode-256color", false, "", false, "", answered({}, {}, {1, 2}), {}},
        {"vte-256color", true, "\x1b[1 q", true, reset.c_str(), answered({}, {}), {}},
        {"screen", false, "", false, "", answered({}, {}, {1, 2}), {}},
        {"vt100", false, "", false, "", TerminalAnswers{}, {}},
        // The Linux console's own underline; TERM=linux in an xterm is an xterm.
        {"linux", false, "", false, "", answered({}, {}, {6}), {"\x1b[?2c", "\x1b[?0c"}},
        {"linux", false, "", false, "", answered({2, 1}, {black, black}), {shape + colour, "\x1b[2 q" + reset}},
    };
    for (const auto& c : cases) {
        const CursorLook look = cursor_look(c.term, c.ss, c.se, c.cs, c.cr, c.answers);
        // Several rows share a terminal name, so the expected restore is printed as well to tell
        // which one failed.
        EXPECT_EQ(look.request, c.expected.request) << c.term << " " << ::testing::PrintToString(c.expected.restore);
        EXPECT_EQ(look.restore, c.expected.restore) << c.term << " " << ::testing::PrintToString(c.expected.restore);
    }
}

// Answers can raise the mode that terminfo gave but do not lower it: a reply for the palette
// leaves true colour as it is. A terminal name counts as well, yet st-256color is not raised when
// tmux is the one that answered.
TEST(TerminalRequests, ATerminalThatSaysItHasMoreColoursThanItsTermGetsThem)
{
    TerminalAnswers with_256;
    // 255 is the last entry of a 256-colour palette, so a colour told for it shows that the
    // palette reaches that far.
    with_256.palette[255] = "rgb:eeee/eeee/eeee";
    const auto named = [](const char* version, std::vector<int> secondary) {
        TerminalAnswers answers;
        answers.version = version;
        answers.secondary = std::move(secondary);
        return answers;
    };
    const struct {
        ColourMode terminfo;
        TerminalAnswers answers;
        ColourMode expected;
        // Rows that leave the name out get xterm, which says little about the real terminal, so
        // their answers have to decide.
        const char* term = "xterm";
    } cases[] = {
        {ColourMode::sixteen, named("XTerm(379)", {41, 379, 0}), ColourMode::true_colour},
        {ColourMode::eight_with_bold, named("", {24, 279, 0}), ColourMode::true_colour},  // mlterm
        {ColourMode::sixteen, named("", {65, 7006, 1}), ColourMode::true_colour},         // VTE
        {ColourMode::palette_256, named("kitty(0.26.5)", {1, 4000, 26}), ColourMode::true_colour},
        {ColourMode::sixteen, with_256, ColourMode::palette_256},                          // rxvt's 88 colours
        {ColourMode::sixteen, named("tmux 3.3a", {84, 0, 0}), ColourMode::sixteen},
        {ColourMode::true_colour, TerminalAnswers{}, ColourMode::true_colour},
        {ColourMode::true_colour, with_256, ColourMode::true_colour},
        {ColourMode::eight_with_bold, named("", {83, 40900, 0}), ColourMode::eight_with_bold},  // screen
        {ColourMode::palette_256, TerminalAnswers{}, ColourMode::true_colour, "st-256color"},
        {ColourMode::palette_256, named("tmux 3.3a", {84, 0, 0}), ColourMode::palette_256, "st-256color"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answered_colour_mode(c.terminfo, c.term, c.answers), c.expected) << c.term << " " << c.answers.version;
    }
}

TEST(TerminalRequests, SixteenColoursThatCanBeSetAreVgasForTheRunAndPutBack)
{
    TerminalAnswers answers;
    for (int entry = 0; entry < 16; ++entry) {
        // The last digit makes the entries differ, so a restore that mixed them up would show. It
        // is the entry modulo 10 to keep four digits: entry 15 ends in 0005.
        answers.palette[entry] = "rgb:cdcd/cdcd/000" + std::to_string(entry % 10);
    }
    const PaletteChange change = palette_change(ColourMode::sixteen, "rxvt-unicode", answers);
    // ANSI's 3 is VGA's brown, 12 its light blue.
    EXPECT_NE(change.request.find("\x1b]4;3;rgb:aa/55/00\x07"), std::string::npos);
    // The index is the terminal's and the colour VGA's: the terminal's 12 is light blue, VGA's 9.
    EXPECT_NE(change.request.find("\x1b]4;12;rgb:55/55/ff\x07"), std::string::npos);
    EXPECT_NE(change.restore.find("\x1b]4;3;rgb:cdcd/cdcd/0003\x07"), std::string::npos);
    EXPECT_NE(change.restore.find("\x1b]4;15;rgb:cdcd/cdcd/0005\x07"), std::string::npos);
    // The 256-colour mode names fixed entries beyond the first sixteen, so there is nothing to
    // change.
    EXPECT_TRUE(palette_change(ColourMode::palette_256, "rxvt-unicode", answers).request.empty());
    // An entry that was not told could not be put back, so a single gap among the sixteen cancels
    // the request and the restore together.
    answers.palette.erase(9);  // not all of it told: left alone
    EXPECT_TRUE(palette_change(ColourMode::sixteen, "rxvt-unicode", answers).request.empty());
    EXPECT_TRUE(palette_change(ColourMode::sixteen, "rxvt-unicode", answers).restore.empty());

    // The console needs no told colours, because \x1b]R resets its whole palette. It is recognised
    // by its primary answer of 6 together with the name linux.
    const PaletteChange console = palette_change(ColourMode::eight_with_bold, "linux", answered({}, {}, {6}));
    EXPECT_NE(console.request.find("\x1b]P3AA5500"), std::string::npos);
    // The first F is the entry in hexadecimal, 15, and the six after it are the colour white.
    EXPECT_NE(console.request.find("\x1b]PFFFFFFF"), std::string::npos);
    EXPECT_EQ(console.restore, "\x1b]R");
    // TERM=linux in a terminal that is not the console: its escapes are no palette there.
    EXPECT_TRUE(palette_change(ColourMode::eight_with_bold, "linux", answered({}, {}, {64})).request.empty());
}

// At 58 columns the first line ends after 53 characters, since adding 58x1. would make 59. "Ctrl-C
// quits." stays together where it fits: at 70 columns Ctrl-C alone would end at 67, yet both words
// move down. Words wider than the terminal are cut, and the number of lines is not limited by its
// rows.
TEST(TerminalRequests, TheTooSmallLineWrapsToTheTerminalAndSaysHowToGrowIt)
{
    TerminalAnswers xterm;
    xterm.version = "XTerm(379)";
    const struct {
        TerminalSize size;
        bool refused;
        // The braces bind this reference straight to each temporary TerminalAnswers{}, which keeps
        // it alive as long as the array.
        const TerminalAnswers& answers;
        std::vector<std::string> lines;
    } cases[] = {
        {{24, 80}, false, xterm, {"laama needs a terminal of at least 80x25; this one is 80x24. Ctrl-C quits."}},
        {{25, 70}, false, xterm, {"laama needs a terminal of at least 80x25; this one is 70x25.", "Ctrl-C quits."}},
        {{1, 58},
         false,
         TerminalAnswers{},
         {"laama needs a terminal of at least 80x25; this one is", "58x1. Ctrl-C quits."}},
        {{24, 80},
         true,
         xterm,
         {"laama needs a terminal of at least 80x25; this one is 80x24. xterm refused to",
          "grow (its XTerm*allowWindowOps is false): make the window at least 80x25, or",
          "start xterm with -xrm 'XTerm*allowWindowOps: true'. Ctrl-C quits."}},
        {{24, 80},
         true,
         TerminalAnswers{},
         {"laama needs a terminal of at least 80x25; this one is 80x24. The terminal did",
          "not grow when asked: make its window at least 80x25. Ctrl-C quits."}},
        {{3, 8}, false, TerminalAnswers{}, {"laama", "needs a", "terminal", "of at", "least", "80x25;", "this one", "is 8x3.",
                                             "Ctrl-C", "quits."}},
        {{3, 4}, false, TerminalAnswers{}, {"laam", "a", "need", "s a", "term", "inal", "of", "at", "leas", "t",
                                             "80x2", "5;", "this", "one", "is", "4x3.", "Ctrl", "-C", "quit", "s."}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(too_small_lines(c.size, c.refused, c.answers), c.lines) << c.size.columns << "x" << c.size.rows;
    }
}

// Unlike growing, this passes the size on as given, even one below 80x25, because it has to bring
// back what the user had.
TEST(TerminalRequests, RestoringNamesBothDimensions)
{
    EXPECT_EQ(resize_request({24, 80}), "\x1b[8;24;80t");
    EXPECT_EQ(resize_request({30, 100}), "\x1b[8;30;100t");
}

// The save has to come before the new title in the same string; the other way round, the pop would
// bring back laama instead of the earlier title.
TEST(TerminalRequests, TheTitleIsSavedSetAndPutBack)
{
    EXPECT_EQ(push_title_request("laama"), "\x1b[22;0t\x1b]0;laama\x07");
    EXPECT_EQ(pop_title_request(), "\x1b[23;0t");
}

}  // namespace
}  // namespace laama
