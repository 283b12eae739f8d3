/*
 * Runs the console functions against a headless console on a virtual clock and checks the screen
 * page, cursor, key queue, speaker and elapsed time. The functions take no console argument: they
 * act on the currently attached one, which console() exposes, so an attachment has to exist before
 * the first call. Screen tests get theirs from a fixture, key tests build one from a key script,
 * and the last tests control the attachment's lifetime themselves. Runs that end early are seen as
 * a ProgramExit exception carrying the status.
 */
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/front_end.h"
#include "console/screen_page.h"
#include "headless_console.h"

namespace laama {
namespace {

using testing::HeadlessConsole;
using testing::padded;

class Console : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no test sees the screen, window or
    // clock of another.
    HeadlessConsole headless;
};

TEST_F(Console, StartStateIsBlankLightGreyHomeFullWindow)
{
    const auto& state = console();
    // The page holds pairs of bytes, the character first and then its attribute, hence the step of
    // 2.
    for (int i = 0; i < page_size; i += 2) {
        ASSERT_EQ(state.page[i], 0x20) << i;
        ASSERT_EQ(state.page[i + 1], 0x07) << i;
    }
    EXPECT_EQ(state.attribute, 0x07);
    EXPECT_EQ(state.cursor_column, 1);
    EXPECT_EQ(state.cursor_row, 1);
    EXPECT_EQ(state.window.right, 80);
    EXPECT_EQ(state.window.bottom, 25);
    EXPECT_EQ(state.random_state, 1u);
}

TEST_F(Console, GotoxyOutsideWindowIsIgnoredAndInslineInsertsAtCursorRow)
{
    gotoxy(1, 5);
    cprintf("moved");
    gotoxy(1, 6);
    cprintf("next");
    gotoxy(1, 5);
    // Row 28 is off the screen, so the call is dropped whole rather than clamped to 25, and
    // insline below still works on row 5.
    gotoxy(1, 28);
    EXPECT_EQ(console().cursor_row, 5);
    insline();
    EXPECT_EQ(HeadlessConsole::row(5), padded(""));
    EXPECT_EQ(HeadlessConsole::row(6), padded("moved"));
    EXPECT_EQ(HeadlessConsole::row(7), padded("next"));
    EXPECT_EQ(console().cursor_row, 5);
}

TEST_F(Console, InslineOnBottomRowOnlyBlanksIt)
{
    gotoxy(1, 25);
    cprintf("bottom");
    gotoxy(1, 25);
    insline();
    EXPECT_EQ(HeadlessConsole::row(25), padded(""));
}

TEST_F(Console, LineFeedsThenCarriageReturnWriteOnRow3FromColumn1)
{
    clrscr();
    // Two line feeds lead from row 1 to row 3 and the carriage return to column 1; three letters
    // then leave the cursor in column 4.
    cprintf("\n\n\rLue");
    EXPECT_EQ(HeadlessConsole::row(3), padded("Lue"));
    EXPECT_EQ(console().cursor_column, 4);
}

TEST_F(Console, LineFeedAloneKeepsTheColumn)
{
    cprintf("ab\ncd");
    EXPECT_EQ(HeadlessConsole::row(1), padded("ab"));
    EXPECT_EQ(HeadlessConsole::row(2), padded("  cd"));
}

TEST_F(Console, EightyCharactersOnRow25ScrollTheScreenAtOnce)
{
    cprintf("top");
    gotoxy(1, 25);
    // The 80th character wraps at once instead of waiting for an 81st. The wrap from row 25
    // scrolls, which moves the x's to row 24 and pushes "top" off the screen.
    cprintf("%s", std::string(80, 'x').c_str());
    EXPECT_EQ(HeadlessConsole::row(24), std::string(80, 'x'));
    EXPECT_EQ(HeadlessConsole::row(25), padded(""));
    EXPECT_EQ(HeadlessConsole::row(1), padded(""));
    EXPECT_EQ(console().cursor_column, 1);
    EXPECT_EQ(console().cursor_row, 25);
}

TEST_F(Console, ScrollingStaysInsideTheWindow)
{
    cprintf("above");
    gotoxy(1, 24);
    cprintf("below");
    window(1, 14, 80, 23);
    textbackground(1);
    gotoxy(1, 1);
    cprintf("first");
    // Coordinates count from the window's corner, so row 10 of a window starting at row 14 is
    // screen row 23, its bottom row. The line feed there scrolls rows 14 to 23 only and keeps the
    // column after "last", 9.
    gotoxy(5, 10);
    cprintf("last\n");
    EXPECT_EQ(HeadlessConsole::row(1), padded("above"));
    EXPECT_EQ(HeadlessConsole::row(24), padded("below"));
    EXPECT_EQ(HeadlessConsole::row(13), padded(""));  // the old row 14 is gone
    EXPECT_EQ(HeadlessConsole::row(22), padded("    last"));
    EXPECT_EQ(HeadlessConsole::row(23), padded(""));
    // The row opened by scrolling takes the current attribute: background 1 in the high four bits,
    // colour 7 in the low.
    EXPECT_EQ(HeadlessConsole::attribute(1, 23), 0x17);
    EXPECT_EQ(console().cursor_row, 23);
    EXPECT_EQ(console().cursor_column, 9);
}

TEST_F(Console, TextWrapsAtTheWindowsRightColumn)
{
    window(10, 2, 14, 3);
    cprintf("abcdefg");
    EXPECT_EQ(HeadlessConsole::row(2), padded("         abcde"));
    EXPECT_EQ(HeadlessConsole::row(3), padded("         fg"));
    EXPECT_EQ(console().cursor_column, 12);
}

TEST_F(Console, ControlCharactersOfTextOutput)
{
    window(5, 1, 80, 25);
    cprintf("\b");
    EXPECT_EQ(console().cursor_column, 5);  // not left of the window
    // Backspace moves without erasing, so X replaces the b; the return goes to the window's column
    // 5, where Y replaces the a.
    cprintf("ab\bX\rY");
    EXPECT_EQ(HeadlessConsole::row(1), padded("    YX"));
    cprintf("\x07");
    EXPECT_EQ(console().cursor_column, 6);
    cprintf("%c%c%c", 9, 27, 0);  // glyphs over the X, no tab expansion
    EXPECT_EQ(HeadlessConsole::row(1), padded("    Y○← "));
}

TEST_F(Console, ClrscrClearsOnlyTheWindowInTheCurrentAttribute)
{
    cprintf("keep");
    window(3, 2, 6, 4);
    textbackground(4);
    clrscr();
    EXPECT_EQ(HeadlessConsole::attribute(3, 2), 0x47);
    EXPECT_EQ(HeadlessConsole::attribute(7, 2), 0x07);
    EXPECT_EQ(HeadlessConsole::row(1), padded("keep"));
    EXPECT_EQ(console().cursor_column, 3);
    EXPECT_EQ(console().cursor_row, 2);
}

TEST_F(Console, WindowRejectsImpossibleRectangles)
{
    // Each rectangle breaks one rule: an edge off the 80 by 25 screen, or left beyond right, or
    // top beyond bottom. A rejected call must leave the whole earlier window in force.
    const struct {
        int left, top, right, bottom;
    } rejected[] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26}, {5, 1, 4, 25}, {1, 5, 80, 4}};
    window(2, 3, 40, 20);
    for (const auto& r : rejected) {
        window(r.left, r.top, r.right, r.bottom);
        EXPECT_EQ(console().window.left, 2) << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom;
        EXPECT_EQ(console().window.bottom, 20);
    }
    window(13, 4, 60, 14);
    // Column 13 + 18 - 1 = 30 and row 4 + 8 - 1 = 11.
    gotoxy(18, 8);
    EXPECT_EQ(console().cursor_column, 30);
    EXPECT_EQ(console().cursor_row, 11);
}

TEST_F(Console, AttributeArithmetic)
{
    // Each step starts from the attribute the one before left, so the order matters. textcolor
    // replaces the bits 0x8F and textbackground the bits 0x70: background 9 keeps only 1, turning
    // 0x8F into 0x9F, and colour 14 then clears the top bit, giving 0x1E.
    const struct {
        void (*call)(int);
        int argument;
        std::uint8_t expected;
    } steps[] = {
        {textcolor, 143, 0x8F}, {textbackground, 0, 0x8F}, {textbackground, 9, 0x9F},
        {textcolor, 14, 0x1E},  {textcolor, 134, 0x96},    {textbackground, 7, 0xF6},
        {textcolor, 0x70, 0x70},
    };
    for (const auto& step : steps) {
        step.call(step.argument);
        EXPECT_EQ(console().attribute, step.expected) << step.argument;
    }
}

TEST_F(Console, FormattingSubset)
{
    // An unknown conversion ends formatting: from its percent sign on, the rest is printed as it
    // stands, so the %i in "% k%i" is not replaced.
    const struct {
        const char* format;
        int value;
        const char* shown;
    } cases[] = {
        {"%i % kOmPlEaT", 57, "57 % kOmPlEaT"},
        {"%i % kOmPlEaT", 9, "9 % kOmPlEaT"},
        {"%%user%%", 0, "%user%"},
        {"100%", 0, "100%"},
        {"% k%i", 5, "% k%i"},
        {"-%i-", -12, "--12-"},
        {"[%c]", 'Q', "[Q]"},
    };
    for (const auto& c : cases) {
        clrscr();
        const int count = cprintf(c.format, c.value);
        EXPECT_EQ(HeadlessConsole::row(1), padded(c.shown)) << c.format;
        EXPECT_EQ(count, static_cast<int>(std::string(c.shown).size())) << c.format;
    }
}

TEST_F(Console, RandomSequence)
{
    const int from_one[] = {346, 130, 10982, 1090, 11656};
    for (const int expected : from_one) {
        EXPECT_EQ(rand(), expected);
    }
    srand(0);
    // Seed 0 gives one 0 and then joins the sequence that starts from 1.
    EXPECT_EQ(rand(), 0);
    EXPECT_EQ(rand(), 346);
    EXPECT_EQ(rand(), 130);
    srand(0x12345);  // only the low 16 bits count
    EXPECT_EQ(console().random_state, 0x2345u);
}

TEST_F(Console, PokebAddressesThePageBySegmentAndOffset)
{
    // The address is segment * 16 + offset. 0xB8F0 lies 0xF0 * 16 = 3840 bytes past 0xB800, which
    // is 24 rows of 160 bytes, so the byte lands at the start of row 25.
    pokeb(0xB8F0, 0, 65);
    EXPECT_EQ(HeadlessConsole::character(1, 25), 65);
    EXPECT_EQ(console().cursor_row, 1);
    pokeb(0xB800, 4095, 0x42);
    EXPECT_EQ(peekb(0xB8FF, 0xF), 0x42);
    const Page before = console().page;
    // These addresses fall one byte past offset 4095, one byte before the page, and far beyond it;
    // the offset must not wrap around into the page.
    pokeb(0xB900, 0, 1);
    pokeb(0xB7FF, 0xF, 1);
    pokeb(0xB800, 0xFFFF, 1);
    EXPECT_EQ(console().page, before);
}

TEST_F(Console, SoundAtEighteenHertzOrLessChangesNothing)
{
    sound(440);
    // The refused call leaves the 440 Hz tone sounding; it does not silence it.
    sound(18);
    EXPECT_EQ(console().speaker.tone_hz(), 440u);
    sound(19);
    EXPECT_EQ(console().speaker.tone_hz(), 19u);
    nosound();
    EXPECT_EQ(console().speaker.tone_hz(), 0u);
}

TEST_F(Console, DelayAndEmptyKbhitMoveTheVirtualClock)
{
    delay(250);
    EXPECT_EQ(HeadlessConsole::now(), 250'000);
    delay(0);
    EXPECT_EQ(HeadlessConsole::now(), 250'000);
    // Each kbhit that finds no key costs 1 microsecond, so time advances even in a loop that only
    // polls.
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(HeadlessConsole::now(), 250'002);
}

class ConsoleKeys : public ::testing::Test {};

TEST_F(ConsoleKeys, TwoCodeKeyGivesZeroThenScanCodeAndStaysHit)
{
    // The arrow key queues two codes, 0 and 72, and kbhit must still report a hit between them.
    HeadlessConsole headless("Up \"a\"");
    EXPECT_NE(kbhit(), 0);
    EXPECT_EQ(getch(), 0);
    EXPECT_NE(kbhit(), 0);
    EXPECT_EQ(getch(), 72);
    EXPECT_EQ(getch(), 'a');
}

TEST_F(ConsoleKeys, GetchOnAnEmptyQueueJumpsToTheNextArrival)
{
    // Waits add up from the previous key: Enter arrives at 300 ms and Esc at 350 ms. getch moves
    // the clock exactly to the arrival, whatever delay and kbhit have used before.
    HeadlessConsole headless("wait:300 Enter wait:50 Esc");
    delay(100);
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(getch(), 13);
    EXPECT_EQ(HeadlessConsole::now(), 300'000);
    delay(20);
    EXPECT_EQ(getch(), 27);
    EXPECT_EQ(HeadlessConsole::now(), 350'000);
}

TEST_F(ConsoleKeys, GetchAfterTheScriptIsUsedUpEndsTheRunWithStatus3)
{
    HeadlessConsole headless("\"x\" wait:500");
    EXPECT_EQ(getch(), 'x');
    try {
        getch();
        FAIL() << "getch returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 3);
        EXPECT_EQ(HeadlessConsole::now(), 500'000);  // the trailing wait runs out first
    }
}

TEST_F(ConsoleKeys, EmptyKbhitLoopEndsSixtySecondsAfterTheLastKey)
{
    HeadlessConsole headless("\"x\"");
    delay(1000);
    EXPECT_EQ(getch(), 'x');
    try {
        // Only the exception ends this loop. The key is taken at 1 s, so the limit falls at 61 s;
        // a pass takes 10 ms and 1 microsecond, which keeps the overshoot below 11 ms.
        for (;;) {
            delay(10);
            kbhit();
        }
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 3);
        EXPECT_GE(HeadlessConsole::now(), 61'000'000);
        EXPECT_LT(HeadlessConsole::now(), 61'011'000);
    }
}

TEST_F(ConsoleKeys, EndingSignalUnwindsAtTheNextWait)
{
    HeadlessConsole headless("\"x\"");
    // The request alone throws nothing; the next wait does, with status 128 + 15 = 143.
    headless.exit_request.request(15);
    try {
        delay(1);
        FAIL() << "delay returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 143);
    }
}

TEST(ConsoleAttachment, ANewAttachmentStartsFromTheStartStateWhateverTheRunBeforeLeft)
{
    {
        // The inner block ends this attachment before the next begins. It first changes each thing
        // checked below, and the code is pushed after the kbhit calls because they must find the
        // queue empty to build up a streak.
        HeadlessConsole before("\"x\"");
        window(2, 2, 40, 10);
        textcolor(14);
        cprintf("jotain");
        srand(99);
        sound(440);
        delay(5);
        getch();
        kbhit();
        kbhit();
        console().keys.push_code('q');
        at_program_exit([] {});
    }
    const HeadlessConsole after;
    const ConsoleState fresh;
    EXPECT_EQ(console().page, fresh.page);
    EXPECT_EQ(console().window.left, 1);
    EXPECT_EQ(console().cursor_column, 1);
    EXPECT_EQ(console().attribute, 0x07);
    EXPECT_EQ(console().random_state, 1u);
    EXPECT_TRUE(console().keys.empty());
    EXPECT_EQ(console().speaker.tone_hz(), 0u);
    EXPECT_EQ(console_run().codes_taken, 0u);
    EXPECT_EQ(console_run().pacing.empty_kbhit_streak, 0);
    EXPECT_FALSE(console_run().pacing.last_delay_end);
    EXPECT_TRUE(console_run().exit_handlers.empty());
}

TEST(ConsoleAttachment, AnExitRequestedBeforeTheRunEndsItAtTheFirstWait)
{
    const auto front_end = make_headless_front_end(std::nullopt);
    ExitRequest exit_request;
    exit_request.request(15);
    // Attaching must keep a request that is already pending. clrscr does not wait, so it still
    // completes, and kbhit is the first call to throw.
    const AttachedConsole attached(*front_end, exit_request);
    clrscr();
    try {
        kbhit();
        FAIL() << "kbhit returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 143);
    }
}

}  // namespace
}  // namespace laama
