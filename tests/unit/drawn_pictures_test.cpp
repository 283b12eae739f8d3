// What the pictures show where the show writes over them: the question
// frame's boxes, the title face, the title lettering's panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>

#include "picture_cells.h"
#include "screens/pictures.h"
#include "text/cp437.h"

namespace laama {
namespace {

using testing::HeadlessConsole;
using testing::blank_on_black;
using testing::cell_attribute;
using testing::cell_character;
using testing::describe_cell;
using testing::draw;

// Reads a drawn picture back from the console's cells. Columns and rows count from 1, and both
// ends of a range are included.
class DrawnPicture : public ::testing::Test {
protected:
    // Columns first to last of a row as UTF-8 text.
    static std::string text(int row, int first, int last)
    {
        std::string bytes;
        for (int column = first; column <= last; ++column) {
            bytes += static_cast<char>(cell_character(column, row));
        }
        return cp437_to_utf8(bytes);
    }
    // Every cell of columns first to last has this attribute.
    static void expect_attribute(int row, int first, int last, std::uint8_t attribute)
    {
        for (int column = first; column <= last; ++column) {
            EXPECT_EQ(cell_attribute(column, row), attribute) << describe_cell(column, row);
        }
    }

    // A member of the base class, so it exists before the constructors of the derived fixtures
    // draw their picture on it.
    HeadlessConsole headless;
};

class QuestionFrame : public DrawnPicture {
protected:
    // Drawing in the constructor gives each test a freshly drawn picture, so the tests don't
    // depend on their order.
    QuestionFrame() { draw(question_frame_image); }
};

// The selector writes into these cells, so a shift of one column in the picture would put its
// digits beside the box. The two boxes have the same shape, three rows apart, with the lid on the
// row above each.
TEST_F(QuestionFrame, AnswerBoxesAndLabelsStandWhereTheSelectorWrites)
{
    for (const int box_row : {14, 17}) {
        EXPECT_EQ(text(box_row - 1, 31, 35), " ___ ") << "lid above row " << box_row;
        expect_attribute(box_row - 1, 32, 34, 0x0F);
        EXPECT_EQ(text(box_row, 31, 35), "▐___▌") << "box on row " << box_row;
        expect_attribute(box_row, 31, 35, 0x0F);
    }
    // The text is read one blank wider on the right than the label, which pins where it ends:
    // "100." stands in columns 38 to 41, and column 42 is empty.
    EXPECT_EQ(text(14, 36, 42), "  100. ");
    expect_attribute(14, 38, 41, 0x0F);
    EXPECT_EQ(text(17, 36, 41), "  31. ");
    expect_attribute(17, 38, 40, 0x0F);
}

// Goes through the inside of the box cell by cell. Only the lids, the answer boxes and their
// labels may hold characters, which leaves row 11 blank over its whole width.
TEST_F(QuestionFrame, InteriorIsBlackWithRow11ClearForTheQuestions)
{
    for (int row = 9; row <= 17; ++row) {
        for (int column = 6; column <= 73; ++column) {
            // The mask keeps the background and the blink bit, so the foreground colour is free
            // but a blinking cell fails.
            EXPECT_EQ(cell_attribute(column, row) & 0xF0, 0) << describe_cell(column, row);
            // Rows 13 and 16 are the lids, 14 and 17 the boxes. Columns 31 to 41 take in both a
            // box and the label to its right.
            const bool in_box = (column >= 31 && column <= 41) && (row == 13 || row == 14 || row == 16 || row == 17);
            if (!in_box) {
                EXPECT_EQ(cell_character(column, row), 0x20) << describe_cell(column, row);
            }
        }
    }
}

TEST_F(QuestionFrame, BoxStandsInARoundedFieldOfRedShade)
{
    // Columns of the field on each row, the box's rows aside.
    const auto field_span = [](int row) {
        // The corners are rounded by leaving out 3, 2 and 1 cells at each end of the three
        // outermost rows. Row 1 runs from column 4 to 77, row 2 from 3 to 78, row 3 from 2 to 79,
        // and rows 4 to 22 over all 80.
        const int inset = row == 1 || row == 25 ? 3 : row == 2 || row == 24 ? 2 : row == 3 || row == 23 ? 1 : 0;
        return std::pair{1 + inset, 80 - inset};
    };
    for (int row = 1; row <= 25; ++row) {
        const auto [first, last] = field_span(row);
        for (int column = 1; column <= 80; ++column) {
            // The box covers rows 8 to 18 and columns 5 to 74. Its cells are skipped here and
            // checked after the loop, edge by edge.
            const bool in_box = row >= 8 && row <= 18 && column >= 5 && column <= 74;
            if (in_box) {
                continue;
            }
            // Inside the field each cell is the light shade character in red on black; outside it,
            // in the corners, the cells have to be blank.
            if (column >= first && column <= last) {
                EXPECT_EQ(cell_character(column, row), 0xB0) << describe_cell(column, row);
                EXPECT_EQ(cell_attribute(column, row), 0x04) << describe_cell(column, row);
            } else {
                EXPECT_TRUE(blank_on_black(column, row)) << describe_cell(column, row);
            }
        }
    }
    // The top edge is a bar with a red background. The mask drops the foreground and the blink
    // bit, as they don't matter on an empty cell; cells with a character must be exactly black on
    // red.
    for (int column = 5; column <= 74; ++column) {
        EXPECT_EQ(cell_attribute(column, 8) & 0x70, 0x40) << describe_cell(column, 8);
        const bool title = column >= 27 && column <= 47;
        if (cell_character(column, 8) != 0x20) {
            EXPECT_TRUE(title) << describe_cell(column, 8);
            EXPECT_EQ(cell_attribute(column, 8), 0x40) << describe_cell(column, 8);
        }
    }
    // Together with the check in the loop this fixes the title's extent: nothing is drawn outside
    // columns 27 to 47, and both end columns are in use.
    EXPECT_NE(cell_character(27, 8), 0x20);
    EXPECT_NE(cell_character(47, 8), 0x20);
    for (int row = 9; row <= 18; ++row) {
        // The sides are half blocks, left half at column 5 and right half at column 74. The red
        // lies on the outer side and the black half joins the interior.
        EXPECT_EQ(cell_character(5, row), 0xDD) << describe_cell(5, row);
        EXPECT_EQ(cell_attribute(5, row), 0x04) << describe_cell(5, row);
        EXPECT_EQ(cell_character(74, row), 0xDE) << describe_cell(74, row);
        EXPECT_EQ(cell_attribute(74, row), 0x04) << describe_cell(74, row);
    }
    // The bottom edge is one unbroken line of underscores between the two sides, 73 - 6 + 1 = 68
    // cells.
    EXPECT_EQ(text(18, 6, 73), std::string(68, '_'));
    expect_attribute(18, 6, 73, 0x04);
}

class TitleFace : public DrawnPicture {
protected:
    TitleFace() { draw(title_face_image); }
};

// Makes one pass over the screen that sorts the cells into sky points, blanks and face, and
// measures the face from what is left.
TEST_F(TitleFace, FaceFillsItsAreaUnderASkyOfSixteenPoints)
{
    int points = 0;
    int shading = 0;
    int yellow_on_red = 0;
    // The start values lie just off the screen on the far side, so the first face cell replaces
    // all four. With no face cell they would stay and fail the checks below.
    int top = 26, bottom = 0, left = 81, right = 0;
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            // Points are taken out first and don't count towards the face's area; a single one
            // near a corner would otherwise stretch it.
            if (cell_character(column, row) == 0xFA) {
                ++points;
                EXPECT_EQ(cell_attribute(column, row), 0x0F) << describe_cell(column, row);
            } else if (!blank_on_black(column, row)) {
                const std::uint8_t character = cell_character(column, row);
                // The three shade characters and the full block. Other characters of the face
                // count for its area but not for its colouring.
                if ((character >= 0xB0 && character <= 0xB2) || character == 0xDB) {
                    ++shading;
                    yellow_on_red += cell_attribute(column, row) == 0x4E;
                }
                top = std::min(top, row);
                bottom = std::max(bottom, row);
                left = std::min(left, column);
                right = std::max(right, column);
            }
        }
    }
    EXPECT_EQ(points, 16);
    EXPECT_EQ(top, 2);
    EXPECT_EQ(bottom, 23);
    EXPECT_EQ(left, 11);
    EXPECT_EQ(right, 64);
    // Doubling avoids a division and asks for more than half: 51 of 100 passes, 50 doesn't. A face
    // without any shading fails too, as 0 is not greater than 0.
    EXPECT_GT(2 * yellow_on_red, shading) << "the face's shading is mostly yellow on red";
}

class TitleLettering : public DrawnPicture {
protected:
    TitleLettering() { draw(title_lettering_image); }
};

// The panel spans columns 29 to 74 and rows 1 to 17, and the greeting stands on row 3.
TEST_F(TitleLettering, PanelHoldsTheGreetingInBlackOnLightGrey)
{
    for (int row = 1; row <= 17; ++row) {
        for (int column = 29; column <= 74; ++column) {
            // Only empty cells are checked here, and only for their background. What is drawn on
            // the panel may have colours of its own.
            if (cell_character(column, row) == 0x20) {
                EXPECT_EQ(cell_attribute(column, row) & 0x70, 0x70) << describe_cell(column, row);
            }
        }
    }
    expect_attribute(3, 33, 67, 0x70);
    // The greeting has to begin in column 33 and end in column 67. The blanks checked next fill
    // the rest of the row up to the border, three cells on the left and six on the right.
    EXPECT_NE(cell_character(33, 3), 0x20);
    EXPECT_NE(cell_character(67, 3), 0x20);
    EXPECT_EQ(text(3, 30, 32), "   ");
    EXPECT_EQ(text(3, 68, 73), "      ");
}

// Corners, dashes on every other cell of the top and bottom edges and on
// every other row of the sides; nothing drawn over any of them.
TEST_F(TitleLettering, PanelBorderIsWholeAndDashed)
{
    const std::uint8_t border = 0x78;  // dark grey on light grey
    auto expect_border_cell = [&](int column, int row, std::uint8_t character) {
        EXPECT_EQ(cell_character(column, row), character) << describe_cell(column, row);
        // Holds for the gaps as well, so the grey of the panel has to run through between the
        // dashes. The exact border colour is asked only of cells with a character, since a
        // foreground can't be seen on a blank.
        EXPECT_EQ(cell_attribute(column, row) & 0x70, 0x70) << describe_cell(column, row);
        if (character != 0x20) {
            EXPECT_EQ(cell_attribute(column, row), border) << describe_cell(column, row);
        }
    };
    expect_border_cell(29, 1, 0xDA);
    expect_border_cell(74, 1, 0xBF);
    expect_border_cell(29, 17, 0xC0);
    expect_border_cell(74, 17, 0xD9);
    for (int column = 30; column <= 73; ++column) {
        // Even columns have the dash: 30 is drawn right beside the left corner, while 73 is a gap
        // before the right one.
        const std::uint8_t dash = column % 2 == 0 ? 0xC4 : 0x20;
        expect_border_cell(column, 1, dash);
        expect_border_cell(column, 17, dash);
    }
    for (int row = 2; row <= 16; ++row) {
        // The sides follow the same rule by row. Rows 2 and 16 are both drawn, so each corner has
        // a dash directly above or below it.
        const std::uint8_t dash = row % 2 == 0 ? 0xB3 : 0x20;
        expect_border_cell(29, row, dash);
        expect_border_cell(74, row, dash);
    }
}

TEST_F(TitleLettering, FloorCaptionAndTagLines)
{
    // The floor takes up three full rows, with no blank cell from edge to edge.
    for (int row = 19; row <= 21; ++row) {
        for (int column = 1; column <= 80; ++column) {
            EXPECT_FALSE(blank_on_black(column, row)) << describe_cell(column, row);
        }
    }
    // Rows 23 and 25 are blank outside their texts. With the end cells checked below, this fixes
    // the caption to columns 13 to 69 and the tag to columns 38 to 44.
    for (int column = 1; column <= 80; ++column) {
        if (column < 13 || column > 69) {
            EXPECT_TRUE(blank_on_black(column, 23)) << describe_cell(column, 23);
        }
        if (column < 38 || column > 44) {
            EXPECT_TRUE(blank_on_black(column, 25)) << describe_cell(column, 25);
        }
    }
    EXPECT_NE(cell_character(13, 23), 0x20);
    EXPECT_NE(cell_character(69, 23), 0x20);
    const std::string caption = text(23, 13, 69);
    EXPECT_NE(caption.find("LAAMA 2"), std::string::npos) << caption;
    // Zero is neither of the two colours allowed, so the first letter passes the comparison
    // whichever one it has.
    std::uint8_t previous = 0;
    for (int column = 13; column <= 69; ++column) {
        const char character = static_cast<char>(cell_character(column, 23));
        // Letters and digits have to alternate between light cyan and cyan. Blanks and punctuation
        // are passed over without touching previous, so the alternation carries on across the gaps
        // between words.
        if (std::isalnum(static_cast<unsigned char>(character))) {
            const std::uint8_t attribute = cell_attribute(column, 23);
            EXPECT_TRUE(attribute == 0x0B || attribute == 0x03) << describe_cell(column, 23);
            EXPECT_NE(attribute, previous) << describe_cell(column, 23);
            previous = attribute;
        }
    }
    EXPECT_NE(cell_character(38, 25), 0x20);
    EXPECT_NE(cell_character(44, 25), 0x20);
    EXPECT_NE(text(25, 38, 44).find("95"), std::string::npos);
}

// Measures the figure in the part of the screen left of the panel and above the floor, by the same
// method as the face.
TEST_F(TitleLettering, KidFitsFifteenColumnsAboveTheFloor)
{
    int top = 26, bottom = 0, left = 81, right = 0;
    for (int row = 1; row <= 18; ++row) {
        for (int column = 1; column <= 24; ++column) {
            if (!blank_on_black(column, row)) {
                top = std::min(top, row);
                bottom = std::max(bottom, row);
                left = std::min(left, column);
                right = std::max(right, column);
            }
        }
    }
    // The feet are on row 18, directly above the floor's first row at 19. Rows 1 and 2 and the
    // columns before 8 stay empty.
    EXPECT_GE(top, 3);
    EXPECT_EQ(bottom, 18);
    EXPECT_GE(left, 8);
    // Both end columns count, hence the + 1: a figure from column 8 to 22 is 15 wide.
    EXPECT_LE(right - left + 1, 15) << "the kid fits 15 columns";
}

}  // namespace
}  // namespace laama
