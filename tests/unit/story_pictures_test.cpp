// The places of the story pictures and the chat frame that the shows write
// over or rely on, checked on the decoded images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "console/console_state.h"
#include "headless_console.h"
#include "screens/pictures.h"

namespace laama {
namespace {

// Neither a character nor an attribute of any picture, so a cell that still
// holds it in both bytes was not written by the image.
constexpr std::uint8_t marker = 0xEE;

// std::string(n, c) repeats a single byte, while a block glyph such as "▀" takes three in UTF-8,
// so 76 of them are joined piece by piece into 228 bytes.
std::string repeated(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// The background takes the high four bits and the foreground the low four: attribute_of(3, 7) is
// 0x73. A background above 7 would set the top bit too, which blank_on_black() leaves out of its
// test.
constexpr std::uint8_t attribute_of(int foreground, int background)
{
    return static_cast<std::uint8_t>(background << 4 | foreground);
}

class StoryPictures : public ::testing::Test {
protected:
    // Decodes the image into a page that holds only the marker.
    void draw(const ScreenImage& image)
    {
        // The fill has to come first: it wipes the picture of an earlier draw() in the same test,
        // whose cells would otherwise count as written by this image.
        console().page.fill(marker);
        uncrunch(image.bytes, screen_base, image.length);
    }
    static std::uint8_t character(int column, int row) { return testing::HeadlessConsole::character(column, row); }
    static std::uint8_t attribute(int column, int row) { return testing::HeadlessConsole::attribute(column, row); }
    static bool written(int column, int row)
    {
        return character(column, row) != marker || attribute(column, row) != marker;
    }
    static bool blank_on_black(int column, int row)
    {
        // A blank shows nothing of its foreground, so only the three background bits are compared:
        // 0x07 and 0x0F both pass, 0x70 does not.
        return character(column, row) == 0x20 && (attribute(column, row) & 0x70) == 0;
    }
    // Character and attribute bytes of part of a row, every blank on black
    // the same whether written or not.
    static std::string cells(int first_column, int row, int columns)
    {
        std::string out;
        for (int column = first_column; column < first_column + columns; ++column) {
            const bool blank = !written(column, row) || blank_on_black(column, row);
            // Each column adds two bytes, so column i of the part starts at 2 * i. Blanks on black
            // get attribute 0, which makes two of them equal whatever foreground the image gave
            // them.
            out += blank ? ' ' : static_cast<char>(character(column, row));
            out += static_cast<char>(blank ? 0 : attribute(column, row));
        }
        return out;
    }
    // Columns c1-c2 of a row, with the marker shown as "?".
    static std::string text(int row, int c1 = 1, int c2 = 80)
    {
        std::string bytes;
        for (int column = c1; column <= c2; ++column) {
            bytes += written(column, row) ? static_cast<char>(character(column, row)) : '?';
        }
        return cp437_to_utf8(bytes);
    }

    testing::HeadlessConsole headless;
};

TEST_F(StoryPictures, ChatFrameLeavesBothPanesUnwritten)
{
    draw(chat_frame_image);
    for (int row = 3; row <= 23; ++row) {
        if (row != 13) {
            EXPECT_EQ(text(row), std::string(80, '?')) << "row " << row;
        }
    }
}

TEST_F(StoryPictures, ChatFrameBarsHaveCyanCapsAndTheirTextOnLightGrey)
{
    draw(chat_frame_image);
    struct Bar {
        int row, text_first, text_last;
    };
    for (const Bar bar : {Bar{1, 12, 62}, Bar{25, 16, 62}}) {
        SCOPED_TRACE("row " + std::to_string(bar.row));
        EXPECT_EQ(text(bar.row, 2, 5), "█▓▒░");
        EXPECT_EQ(text(bar.row, 76, 79), "░▒▓█");
        for (int column = 2; column <= 79; ++column) {
            SCOPED_TRACE("column " + std::to_string(column));
            const bool cap = column <= 5 || column >= 76;
            const bool in_text = column >= bar.text_first && column <= bar.text_last;
            // The shift keeps the top bit, so a light grey background with that bit set would give
            // 15 and fail.
            EXPECT_EQ(attribute(column, bar.row) >> 4, 7);
            if (cap) {
                EXPECT_EQ(attribute(column, bar.row), attribute_of(3, 7));
            } else if (in_text) {
                if (character(column, bar.row) != 0x20) {
                    EXPECT_EQ(attribute(column, bar.row), attribute_of(0, 7));
                }
            } else {
                EXPECT_EQ(character(column, bar.row), 0x20);
            }
        }
        // With blanks required outside the span, these two checks pin it exactly: text that grew
        // or shrank by a column at either end fails.
        EXPECT_NE(character(bar.text_first, bar.row), 0x20);
        EXPECT_NE(character(bar.text_last, bar.row), 0x20);
    }
}

TEST_F(StoryPictures, ChatFrameBordersAreCyanHalfBlocks)
{
    draw(chat_frame_image);
    EXPECT_EQ(text(2), "▄█" + repeated("▀", 76) + "█▄");
    EXPECT_EQ(text(24), "▀█" + repeated("▄", 76) + "█▀");
    for (const int row : {2, 24}) {
        for (int column = 1; column <= 80; ++column) {
            EXPECT_EQ(attribute(column, row), attribute_of(3, 0)) << "column " << column << ", row " << row;
        }
    }
}

TEST_F(StoryPictures, ChatFrameDividerCarriesTheTwoNameLabels)
{
    draw(chat_frame_image);
    // A label fills ten columns from first: triangle, blank, six letters, blank, triangle. The
    // left one thus covers columns 11-20 and the right one 56-65.
    struct Label {
        int first;
        std::uint8_t triangle;
        int name_colour;
    };
    const Label labels[] = {{11, 0x1E, 13}, {56, 0x1F, 12}};
    for (int column = 1; column <= 80; ++column) {
        SCOPED_TRACE("column " + std::to_string(column));
        const Label* label = nullptr;
        for (const Label& candidate : labels) {
            if (column >= candidate.first && column <= candidate.first + 9) {
                label = &candidate;
            }
        }
        const std::uint8_t c = character(column, 13);
        const std::uint8_t a = attribute(column, 13);
        if (!label) {
            // Columns 1 and 80 are the ends of the line, and 38 is the middle of the stretch 21-55
            // between the labels.
            const bool dot = column == 1 || column == 38 || column == 80;
            EXPECT_EQ(c, dot ? 0xFA : 0xC4);
            EXPECT_EQ(a & 0x0F, 11);
            EXPECT_EQ(a >> 4, 0);
            continue;
        }
        const int at = column - label->first;
        if (at == 0 || at == 9) {
            EXPECT_EQ(c, label->triangle);
            EXPECT_EQ(a, attribute_of(15, 0));
        } else if (at == 1 || at == 8) {
            EXPECT_TRUE(blank_on_black(column, 13));
        } else {
            EXPECT_TRUE(std::isupper(c)) << "a six-letter name, got " << int{c};
            EXPECT_EQ(a, attribute_of(label->name_colour, 0));
        }
    }
}

TEST_F(StoryPictures, InstallerMonitorScreenIsBlankOnBlackInsideItsEdge)
{
    draw(installer_image);
    // The half blocks 0xDC, 0xDF, 0xDE and 0xDD turn their foreground half, colour 11, towards the
    // screen inside and leave the background, colour 3, on the outer side. What they enclose is 48
    // columns by 11 rows.
    const std::uint8_t edge = attribute_of(11, 3);
    for (int column = 12; column <= 61; ++column) {
        SCOPED_TRACE("column " + std::to_string(column));
        EXPECT_EQ(character(column, 3), 0xDC);
        EXPECT_EQ(attribute(column, 3), edge);
        EXPECT_EQ(character(column, 15), 0xDF);
        EXPECT_EQ(attribute(column, 15), edge);
    }
    for (int row = 4; row <= 14; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(character(12, row), 0xDE);
        EXPECT_EQ(attribute(12, row), edge);
        EXPECT_EQ(character(61, row), 0xDD);
        EXPECT_EQ(attribute(61, row), edge);
        for (int column = 13; column <= 60; ++column) {
            EXPECT_TRUE(blank_on_black(column, row)) << "column " << column;
        }
    }
}

TEST_F(StoryPictures, InstallerBezelIsLightBlueShadeOnBlue)
{
    draw(installer_image);
    for (int row = 2; row <= 15; ++row) {
        for (int column = 10; column <= 63; ++column) {
            // Rows from 3 down between columns 12 and 61 belong to the screen and its edge. What
            // is left to check is the whole stretch of row 2 and the columns 10-11 and 62-63
            // beside the screen.
            const bool inside = row >= 3 && column >= 12 && column <= 61;
            if (inside) {
                continue;
            }
            const std::uint8_t c = character(column, row);
            EXPECT_TRUE(c >= 0xB0 && c <= 0xB2) << "column " << column << ", row " << row;
            EXPECT_EQ(attribute(column, row), attribute_of(9, 1)) << "column " << column << ", row " << row;
        }
    }
}

TEST_F(StoryPictures, InstallerBottomRowHoldsOnlyTwoObjectEndsInColumns1To52)
{
    draw(installer_image);
    for (int column = 1; column <= 80; ++column) {
        SCOPED_TRACE("column " + std::to_string(column));
        const bool object = (column >= 21 && column <= 26) || (column >= 46 && column <= 52);
        // Columns 53-80 must keep the marker, so a blank drawn there fails too, though it would
        // look the same on a black screen.
        EXPECT_EQ(written(column, 25), column <= 52);
        if (column <= 52) {
            EXPECT_EQ(blank_on_black(column, 25), !object);
        }
    }
}

// Seen from behind at the desk, the tall friend (columns 40-57) sits taller
// than the kid (columns 16-31): his magenta shirt begins a row higher.
TEST_F(StoryPictures, InstallerTallFriendSitsTallerThanTheKid)
{
    draw(installer_image);
    // Searches down from row 16, just below the monitor's edge at row 15, and returns the first
    // row with a magenta cell between the two columns, or 0 when there is none.
    auto first_shirt_row = [&](int first_column, int last_column) {
        for (int row = 16; row <= 25; ++row) {
            for (int column = first_column; column <= last_column; ++column) {
                const std::uint8_t a = attribute(column, row);
                // Colour 5 shows either as the foreground of a character that is not blank or as
                // the background, read from three bits so that the top bit does not matter: 0x50
                // and 0xD0 both count.
                const bool magenta_half = (a & 0x0F) == 5 && character(column, row) != 0x20;
                if (written(column, row) && (magenta_half || (a >> 4 & 7) == 5)) {
                    return row;
                }
            }
        }
        return 0;
    };
    const int kid = first_shirt_row(16, 31);
    const int tall = first_shirt_row(40, 57);
    // A 0 for the tall friend would pass the comparison below as a higher row, so both shirts must
    // be found first.
    ASSERT_GT(kid, 0);
    ASSERT_GT(tall, 0);
    EXPECT_LT(tall, kid);
}

TEST_F(StoryPictures, StoryOpeningLeavesCaptionAndSpeechRowsUnwritten)
{
    draw(story_opening_image);
    EXPECT_EQ(text(1), std::string(80, '?'));
    EXPECT_EQ(text(25), std::string(80, '?'));
}

// Starts inside out, beyond the edges of the 80 by 25 screen, so the first cell found sets all
// four sides. With no cell at all it stays at rows 26-0 and columns 81-0, which fails the
// comparison.
struct Extent {
    int top = 26, bottom = 0, left = 81, right = 0;
    bool operator==(const Extent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Extent& e)
{
    return out << "rows " << e.top << "-" << e.bottom << ", columns " << e.left << "-" << e.right;
}

// The corridor wall behind the figures: the two dark grey shades on black,
// which no figure uses.
bool wall_cell(std::uint8_t character, std::uint8_t attribute)
{
    return (character == 0xB0 || character == 0xB1) && attribute == 0x08;
}

// Above the floor: the kid in columns 15-29, the tall figure in 35-54, each
// reaching both of its columns; around them only the wall.
TEST_F(StoryPictures, StoryOpeningFiguresSpanExactlyTheirColumnsOnAFullWidthFloor)
{
    draw(story_opening_image);
    Extent kid, tall;
    for (int row = 1; row <= 22; ++row) {
        for (int column = 1; column <= 80; ++column) {
            if (!written(column, row) || blank_on_black(column, row) ||
                wall_cell(character(column, row), attribute(column, row))) {
                continue;
            }
            // The split at 32 lies in the gap between the figures, columns 30-34, so a stray cell
            // there widens one of them and fails: one at column 31 would make the kid end at 31
            // instead of 29.
            Extent& figure = column <= 32 ? kid : tall;
            figure.top = std::min(figure.top, row);
            figure.bottom = std::max(figure.bottom, row);
            figure.left = std::min(figure.left, column);
            figure.right = std::max(figure.right, column);
        }
    }
    EXPECT_EQ(kid, (Extent{7, 22, 15, 29}));
    EXPECT_EQ(tall, (Extent{2, 22, 35, 54}));
    for (const int row : {23, 24}) {
        for (int column = 1; column <= 80; ++column) {
            EXPECT_TRUE(written(column, row) && !blank_on_black(column, row))
                << "column " << column << ", row " << row;
        }
    }
}

// The kid stands at rows 7-22, columns 15-29 of the opening, and at rows 3-18,
// columns 10-24 of the title: the two must stay the same drawing, the wall
// showing where the title has black around him.
TEST_F(StoryPictures, StoryOpeningKidIsTheKidOfTheTitle)
{
    std::vector<std::string> title_kid;
    draw(title_lettering_image);
    for (int row = 3; row <= 18; ++row) {
        // The rows have to be copied now, as the next draw() overwrites the page.
        title_kid.push_back(cells(10, row, 15));
    }
    draw(story_opening_image);
    for (int row = 7; row <= 22; ++row) {
        // Opening row 7 pairs with title row 3, kept at index 0, and row 22 with title row 18 at
        // index 15.
        const std::string& want = title_kid[static_cast<std::size_t>(row - 7)];
        const std::string got = cells(15, row, 15);
        for (int i = 0; i < 15; ++i) {
            const std::size_t at = 2 * static_cast<std::size_t>(i);
            const auto c = static_cast<std::uint8_t>(got[at]);
            const auto a = static_cast<std::uint8_t>(got[at + 1]);
            // Wall is let through only where the title is blank; in other places the character and
            // the attribute must both agree.
            if (want[at] == ' ' && wall_cell(c, a)) {
                continue;
            }
            EXPECT_EQ(got.substr(at, 2), want.substr(at, 2)) << "row " << row << ", column " << 15 + i;
        }
    }
}

}  // namespace
}  // namespace laama
