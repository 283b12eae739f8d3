/*
 * Feeds byte strings to an AnsiBbsScreen and checks what they leave behind: cursor, cells,
 * attributes, bells, replies and the list of problems. Apart from the tests of replies and of the
 * text form, each works through a table of cases with fresh screens, so no case inherits state
 * from the one before. Positions here are column first and count from 1, while the escape
 * sequences in the bytes give the row first. Many cases also require problems() to be empty; the
 * last test covers the bytes that must be reported.
 */
#include "support/ansi_bbs_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace laama::testing {
namespace {

using Wrap = AnsiBbsScreen::Wrap;
using Encoding = AnsiBbsScreen::Encoding;

// Column before row, the reverse of the order in a cursor sequence: "\x1b[5;10H" is {10, 5}. The
// equality is for EXPECT_EQ, and the output operator lets failure messages show the two numbers.
struct Position {
    int column, row;
    friend bool operator==(const Position&, const Position&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Position& p)
    {
        return out << "(" << p.column << "," << p.row << ")";
    }
};

Position cursor_of(const AnsiBbsScreen& screen) { return {screen.cursor_column(), screen.cursor_row()}; }

// After 80 characters an immediate terminal is already at column 1 of the next row, while a
// deferred one stays at column 80 until another character comes. Hence a full line with CR LF ends
// on row 4 in the first, leaving a blank row, and on row 3 in the second.
TEST(AnsiBbsScreen, WrapsAtOnceOrWhenTheNextCharacterComes)
{
    const std::string full_line(80, '=');
    struct Case {
        const char* what;
        std::string bytes;
        Position immediate, deferred;  // the cursor after the bytes in each kind of terminal
        // Kept apart from the cursor, because the position alone cannot tell: after the bottom
        // right cell and a move, both kinds are at {1, 1}, but only the immediate one has
        // scrolled.
        bool scrolls_immediate, scrolls_deferred;
    };
    // Each case starts on row 2, under a line that tells whether the screen scrolled.
    const std::vector<Case> cases = {
        {"a full line", full_line, {1, 3}, {80, 2}, false, false},
        {"a full line and one more", full_line + "x", {2, 3}, {2, 3}, false, false},
        {"a full line and CR LF", full_line + "\r\n", {1, 4}, {1, 3}, false, false},
        {"a full line and a move left", full_line + "\x1b[D", {1, 3}, {79, 2}, false, false},
        {"the bottom right cell", "\x1b[25;80Hx", {1, 25}, {80, 25}, true, false},
        {"the bottom right cell and a move", "\x1b[25;80Hx\x1b[1;1H", {1, 1}, {1, 1}, true, false},
        {"past the bottom right cell", "\x1b[25;80Hxy", {2, 25}, {2, 25}, true, true},
    };
    // Every case runs in both kinds of terminal, on a new screen each time.
    for (const auto& c : cases) {
        for (const Wrap wrap : {Wrap::immediate, Wrap::deferred}) {
            const bool immediate = wrap == Wrap::immediate;
            const std::string what = std::string(c.what) + (immediate ? ", immediate" : ", deferred");
            AnsiBbsScreen screen({.wrap = wrap});
            // Puts the marker on row 1 and the cursor at the start of row 2, from which the
            // expected positions are counted.
            screen.feed("top\x1b[2;1H");
            screen.feed(c.bytes);
            EXPECT_EQ(cursor_of(screen), immediate ? c.immediate : c.deferred) << what;
            // A scroll by one row takes the marker off row 1, so it must still be there exactly
            // when no scroll is expected.
            EXPECT_EQ(screen.row_text(1).starts_with("top"), !(immediate ? c.scrolls_immediate : c.scrolls_deferred))
                << what;
            EXPECT_TRUE(screen.problems().empty()) << what;
        }
    }
}

// Omitted and zero parameters count as 1, so "\x1b[;7H" is row 1, column 7, and "\x1b[0C" still
// moves one column. Moves stop at the edges: 9 up from row 5 ends on row 1, and 40 down on row 25.
// The last case differs, as a line feed on the bottom row leaves the cursor there.
TEST(AnsiBbsScreen, CursorMovesAndStaysOnTheScreen)
{
    struct Case {
        const char* bytes;
        Position expected;
    };
    const std::vector<Case> cases = {
        {"\x1b[5;10H", {10, 5}},
        {"\x1b[5;10f", {10, 5}},
        {"\x1b[5;10H\x1b[H", {1, 1}},
        {"\x1b[;7H", {7, 1}},
        {"\x1b[7H", {1, 7}},
        {"\x1b[0;0H", {1, 1}},
        {"\x1b[99;999H", {80, 25}},
        {"\x1b[5;5H\x1b[A", {5, 4}},
        {"\x1b[5;5H\x1b[3A", {5, 2}},
        {"\x1b[5;5H\x1b[9A", {5, 1}},
        {"\x1b[5;5H\x1b[B", {5, 6}},
        {"\x1b[5;5H\x1b[40B", {5, 25}},
        {"\x1b[5;5H\x1b[C", {6, 5}},
        {"\x1b[5;5H\x1b[0C", {6, 5}},
        {"\x1b[5;5H\x1b[200C", {80, 5}},
        {"\x1b[5;5H\x1b[D", {4, 5}},
        {"\x1b[5;5H\x1b[9D", {1, 5}},
        {"\x1b[5;5H\x1b[s\x1b[20;30Hab\x1b[u", {5, 5}},
        {"\x1b[5;5Habc\r\n", {1, 6}},
        {"\x1b[25;1H\r\n", {1, 25}},
    };
    for (const auto& c : cases) {
        AnsiBbsScreen screen;
        screen.feed(c.bytes);
        // PrintToString writes control bytes as escapes, so a failure message shows the sequence
        // instead of sending it to the terminal.
        EXPECT_EQ(cursor_of(screen), c.expected) << ::testing::PrintToString(std::string(c.bytes));
        EXPECT_TRUE(screen.problems().empty()) << ::testing::PrintToString(std::string(c.bytes));
    }
}

// Line feed and vertical tab go down without changing the column: "abc" from column 5 ends at 8,
// and the line feed keeps 8 on the next row. A tab from column 3 goes to 9, the next stop eight
// columns on from 1. The control bytes after "ab" in the last case draw nothing, so the cursor
// stays at column 3.
TEST(AnsiBbsScreen, ControlBytesActAsOnABbsTerminal)
{
    struct Case {
        const char* bytes;
        Position expected;
        // The total since the screen was made, so two BEL bytes give 2.
        int bells;
    };
    const std::vector<Case> cases = {
        {"\x1b[5;5Habc\r", {1, 5}, 0},  {"\x1b[5;5Habc\n", {8, 6}, 0}, {"\x1b[5;5Hab\b", {6, 5}, 0},
        {"\b", {1, 1}, 0},               {"a\x07", {2, 1}, 1},          {"ab\t", {9, 1}, 0},
        {"\x1b[25;1H\n", {1, 25}, 0},    {"\x07\x07", {1, 1}, 2},       {"\x1b[5;5H\x0b", {5, 6}, 0},
        {"ab\x05\x0e\x0f\x18\x1a", {3, 1}, 0},
    };
    // problems() is left unchecked here, since several of these bytes are reported even though
    // they take effect.
    for (const auto& c : cases) {
        AnsiBbsScreen screen;
        screen.feed(c.bytes);
        EXPECT_EQ(cursor_of(screen), c.expected) << ::testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(screen.bells(), c.bells) << ::testing::PrintToString(std::string(c.bytes));
    }
}

// The cursor stays where it was, and characters pushed past column 80 are lost. Inserting 50
// blanks at column 40 fills only the 41 cells from there to the margin, so 39 letters remain.
TEST(AnsiBbsScreen, InsertsBlanksThatPushTheRestOfTheRowRight)
{
    struct Case {
        const char* what;
        std::string bytes;
        // Compared only as far as it goes; the blank at the end of the short rows shows that
        // nothing follows the pushed text.
        std::string row;  // the row's start
        Position cursor;
    };
    const std::string full_line = std::string(40, 'a') + std::string(40, 'b');
    const std::vector<Case> cases = {
        {"one", "abc\x1b[1;2H\x1b[@", "a bc ", {2, 1}},
        {"three", "abc\x1b[1;2H\x1b[3@", "a   bc ", {2, 1}},
        {"past the margin", full_line + "\x1b[1;40H\x1b[50@", std::string(39, 'a') + std::string(41, ' '), {40, 1}},
        {"the last column's character falls off", full_line + "\x1b[1;1H\x1b[@", " " + full_line.substr(0, 79), {1, 1}},
    };
    for (const auto& c : cases) {
        AnsiBbsScreen screen;
        // The blue background is set before the text, so the inserted blanks can be told from
        // cells that were never touched.
        screen.feed("\x1b[44m" + c.bytes);
        EXPECT_EQ(screen.row_text(1).substr(0, c.row.size()), c.row) << c.what;
        // The cursor stands on an inserted blank in every case, so this cell shows the blank's
        // colours: background 1 and foreground 7 make 0x17.
        EXPECT_EQ(screen.cell(c.cursor.column, 1).attribute, 0x17) << c.what << ": a blank in the colours in force";
        EXPECT_EQ(cursor_of(screen), c.cursor) << c.what;
        EXPECT_TRUE(screen.problems().empty()) << c.what;
    }
    // The bottom right cell drawn without scrolling, however the terminal wraps.
    for (const Wrap wrap : {Wrap::immediate, Wrap::deferred}) {
        AnsiBbsScreen screen({.wrap = wrap});
        // Z is written in column 79, the cursor steps back onto it, and the inserted blank pushes
        // Z into column 80; Y then fills column 79. Nothing is ever written straight into the last
        // cell, so even an immediate terminal does not scroll.
        screen.feed("top\x1b[25;79HZ\x1b[D\x1b[@Y");
        EXPECT_EQ(screen.row_text(25).substr(78), "YZ");
        EXPECT_TRUE(screen.row_text(1).starts_with("top"));
        EXPECT_TRUE(screen.problems().empty());
    }
}

// Each request is answered with the position at that point in the bytes, not the one at the end of
// the feed. Replies give row before column.
TEST(AnsiBbsScreen, AnswersCursorPositionRequestsWhereTheyCome)
{
    AnsiBbsScreen screen({.encoding = Encoding::utf8});
    // The line character is three bytes in UTF-8 but fills one column, so the second answer is
    // column 8.
    screen.feed("\x1b[5;7H\x1b[6n─\x1b[6n\x1b[25;80H\x1b[6n");
    EXPECT_EQ(screen.take_replies(), "\x1b[5;7R\x1b[5;8R\x1b[25;80R");
    // Taking the replies empties them, so the same answer is not sent twice.
    EXPECT_EQ(screen.take_replies(), "");
    AnsiBbsScreen cp437;
    // The same three bytes read as code page 437 are three characters, which moves the cursor from
    // column 1 to 4.
    cp437.feed("\x1b[6n\xe2\x94\x80\x1b[6n");
    EXPECT_EQ(cp437.take_replies(), "\x1b[1;1R\x1b[1;4R");
    EXPECT_TRUE(screen.problems().empty());
    EXPECT_TRUE(cp437.problems().empty());
}

// The low three bits are the foreground, bit 3 its brightness, bits 4 to 6 the background and bit
// 7 the blink. Red and blue trade places between the two numberings: SGR 31 gives 4 and 34 gives
// 1. Reverse video swaps the colours but leaves the brightness with the foreground: 32;45 is 0x52
// and turns into 0x25, while 1;7 gives 0x78.
TEST(AnsiBbsScreen, GraphicRenditionMakesTheVgaAttribute)
{
    struct Case {
        const char* sgr;
        std::uint8_t attribute;
    };
    const std::vector<Case> cases = {
        {"", 0x07},
        {"\x1b[0m", 0x07},
        {"\x1b[1;33m", 0x0E},
        {"\x1b[33m", 0x06},
        {"\x1b[31m", 0x04},
        {"\x1b[34m", 0x01},
        {"\x1b[36m", 0x03},
        {"\x1b[0;1;30m", 0x08},
        {"\x1b[5;37;44m", 0x97},
        {"\x1b[1;31;42m\x1b[22m", 0x24},
        {"\x1b[7m", 0x70},
        {"\x1b[1;7m", 0x78},
        {"\x1b[32;45m\x1b[7m", 0x25},
        {"\x1b[7m\x1b[27m", 0x07},
        {"\x1b[1;5;36;41m\x1b[m", 0x07},
        {"\x1b[34;46m\x1b[39m", 0x37},
        {"\x1b[34;46m\x1b[49m", 0x01},
        {"\x1b[5m\x1b[25m", 0x07},
        {"\x1b[1m\x1b[35m", 0x0D},
    };
    for (const auto& c : cases) {
        AnsiBbsScreen screen;
        // An attribute shows only in a cell drawn with it, so each case writes one character and
        // reads it back.
        screen.feed(std::string(c.sgr) + "x");
        // As an int the attribute prints as a number; a std::uint8_t would be printed as a
        // character.
        EXPECT_EQ(int{screen.cell(1, 1).attribute}, int{c.attribute}) << ::testing::PrintToString(std::string(c.sgr));
        EXPECT_TRUE(screen.problems().empty()) << c.sgr;
    }
}

// Bold and the bright colour codes behave differently. Bold stays in force, so 1;31 followed by
// colour 2 gives bright green, 0x0A. The brightness of 95 belongs to that colour alone, so a later
// 35 gives plain 0x05. True colours are matched by value: 170,85,0 on 0,0,170 becomes 6 on 1, or
// 0x16.
TEST(AnsiBbsScreen, AnXtermsColoursAreTakenAsTheNearestVgaOnes)
{
    struct Case {
        const char* sgr;
        std::uint8_t attribute;
    };
    const std::vector<Case> cases = {
        {"\x1b[93m", 0x0E},           {"\x1b[90;44m", 0x18},         {"\x1b[38;5;130m", 0x06},
        {"\x1b[38;5;11m", 0x0E},      {"\x1b[48;5;19m", 0x17},       {"\x1b[38;2;170;85;0;48;2;0;0;170m", 0x16},
        {"\x1b[1;31m\x1b[38;5;2m", 0x0A}, {"\x1b[95m\x1b[35m", 0x05},
    };
    for (const auto& c : cases) {
        AnsiBbsScreen screen({.xterm_colours = true});
        screen.feed(std::string(c.sgr) + "x");
        EXPECT_EQ(int{screen.cell(1, 1).attribute}, int{c.attribute}) << ::testing::PrintToString(std::string(c.sgr));
        EXPECT_TRUE(screen.problems().empty()) << c.sgr;
    }
    // A sequence that stops before its colour number is reported even where xterm's colours are
    // accepted.
    AnsiBbsScreen screen({.xterm_colours = true});
    screen.feed("\x1b[38;5m");
    EXPECT_EQ(screen.problems(), std::vector<std::string>{"SGR 38 without a colour"});
}

// The cursor's own cell is erased in both directions, which is why {40, 12} is among the cleared
// cells of both "\x1b[J" and "\x1b[1J".
TEST(AnsiBbsScreen, ErasesWithTheCurrentAttribute)
{
    struct Case {
        const char* erase;
        // Cells at the edges of the erased area and just outside it, where an error of one would
        // show.
        std::vector<Position> cleared, kept;
        Position cursor;
    };
    const std::vector<Case> cases = {
        {"\x1b[J", {{40, 12}, {80, 12}, {1, 13}, {80, 25}}, {{39, 12}, {1, 1}, {80, 11}}, {40, 12}},
        {"\x1b[0J", {{40, 12}, {80, 25}}, {{39, 12}}, {40, 12}},
        {"\x1b[1J", {{1, 1}, {80, 11}, {39, 12}, {40, 12}}, {{41, 12}, {1, 13}}, {40, 12}},
        {"\x1b[2J", {{1, 1}, {40, 12}, {80, 25}}, {}, {1, 1}},
        {"\x1b[K", {{40, 12}, {80, 12}}, {{39, 12}, {1, 13}, {80, 11}}, {40, 12}},
        {"\x1b[1K", {{1, 12}, {40, 12}}, {{41, 12}, {80, 11}}, {40, 12}},
        {"\x1b[2K", {{1, 12}, {80, 12}}, {{80, 11}, {1, 13}}, {40, 12}},
    };
    for (const auto& c : cases) {
        AnsiBbsScreen screen;
        // One character short of the full 2000, because filling the last cell would scroll an
        // immediate terminal. The cell at {80, 25} is thus never an x, and no case lists it as
        // kept.
        for (int i = 0; i < 25 * 80 - 1; ++i) {
            screen.feed("x");
        }
        // Changes the colours after the fill, so erased cells come out as 0x1F, white on blue, and
        // kept ones as 0x07.
        screen.feed("\x1b[12;40H\x1b[1;44m");
        screen.feed(c.erase);
        const std::string what = ::testing::PrintToString(std::string(c.erase));
        for (const auto& p : c.cleared) {
            EXPECT_EQ(screen.cell(p.column, p.row), (AnsiBbsScreen::Cell{0x20, 0x1F})) << what << " at " << p;
        }
        for (const auto& p : c.kept) {
            EXPECT_EQ(screen.cell(p.column, p.row), (AnsiBbsScreen::Cell{'x', 0x07})) << what << " at " << p;
        }
        EXPECT_EQ(cursor_of(screen), c.cursor) << what;
    }
    // With erase_display_homes off, "\x1b[2J" leaves the cursor alone; the table above has the
    // default, which sends it to {1, 1}.
    AnsiBbsScreen vt({.wrap = Wrap::deferred, .erase_display_homes = false});
    vt.feed("\x1b[12;40H\x1b[2J");
    EXPECT_EQ(cursor_of(vt), (Position{40, 12})) << "a VT terminal leaves the cursor where it was";
}

// Four encodings of one picture must give identical pages. The telnet cases put commands inside an
// escape sequence and between the two bytes of an ä, so removing them must not disturb either
// decoder.
TEST(AnsiBbsScreen, Cp437AndUtf8DrawTheSameAndTelnetCommandsVanish)
{
    // The byte that opens a telnet command. Sent twice it stands for one data byte 0xFF, which
    // code page 437 shows as the no-break space in the expected row.
    const std::string iac = "\xff";
    struct Case {
        const char* what;
        AnsiBbsScreen::Mode mode;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"code page 437", {}, "\x1b[1;33mHyv\x84\x84 \xe0\xdb\xb0\xf4\xff.\x1b[0m\r\n\x1b[?25l\xae\xaf"},
        {"UTF-8", {.encoding = Encoding::utf8}, "\x1b[1;33mHyvää α█░⌠\u00a0.\x1b[0m\r\n\x1b[?25l«»"},
        {"telnet", {.telnet = true},
         iac + "\xfb\x01" + "\x1b[1;" + iac + "\xf1" + "33mHyv\x84\x84 \xe0\xdb\xb0\xf4" + iac + iac + "." + iac +
             "\xfa\x18\x01" + iac + "\xf0" + "\x1b[0m\r\n\x1b[?25l\xae\xaf"},
        {"telnet and UTF-8 in pieces", {.encoding = Encoding::utf8, .telnet = true},
         "\x1b[1;33mHyv\xc3" + iac + "\xfd\x03" + "\xa4ä α█░⌠\u00a0.\x1b[0m\r\n\x1b[?25l«»"},
    };
    // Twelve characters and 68 blanks make the 80 columns.
    const std::string expected_first_row = "Hyvää α█░⌠\u00a0." + std::string(68, ' ');
    // Built from the first case, so the plain code page 437 entry must stay at the head of the
    // table.
    AnsiBbsScreen reference;
    reference.feed(cases[0].bytes);
    for (const auto& c : cases) {
        AnsiBbsScreen whole(c.mode), bytewise(c.mode);
        whole.feed(c.bytes);
        // Cuts every escape sequence, UTF-8 character and telnet command at each possible place,
        // so the screen has to keep its half-read state from one feed to the next.
        for (const char byte : c.bytes) {
            bytewise.feed(std::string(1, byte));
        }
        EXPECT_EQ(whole.row_text(1), expected_first_row) << c.what;
        EXPECT_EQ(whole.page(), reference.page()) << c.what;
        EXPECT_EQ(bytewise.page(), reference.page()) << c.what << ", a byte at a time";
        // The two quotation marks on row 2 leave the cursor in column 3, in every encoding.
        EXPECT_EQ(cursor_of(whole), (Position{3, 2})) << c.what;
        EXPECT_FALSE(whole.cursor_visible()) << c.what;
        EXPECT_TRUE(whole.problems().empty()) << c.what << ": " << ::testing::PrintToString(whole.problems());
    }
    // The colours are checked once, on the reference; the pages compared with it above must hold
    // the same ones.
    EXPECT_EQ(reference.cell(1, 1).attribute, 0x0E);
    EXPECT_EQ(reference.cell(1, 2).attribute, 0x07);
    reference.feed("\x1b[?25h");
    EXPECT_TRUE(reference.cursor_visible());
}

// The text is 25 rows of 80 characters, each with a line end, and then a line for the cursor. Byte
// 3 is drawn as the heart of code page 437, so row 2 has two blanks and four characters, and 74
// blanks fill it up.
TEST(AnsiBbsScreen, TextIsTheSnapshotsScreenAndCursorLines)
{
    AnsiBbsScreen screen;
    screen.feed("\x1b[2;3H\x03 ok\x1b[25;80H\x1b[1;1H");
    const std::string blank(80, ' ');
    std::string expected = blank + "\n  ♥ ok" + std::string(74, ' ') + "\n";
    for (int row = 3; row <= 25; ++row) {
        expected += blank + "\n";
    }
    EXPECT_EQ(screen.to_text(), expected + "cursor 1 1\n");
}

// A byte can both work and be reported: the backspace and the tab move the cursor in the control
// byte test and are problems here. A carriage return is judged by what follows it, so its case
// needs the "c" after it.
TEST(AnsiBbsScreen, ReportsWhatABbsTerminalWouldNotShow)
{
    struct Case {
        const char* what;
        Encoding encoding;
        std::string bytes;
        std::string problem;
    };
    // The reset's bytes are two joined literals because "\x1bc" would be read as one hexadecimal
    // escape, c being a hexadecimal digit.
    const std::vector<Case> cases = {
        {"a VT mode", Encoding::cp437, "\x1b[?7h", "CSI ?7h"},
        {"256 colours", Encoding::cp437, "\x1b[38;5;1m", "SGR 38"},
        {"bright colours of xterm", Encoding::cp437, "\x1b[93m", "SGR 93"},
        {"a scroll region", Encoding::cp437, "\x1b[1;24r", "CSI 1;24r"},
        {"a reset", Encoding::cp437, "\x1b" "c", "ESC 0x63"},
        {"form feed", Encoding::cp437, "\x0c", "form feed"},
        {"enquiry, which PuTTY answers", Encoding::cp437, "\x05", "control 0x05"},
        {"backspace", Encoding::cp437, "ab\b", "backspace"},
        {"tab", Encoding::cp437, "\t", "tab"},
        {"a line feed alone", Encoding::cp437, "\n", "line feed without a carriage return"},
        {"a carriage return alone", Encoding::cp437, "ab\rc", "carriage return without a line feed"},
        {"vertical tab", Encoding::cp437, "\x0b", "vertical tab"},
        {"shift out", Encoding::cp437, "\x0e", "control 0x0e"},
        {"shift in", Encoding::cp437, "\x0f", "control 0x0f"},
        {"cancel", Encoding::cp437, "\x18", "control 0x18"},
        {"substitute", Encoding::cp437, "\x1a", "control 0x1a"},
        {"a glyph byte PuTTY drops", Encoding::cp437, "\x1e", "control 0x1e"},
        {"delete", Encoding::cp437, "\x7f", "control 0x7f"},
        {"escape outside a sequence", Encoding::cp437, "\x1b\x1b[m", "ESC 0x1b"},
        {"a character without a glyph", Encoding::utf8, "€", "U+8364 has no CP437 glyph"},
        {"not UTF-8", Encoding::utf8, "\x84", "not UTF-8: 0x84"},
        {"UTF-8 cut short", Encoding::utf8, "\xc3x", "UTF-8 cut short before 0x78"},
        {"a raw glyph byte in UTF-8 text", Encoding::utf8, "\x01", "control character 1 in UTF-8 text"},
    };
    for (const auto& c : cases) {
        AnsiBbsScreen screen({.encoding = c.encoding});
        screen.feed(c.bytes);
        // Comparing with a list of one also fails when the same bytes are reported twice or bring
        // a second problem with them.
        EXPECT_EQ(screen.problems(), std::vector<std::string>{c.problem}) << c.what;
    }
}

}  // namespace
}  // namespace laama::testing
