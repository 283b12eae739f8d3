/*
 * Feeds 80x25 pages of character and attribute bytes to TerminalPainter and compares its output
 * with literals. The painter remembers the cells, colours and cursor position it last sent, so the
 * usual pattern is a first paint of a blank page whose result is dropped, a few cells put into the
 * page, and a second paint that gives just the difference. Expected strings therefore depend on
 * the order of calls within a test. The terminal's strings come from a readable test style, from
 * xterm_style or from ansi_bbs_style; the palettes and the choice of colour mode are checked
 * directly.
 */
#include "ansi/terminal_output.h"

#include <gtest/gtest.h>

#include <string>

#include "ansi/ansi_bbs.h"
#include "console/screen_page.h"

namespace laama {
namespace {

// Readable stand-ins for the terminal's strings.
TerminalStyle test_style(ColourMode mode)
{
    TerminalStyle style;
    style.mode = mode;
    style.reset = "<reset>";
    style.bold = "<bold>";
    // Indexed by the terminal's colour numbers, not VGA's: a blue foreground, VGA 1, comes out as
    // <f4>.
    for (int i = 0; i < 16; ++i) {
        style.foreground[i] = "<f" + std::to_string(i) + ">";
    }
    // Eight are enough because the attribute's top bit means blink, which leaves three bits for
    // the background.
    for (int i = 0; i < 8; ++i) {
        style.background[i] = "<b" + std::to_string(i) + ">";
    }
    style.move_to = [](int row, int column) { return "<@" + std::to_string(row) + "," + std::to_string(column) + ">"; };
    return style;
}

// Rows and columns count from zero here, while cell_offset counts from one and takes the column
// first. The attribute byte follows its character: 0x1C is foreground 12 on background 1.
void put(Page& page, int row, int column, std::uint8_t character, std::uint8_t attribute)
{
    page[cell_offset(column + 1, row + 1)] = character;
    page[cell_offset(column + 1, row + 1) + 1] = attribute;
}

// Returns what this one call added, since the string starts empty each time. The width passed on
// is the page with equal margins on both sides: an origin column of 10 gives 10 * 2 + 80 = 100.
std::string paint(TerminalPainter& painter, const Page& page, bool blink_shown = true, int origin_row = 0,
                  int origin_column = 0)
{
    std::string out;
    painter.paint(page, blink_shown, origin_row, origin_column, origin_column * 2 + screen_columns, out);
    return out;
}

// Being able to set colours comes first: without it the answer is nullopt even when COLORTERM says
// truecolor. After that, the RGB flag or a COLORTERM of truecolor or 24bit gives true colour, and
// 256 colours give the palette. Fewer give sixteen if there are more than eight or setaf reaches
// the bright codes, else eight with bold; two colours are too few.
TEST(TerminalColours, ModeFollowsWhatTheTerminalCanDo)
{
    // What each terminal's terminfo entry and environment say: colors#,
    // the RGB flag, and whether setaf gives 8 to 15 the bright codes.
    struct Case {
        const char* terminal;
        const char* colorterm;
        bool rgb;
        int colours;
        bool can_set;
        bool bright;
        std::optional<ColourMode> expected;
    };
    const Case cases[] = {
        {"xterm", "", false, 8, true, false, ColourMode::eight_with_bold},
        {"xterm-256color", "", false, 256, true, true, ColourMode::palette_256},
        {"xterm-direct", "", true, 0x1000000, true, false, ColourMode::true_colour},
        {"rxvt-unicode", "", false, 88, true, true, ColourMode::sixteen},
        {"rxvt-unicode-256color", "", false, 256, true, true, ColourMode::palette_256},
        {"st", "", false, 8, true, false, ColourMode::eight_with_bold},
        {"st-256color", "", false, 256, true, true, ColourMode::palette_256},
        {"st-256color with COLORTERM", "truecolor", false, 256, true, true, ColourMode::true_colour},
        {"mlterm", "", false, 8, true, false, ColourMode::eight_with_bold},
        {"vte, xfce4-terminal", "truecolor", false, 256, true, true, ColourMode::true_colour},
        {"lxterminal", "truecolor", false, 256, true, true, ColourMode::true_colour},
        {"tmux-256color", "", false, 256, true, true, ColourMode::palette_256},
        {"tmux-256color, outer true colour", "24bit", false, 256, true, true, ColourMode::true_colour},
        {"screen", "", false, 8, true, false, ColourMode::eight_with_bold},
        {"screen-256color", "", false, 256, true, true, ColourMode::palette_256},
        {"linux", "", false, 8, true, false, ColourMode::eight_with_bold},
        {"8 colours, bright setaf", "", false, 8, true, true, ColourMode::sixteen},
        {"16 colours", "", false, 16, true, true, ColourMode::sixteen},
        {"COLORTERM that names no depth", "yes", false, 8, true, false, ColourMode::eight_with_bold},
        {"vt100", "", false, -1, false, false, std::nullopt},
        {"dumb", "truecolor", false, -1, false, false, std::nullopt},
        {"monochrome with setaf", "", false, 2, true, false, std::nullopt},
        {"colours without setaf", "", false, 256, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_colour_mode(c.colorterm, c.rgb, c.colours, c.can_set, c.bright), c.expected) << c.terminal;
    }
}

// The cube entry is 16 + 36r + 6g + b over the levels 0, 95, 135, 175, 215 and 255. Brown,
// 170,85,0, is nearest to 175,95,0, so 16 + 36 * 3 + 6 = 130. Light grey, 170, is closer to the
// grey ramp's 168 at 248 than to the cube's 175.
TEST(TerminalColours, The256ColourPaletteTakesTheNearestCubeOrGreyEntry)
{
    // black, blue, green, cyan, red, magenta, brown, light grey, then the bright ones
    const std::array<std::uint8_t, 16> expected = {16, 19, 34, 37, 124, 127, 130, 248,
                                                   240, 63, 83, 87, 203, 207, 227, 231};
    EXPECT_EQ(vga_palette_256, expected);
}

// Bright colours have palette entries of their own here, so bold, which could change the shade or
// the weight, has no part in the output.
TEST(TerminalColours, The256ColourModeNamesPaletteEntriesAndNeverBold)
{
    TerminalPainter painter(xterm_style(ColourMode::palette_256));
    Page page{};
    put(page, 0, 0, 'x', 0x6F);  // white on brown
    put(page, 0, 1, 'y', 0x68);  // dark grey on brown
    const std::string out = paint(painter, page);
    // The first paint starts from an unknown state, hence the 0 that resets before both colours
    // are named. The second cell keeps the brown background and names just its foreground. The
    // rest of the page follows, so this prefix alone is compared.
    const std::string start = "\x1b[H\x1b[0;38;5;231;48;5;130mx\x1b[38;5;240my";
    EXPECT_EQ(out.substr(0, start.size()), start);
    EXPECT_EQ(out.find("\x1b[1m"), std::string::npos);
}

// Entries are 0xRRGGBB in VGA order. Brown is dark yellow with its green halved from AA to 55;
// bright yellow at 14 keeps full green.
TEST(TerminalColours, VgaPaletteHasBrownNotDarkYellow)
{
    EXPECT_EQ(vga_palette[6], 0xAA5500u);
    EXPECT_EQ(vga_palette[7], 0xAAAAAAu);
    EXPECT_EQ(vga_palette[8], 0x555555u);
    EXPECT_EQ(vga_palette[14], 0xFFFF55u);
}

TEST(TerminalPainter, SendsOnlyTheCellsThatChanged)
{
    TerminalPainter painter(test_style(ColourMode::sixteen));
    Page page = blank_page();
    const std::string first = paint(painter, page);
    EXPECT_NE(first.find("<@0,0>"), std::string::npos);
    // The page equals what the painter last sent, so not even a cursor move or a reset goes out.
    EXPECT_EQ(paint(painter, page), "");

    put(page, 3, 10, 'A', 0x1C);  // light red on blue
    put(page, 3, 11, 'B', 0x1C);
    // VGA blue is the terminal's 4, VGA light red its 9; B follows A
    // with no move and no colour.
    EXPECT_EQ(paint(painter, page), "<@3,10><f9><b4>AB");
    EXPECT_EQ(paint(painter, page), "");
}

// The NUL cell adds nothing to the expected string: it is drawn as a blank, and the terminal
// already shows a blank in that place.
TEST(TerminalPainter, DrawsCp437AsUnicodeGlyphs)
{
    TerminalPainter painter(test_style(ColourMode::sixteen));
    Page page = blank_page();
    paint(painter, page);
    put(page, 0, 0, 0x84, 0x07);  // ä
    put(page, 0, 1, 0xDB, 0x07);  // full block
    put(page, 0, 2, 0x01, 0x07);  // smiling face
    put(page, 0, 3, 0x00, 0x07);  // NUL shows as a blank
    EXPECT_EQ(paint(painter, page), "<@0,0>ä█☺");
}

// The style's <f> and <b> tags are not used in this mode; the numbers come from vga_palette. 0x46
// is foreground 6, AA5500 or 170,85,0, on background 4, AA0000 or 170,0,0.
TEST(TerminalPainter, TrueColourSendsTheExactVgaValues)
{
    TerminalPainter painter(test_style(ColourMode::true_colour));
    Page page = blank_page();
    paint(painter, page);
    put(page, 0, 0, 'x', 0x46);  // brown on red
    EXPECT_EQ(paint(painter, page), "<@0,0>\x1b[38;2;170;85;0;48;2;170;0;0mx");
    put(page, 1, 0, 'y', 0x4E);  // yellow on red: only the foreground changes
    EXPECT_EQ(paint(painter, page), "<@1,0>\x1b[38;2;255;255;85my");
}

// VGA 15 is beyond the eight colours, so it is sent as bold plus 15 - 8 = 7. The black background
// is already in force and is not repeated.
TEST(TerminalPainter, EightColoursShowBrightForegroundsInBold)
{
    TerminalPainter painter(test_style(ColourMode::eight_with_bold));
    Page page = blank_page();
    paint(painter, page);
    put(page, 0, 0, 'a', 0x0F);  // white
    EXPECT_EQ(paint(painter, page), "<@0,0><bold><f7>a");
    put(page, 0, 1, 'b', 0x07);  // light grey: bold must go
    // Bold is ended by a reset, which also drops both colours, so the foreground and the
    // background have to be sent again although neither number changed.
    EXPECT_EQ(paint(painter, page), "<reset><f7><b0>b");
}

// The top bit of the attribute marks a blinking cell: 0x8F is white on black with blink, 0x0F the
// same without. In the hidden phase the painter writes a blank in the cell's background, and the
// steady neighbour is left alone in both phases.
TEST(TerminalPainter, BlinkingCellsShowTheirBackgroundHalfTheTime)
{
    TerminalPainter painter(test_style(ColourMode::sixteen));
    Page page = blank_page();
    put(page, 13, 31, 0xDB, 0x8F);  // blinking white block
    put(page, 13, 32, 0xDB, 0x0F);  // steady
    paint(painter, page, true);
    // The blanks after the blocks left white on black in force, so
    // neither the hidden nor the shown block needs a colour.
    EXPECT_EQ(paint(painter, page, false), "<@13,31> ");
    EXPECT_EQ(paint(painter, page, false), "");
    EXPECT_EQ(paint(painter, page, true), "<@13,31>█");
    put(page, 13, 31, 0xDB, 0x8E);  // now yellow, the terminal's 11
    // VGA and the terminal swap the red and blue bits: 14 is bright + red + green, which the
    // terminal numbers 8 + 1 + 2 = 11.
    EXPECT_EQ(paint(painter, page, true), "<@13,31><f11>█");
}

// The two blanks are sent because their attributes differ from the page before, but a blank shows
// no foreground, so black and cyan cost no colour sequence and yellow stays in force.
TEST(TerminalPainter, BlanksKeepWhateverForegroundIsSet)
{
    TerminalPainter painter(test_style(ColourMode::sixteen));
    Page page = blank_page();
    paint(painter, page);
    put(page, 5, 5, 'x', 0x0E);
    put(page, 5, 6, ' ', 0x00);
    put(page, 5, 7, ' ', 0x03);
    EXPECT_EQ(paint(painter, page), "<@5,5><f11>x  ");
}

// The painter adds the origin to page cells, so page cell 0,0 lands at 2,10. place_cursor takes
// terminal positions with the origin already in them, which is why 2,11 is the place just after
// the q.
TEST(TerminalPainter, CentredPageAndCursor)
{
    TerminalPainter painter(test_style(ColourMode::sixteen));
    Page page = blank_page();
    paint(painter, page, true, 2, 10);
    put(page, 0, 0, 'q', 0x07);
    std::string out = paint(painter, page, true, 2, 10);
    EXPECT_EQ(out, "<@2,10>q");
    out.clear();
    painter.place_cursor(2, 11, out);
    EXPECT_EQ(out, "");  // already there after the q
    painter.place_cursor(6, 10, out);
    EXPECT_EQ(out, "<@6,10>");
}

// After a character in the last column a terminal may hold the cursor there or wrap it, so the
// painter treats the position as unknown and sends a full move even to the cell it has just
// written.
TEST(TerminalPainter, AfterTheRightMarginTheCursorIsPlacedAgain)
{
    TerminalPainter painter(test_style(ColourMode::sixteen));
    Page page = blank_page();
    paint(painter, page);
    put(page, 24, 79, 'z', 0x07);
    EXPECT_EQ(paint(painter, page), "<@24,79>z");
    std::string out;
    painter.place_cursor(24, 79, out);
    EXPECT_EQ(out, "<@24,79>");
}

// Parameters in the sequences count from one, so column 2 is 3G and row 4 is 5d. Relative moves
// win when shorter: from row 3 to 12, \x1b[9B takes four bytes and \x1b[13d five. For 20,60 the
// single absolute move takes eight bytes, against ten for two separate ones.
TEST(TerminalPainter, TakesTheShortestMoveTheTerminalHas)
{
    struct Case {
        int row;
        int column;
        const char* expected;
    };
    // From (3, 11), just after a cell painted at (3, 10).
    const Case cases[] = {
        {3, 11, ""},
        {3, 12, "\x1b[C"},
        {3, 15, "\x1b[4C"},
        {3, 10, "\b"},
        {3, 2, "\x1b[3G"},
        {3, 0, "\r"},
        {4, 11, "\x1b[5d"},
        {4, 0, "\x1b[5d\r"},
        {12, 11, "\x1b[9B"},
        {2, 12, "\x1b[A\x1b[C"},
        {0, 11, "\x1b[1d"},
        {0, 0, "\x1b[H"},
        {20, 60, "\x1b[21;61H"},
    };
    // A fresh painter for each row, as place_cursor changes the remembered position and the next
    // case would start from there.
    for (const auto& c : cases) {
        TerminalPainter painter(xterm_style(ColourMode::sixteen));
        Page page = blank_page();
        paint(painter, page);
        put(page, 3, 10, 'a', 0x07);
        paint(painter, page);
        std::string out;
        painter.place_cursor(c.row, c.column, out);
        EXPECT_EQ(out, c.expected) << "to " << c.row << "," << c.column;
    }
}

// One blank costs a byte where \x1b[C costs three, and two blanks cost two where \x1b[2C costs
// four, so the painter rewrites them on its way. Blanks on blue would need a colour change there
// and back, so they are skipped by a move. Yellow is sent just before the d, not before the blanks
// that lead to it.
TEST(TerminalPainter, WritesShortGapsOfUnchangedCellsInsteadOfMoving)
{
    TerminalPainter painter(xterm_style(ColourMode::sixteen));
    Page page = blank_page();
    put(page, 7, 13, 0xDB, 0x07);  // a block: three bytes, dearer than the move
    put(page, 7, 19, ' ', 0x10);   // blanks on blue
    put(page, 7, 20, ' ', 0x10);
    paint(painter, page);
    put(page, 7, 10, 'a', 0x07);
    put(page, 7, 12, 'b', 0x07);  // the blank between goes as itself
    put(page, 7, 15, 'c', 0x07);  // past the block and a blank: a move
    put(page, 7, 18, 'd', 0x0E);  // the blanks between take any foreground
    put(page, 7, 21, 'e', 0x0E);  // not the blue ones: a move
    EXPECT_EQ(paint(painter, page), "\x1b[8;11Ha b\x1b[2Cc  \x1b[93md\x1b[2Ce");
}

// The page covers columns 2 to 81 and rows 1 to 25. Rows 0 and 26 are blanked across, and each
// page row gets two blanks at column 0 and two at 2 + 80 = 82. The plain reset leaves the
// terminal's own background in force for the blanks.
TEST(TerminalPainter, TheSurroundIsBlackWhileTheShowRunsAndTheTerminalsOwnAfter)
{
    // An 84x27 terminal, the page at row 1, column 2.
    const struct {
        bool black;
        bool last_cell_scrolls;
        const char* colours;
        int last_row_blanks;
    } cases[] = {
        {true, false, "<reset><f7><b0>", 84},
        {true, true, "<reset><f7><b0>", 83},
        {false, false, "<reset>", 84},
    };
    for (const auto& c : cases) {
        TerminalPainter painter(test_style(ColourMode::sixteen));
        std::string out;
        painter.paint_surround(1, 2, 27, 84, c.black, c.last_cell_scrolls, out);
        std::string expected = std::string(c.colours) + "<@0,0>" + std::string(84, ' ');
        for (int row = 1; row <= 25; ++row) {
            expected += "<@" + std::to_string(row) + ",0>  <@" + std::to_string(row) + ",82>  ";
        }
        // Where writing the last cell would scroll the screen, that one cell is left out: 83
        // blanks instead of 84.
        expected += "<@26,0>" + std::string(static_cast<std::size_t>(c.last_row_blanks), ' ');
        EXPECT_EQ(out, expected) << c.black << c.last_cell_scrolls;
    }
}

// Colour and bold changes for one cell share a single sequence: 0x1C becomes 91 and 44 in one.
// Going from 0x1F to 0x17 must end bold, so the reset joins as a leading 0 and both colours follow
// it.
TEST(TerminalPainter, JoinsItsColourSequences)
{
    TerminalPainter sixteen(xterm_style(ColourMode::sixteen));
    Page page = blank_page();
    paint(sixteen, page);
    put(page, 0, 0, 'x', 0x1C);
    EXPECT_EQ(paint(sixteen, page), "\x1b[H\x1b[91;44mx");

    TerminalPainter eight(xterm_style(ColourMode::eight_with_bold));
    page = blank_page();
    paint(eight, page);
    put(page, 0, 0, 'a', 0x1F);
    put(page, 0, 1, 'b', 0x17);
    EXPECT_EQ(paint(eight, page), "\x1b[H\x1b[1;37;44ma\x1b[0;37;44mb");
}

// After forget the painter assumes nothing about the screen, colours or cursor, so the second
// output has to match the first byte for byte.
TEST(TerminalPainter, ForgetSendsEverythingAgain)
{
    TerminalPainter painter(test_style(ColourMode::sixteen));
    const Page page = blank_page();
    const std::string first = paint(painter, page);
    painter.forget();
    EXPECT_EQ(paint(painter, page), first);
}

// On a BBS line a raw control byte would act on the terminal instead of drawing a glyph, so codes
// below 0x20 and 0x7F must be replaced. All other codes must pass through unchanged.
TEST(BbsPainter, SendsCp437BytesAndPrintableLookAlikesForTheControlRange)
{
    for (int character = 0; character < 256; ++character) {
        const std::uint8_t sent = ansi_bbs_byte(static_cast<std::uint8_t>(character));
        const bool control_range = character < 0x20 || character == 0x7F;
        EXPECT_TRUE(sent >= 0x20 && sent != 0x7F) << character;
        EXPECT_TRUE(control_range || sent == character) << character;
    }
    TerminalPainter painter(ansi_bbs_style(CharacterEncoding::cp437));
    Page page = blank_page();
    paint(painter, page);
    // The 256 characters fill rows 0 to 2 and end in row 3 at column 15, since 255 = 3 * 80 + 15.
    for (int character = 0; character < 256; ++character) {
        put(page, character / 80, character % 80, static_cast<std::uint8_t>(character), 0x07);
    }
    // Only escape, and only to start a sequence.
    const std::string out = paint(painter, page);
    // An escape as the last byte also fails: substr at the end of the string gives an empty
    // string, not a bracket.
    for (std::size_t at = 0; at < out.size(); ++at) {
        const auto byte = static_cast<std::uint8_t>(out[at]);
        EXPECT_TRUE((byte >= 0x20 && byte != 0x7F) || (byte == 0x1B && out.substr(at + 1, 1) == "["))
            << "byte " << int{byte} << " at " << at;
    }
}

// Blink is sent as parameter 5 beside bold, so a change of phase alters nothing in the output.
// Going from blinking white to steady white takes 0;1;37;40: the reset ends blink and also bold
// and the colours, which are all named again.
TEST(BbsPainter, TheTerminalBlinksAndOnlyAResetEndsBlinkOrBold)
{
    TerminalPainter painter(ansi_bbs_style(CharacterEncoding::cp437));
    Page page = blank_page();
    paint(painter, page);
    put(page, 13, 31, 0xDB, 0x8F);  // blinking white block
    put(page, 13, 32, 0xDB, 0x8F);
    put(page, 13, 33, 0xDB, 0x0F);  // steady white
    put(page, 13, 34, 'x', 0x07);
    EXPECT_EQ(paint(painter, page, false), "\x1b[14;32H\x1b[1;5;37m\xdb\xdb\x1b[0;1;37;40m\xdb\x1b[0;37;40mx");
    // Either phase of the show's blink: nothing to send, the terminal blinks.
    EXPECT_EQ(paint(painter, page, true), "");
    EXPECT_EQ(paint(painter, page, false), "");
    // A blank keeps its blink as its background does: a terminal that does
    // not blink (PuTTY by default) shows the blink as a bright background.
    put(page, 14, 31, 0xDB, 0x8F);
    put(page, 14, 32, ' ', 0x8E);
    put(page, 14, 33, ' ', 0x0F);
    // The blank with 0x8E keeps blink and needs no yellow. The one with 0x0F ends blink, so it
    // pays for a full reset although nothing but a black background shows.
    EXPECT_EQ(paint(painter, page), "\x1b[15;32H\x1b[1;5;37m\xdb \x1b[0;1;37;40m ");
}

// The first paint leaves the cursor at 24,79, which is why 21A, 24 - 3, is enough to reach the
// cell for the a. After that character the column is uncertain, so the b gets an absolute move.
TEST(BbsPainter, AfterTheLastColumnMovesAreAbsoluteAndTheBottomRightCellIsPushedIntoPlace)
{
    TerminalPainter painter(ansi_bbs_style(CharacterEncoding::cp437));
    Page page = blank_page();
    paint(painter, page);
    put(page, 3, 79, 'a', 0x07);
    put(page, 4, 0, 'b', 0x07);  // terminals differ on where the cursor is after 'a'
    EXPECT_EQ(paint(painter, page), "\x1b[21Aa\x1b[5;1Hb");
    // Writing the corner would scroll a terminal that wraps at once: it is
    // written beside it, and its neighbour inserted before it.
    put(page, 24, 79, 'z', 0x47);
    // The z is written in column 78, the cursor steps back, an inserted blank pushes the z to
    // column 79, and the neighbour is then written in column 78. The cursor ends on column 79
    // without the corner having been written directly.
    EXPECT_EQ(paint(painter, page), "\x1b[25;79H\x1b[41mz\x1b[D\x1b[@\x1b[40m ");
    EXPECT_EQ(paint(painter, page), "");
    put(page, 24, 78, 'y', 0x07);
    // A change to the neighbour alone sends the pair again, corner first, because the insertion
    // would otherwise push the old neighbour into the corner.
    EXPECT_EQ(paint(painter, page), "\x1b[D\x1b[41mz\x1b[D\x1b[@\x1b[40my");
    std::string out;
    painter.place_cursor(24, 79, out);
    EXPECT_EQ(out, "");
    // No column or row addressing, which ANSI.SYS lacks.
    painter.place_cursor(24, 5, out);
    painter.place_cursor(2, 5, out);
    // From 24,79 this is 79 - 5 = 74 to the left, then 24 - 2 = 22 up.
    EXPECT_EQ(out, "\x1b[74D\x1b[22A");
}

// Codes in the control range have glyphs too: 0x0D is drawn as a note and does not return the
// cursor. Yellow is still bold plus 33, as with CP437.
TEST(BbsPainter, Utf8OutputUsesTheGlyphTable)
{
    TerminalPainter painter(ansi_bbs_style(CharacterEncoding::utf8));
    Page page = blank_page();
    paint(painter, page);
    put(page, 0, 0, 0x84, 0x0E);
    put(page, 0, 1, 0x0D, 0x0E);
    EXPECT_EQ(paint(painter, page), "\x1b[H\x1b[1;33mä♪");
}

}  // namespace
}  // namespace laama
