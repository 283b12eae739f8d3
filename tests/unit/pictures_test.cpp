/*
 * Checks the packed screen pictures, their encoder and their decoder. Every picture is decoded by
 * uncrunch onto the page of a headless console and compared with its drawing in the art directory,
 * and its codes are walked for the rules the decoder depends on. Small hand-made cases then pin
 * down encode_picture and uncrunch byte by byte, and the last tests check where things stand in
 * three of the pictures. A HeadlessConsole has to exist before anything is drawn or read. Screen
 * columns and rows count from 1, the cells of a drawing from 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "art_format.h"
#include "console/console.h"
#include "console/console_state.h"
#include "console/screen_page.h"
#include "headless_console.h"
#include "screens/pictures.h"

namespace laama {
namespace {

using testing::HeadlessConsole;

struct NamedImage {
    // Also the name of the drawing, without its extension, that drawing_of loads.
    const char* name;
    const ScreenImage& image;
};

const NamedImage all_images[] = {
    {"title_face", title_face_image},
    {"title_lettering", title_lettering_image},
    {"question_frame", question_frame_image},
    {"story_opening", story_opening_image},
    {"installer", installer_image},
    {"chat_frame", chat_frame_image},
};

ArtDrawing drawing_of(const std::string& name)
{
    // The path starts at the source directory given by the build, so the tests do not depend on
    // where they are run.
    return load_art(std::filesystem::path(LAAMA_SOURCE_DIR) / "art" / (name + ".art"));
}

std::uint8_t cell_character(int column, int row) { return HeadlessConsole::character(column, row); }
std::uint8_t cell_attribute(int column, int row) { return HeadlessConsole::attribute(column, row); }
bool blank_on_black(int column, int row)
{
    // The foreground of a blank cannot be seen, so only the three background bits are looked at;
    // the blink bit is ignored too.
    return cell_character(column, row) == 0x20 && (cell_attribute(column, row) & 0x70) == 0;
}

// Draws a picture the way the show does: on a page cleared to blanks on black.
void draw(const ScreenImage& image)
{
    // The background is set first because clrscr fills the page with the current colours. Clearing
    // matters: a picture leaves out trailing blanks on black, and old contents would show through
    // there.
    textbackground(0);
    clrscr();
    uncrunch(image.bytes, screen_base, image.length);
}

std::string describe_cell(int column, int row)
{
    char text[64];
    std::snprintf(text, sizeof text, "row %d column %d holds 0x%02X in 0x%02X", row, column,
                  cell_character(column, row), cell_attribute(column, row));
    return text;
}

// The first cell of the page that shows otherwise than the drawing, or "".
// A blank shows only its background, so its foreground is not compared.
std::string first_difference(const ArtDrawing& drawing)
{
    for (int row = 1; row <= art_rows; ++row) {
        for (int column = 1; column <= art_columns; ++column) {
            const ArtCell& want = drawing[row - 1][column - 1];
            const std::uint8_t character = cell_character(column, row);
            const std::uint8_t attribute = cell_attribute(column, row);
            // The upper half of the attribute is compared whole, blink bit included, so a blinking
            // cell reads as background 8 or more and differs from an ordinary one. For example,
            // 0x4E is foreground 14 on background 4.
            const bool same = character == want.character && (attribute >> 4) == want.background &&
                              (want.character == 0x20 || (attribute & 0x0F) == want.foreground);
            if (!same) {
                char text[64];
                std::snprintf(text, sizeof text, ", drawn 0x%02X in colour %d on %d", want.character,
                              want.foreground, want.background);
                // Only the first difference is reported, since one wrong run shifts everything
                // after it on the row.
                return describe_cell(column, row) + text;
            }
        }
    }
    return "";
}

TEST(Pictures, EveryImageDecodesToItsDrawing)
{
    for (const auto& [name, image] : all_images) {
        // A new console for each picture, so that nothing drawn by the one before can hide a
        // fault.
        HeadlessConsole headless;
        draw(image);
        EXPECT_EQ(first_difference(drawing_of(name)), "") << name;
        // Beyond the visible rows the page must still hold blanks in 0x07. Each cell takes two
        // bytes, the character and then its attribute, hence the step of 2.
        for (int offset = visible_page_bytes; offset < page_size; offset += 2) {
            ASSERT_EQ(console().page[offset], 0x20) << name << ": wrote past the shown rows at " << offset;
            ASSERT_EQ(console().page[offset + 1], 0x07) << name << ": wrote past the shown rows at " << offset;
        }
    }
}

// Walks an image code by code, as the decoder reads it.
struct CodeWalk {
    // Cells after the last row break are in no entry; ends_with_row_break tells whether there can
    // be any.
    std::vector<int> cells_per_row;  // one entry per row break
    bool cut_off = false;            // the length ends inside a run's operands
    bool blink_toggle = false;
    bool ends_with_row_break = false;
    std::vector<std::uint8_t> first_codes;
};

CodeWalk walk(const ScreenImage& image)
{
    CodeWalk result;
    int cells = 0;
    for (std::size_t i = 0; i < image.length;) {
        const std::uint8_t code = image.bytes[i];
        if (result.first_codes.size() < 2) {
            result.first_codes.push_back(code);
        }
        // A blank run (0x19) has a count after it, a character run (0x1A) a count and a character;
        // any other code stands alone.
        const std::size_t size = code == 0x19 ? 2 : code == 0x1A ? 3 : 1;
        // Checked before the operands are read, so the walk stays inside the image: with a length
        // of 5, a 0x19 at index 4 would need 6 bytes.
        if (i + size > image.length) {
            result.cut_off = true;
            break;
        }
        // Overwritten by every code, so after the loop it speaks of the last one.
        result.ends_with_row_break = code == 0x18;
        if (code == 0x18) {
            result.cells_per_row.push_back(cells);
            cells = 0;
        } else if (code == 0x19 || code == 0x1A) {
            // The count byte is one less than the number of cells: 79 stands for a full row of 80.
            cells += image.bytes[i + 1] + 1;
        } else if (code == 0x1B) {
            result.blink_toggle = true;
        } else if (code >= 0x1C) {
            // From 0x1C up a byte is a literal and fills one cell. The codes below 0x18 set
            // colours and fill none.
            ++cells;
        }
        i += size;
    }
    return result;
}

TEST(Pictures, EveryImageKeepsTheRulesTheDecoderReliesOn)
{
    for (const auto& [name, image] : all_images) {
        const CodeWalk codes = walk(image);
        EXPECT_FALSE(codes.cut_off) << name;
        EXPECT_FALSE(codes.blink_toggle) << name;
        // An assertion rather than an expectation: the checks below make sense only with one entry
        // for each of the 25 rows.
        ASSERT_EQ(codes.cells_per_row.size(), 25u) << name;
        EXPECT_TRUE(codes.ends_with_row_break) << name << ": the last code is not the 25th row break";
        for (std::size_t row = 0; row < codes.cells_per_row.size(); ++row) {
            // More than 80 cells would run on into the next row, as the Uncrunch cases show.
            EXPECT_LE(codes.cells_per_row[row], 80) << name << " row " << row + 1;
        }
        // The decoder starts each call with attribute 0x00, black on black. Both colours must
        // therefore be set before the first cell, foreground (0x00 to 0x0F) first and background
        // (0x10 to 0x17) second.
        ASSERT_EQ(codes.first_codes.size(), 2u) << name;
        EXPECT_LE(codes.first_codes[0], 0x0F) << name << ": does not open with a foreground code";
        EXPECT_GE(codes.first_codes[1], 0x10) << name << ": no background code second";
        EXPECT_LE(codes.first_codes[1], 0x17) << name << ": no background code second";
    }
}

ArtCell cell(char character, std::uint8_t foreground, std::uint8_t background = 0)
{
    return {static_cast<std::uint8_t>(character), foreground, background};
}

TEST(PictureEncoder, FollowsTheEncodingRules)
{
    using Bytes = std::vector<std::uint8_t>;
    const ArtCell blank = cell(' ', 7);
    const ArtCell blank_blue = cell(' ', 7, 1);
    const ArtCell a = cell('A', 15);
    const ArtCell b = cell('B', 15);
    // The run thresholds follow from the sizes. A blank run takes two bytes, so it pays from three
    // blanks; a character run takes three bytes, so it pays from four repeats. Characters below
    // 0x20 go into a run even when single, though the decoder would take 0x1C to 0x1F as literals.
    // A blank's foreground is ignored both when cells are compared and when colour codes are
    // chosen.
    const struct Case {
        const char* what;
        std::vector<std::vector<ArtCell>> rows;  // from row 1; the rest blank on black
        Bytes expected;                          // up to the last given row's break
    } cases[] = {
        {"nothing to draw", {}, {0x07, 0x10}},
        {"two blanks are literals", {{a, blank, blank, b}}, {0x0F, 0x10, 'A', ' ', ' ', 'B', 0x18}},
        {"three blanks are a blank run", {{a, blank, blank, blank, b}}, {0x0F, 0x10, 'A', 0x19, 2, 'B', 0x18}},
        {"blanks are equal whatever their foreground",
         {{a, cell(' ', 4), cell(' ', 12), cell(' ', 1), b}},
         {0x0F, 0x10, 'A', 0x19, 2, 'B', 0x18}},
        {"blanks never cause a foreground code",
         {{a, cell(' ', 4, 1), cell(' ', 4, 1), cell(' ', 4, 1), cell('B', 15, 1)}},
         {0x0F, 0x10, 'A', 0x11, 0x19, 2, 'B', 0x18}},
        {"blanks on another background are encoded at the row end",
         {{a, blank_blue, blank_blue}},
         {0x0F, 0x10, 'A', 0x11, ' ', ' ', 0x18}},
        {"trailing blanks on black are left out", {{a, cell(' ', 12), blank, blank, blank}}, {0x0F, 0x10, 'A', 0x18}},
        {"a character below 0x20 is always a character run",
         {{a, cell(0x1E, 15), cell(0x01, 15), cell(0x01, 15)}},
         {0x0F, 0x10, 'A', 0x1A, 0, 0x1E, 0x1A, 1, 0x01, 0x18}},
        {"three repeats are literals", {{a, a, a}}, {0x0F, 0x10, 'A', 'A', 'A', 0x18}},
        {"four repeats are a character run", {{a, a, a, a}}, {0x0F, 0x10, 0x1A, 3, 'A', 0x18}},
        {"other cells are equal only in character and both colours",
         {{cell('x', 1), cell('x', 1), cell('x', 2), cell('x', 2, 3)}},
         {0x01, 0x10, 'x', 'x', 0x02, 'x', 0x13, 'x', 0x18}},
        {"the foreground code comes before the background code",
         {{a, cell('B', 14, 2)}},
         {0x0F, 0x10, 'A', 0x0E, 0x12, 'B', 0x18}},
        {"the opening colours are the first cell's background and the first character's foreground",
         {{cell(' ', 7, 4), cell(' ', 7, 4), cell(' ', 7, 4), cell('A', 14, 4)}},
         {0x0E, 0x14, 0x19, 2, 'A', 0x18}},
        {"a row with nothing to draw is a single row break", {{}, {a}}, {0x0F, 0x10, 0x18, 'A', 0x18}},
    };
    for (const auto& c : cases) {
        // Value-initialised, so cells that a case does not give are all zero. The encoder's
        // results below show that it treats them as nothing to draw.
        ArtDrawing drawing{};
        for (std::size_t row = 0; row < c.rows.size(); ++row) {
            for (std::size_t column = 0; column < c.rows[row].size(); ++column) {
                drawing[row][column] = c.rows[row][column];
            }
        }
        Bytes expected = c.expected;
        // Each row not given adds a single row break: 24 of them after a case with one row, and
        // all 25 when there is nothing to draw.
        expected.insert(expected.end(), 25 - c.rows.size(), 0x18);
        EXPECT_EQ(encode_picture(drawing), expected) << c.what;
    }

    ArtDrawing blue{};
    for (auto& row : blue) {
        row.fill(blank_blue);
    }
    const Bytes bytes = encode_picture(blue);
    // Two opening colours and 25 rows of three bytes: 2 + 25 * 3 = 77. No character is drawn, so
    // the foreground falls back to 0x07. The rows cannot be left out because their background is
    // not black.
    EXPECT_EQ(bytes.size(), 77u) << "a blank run of 80 cells and a row break a row";
    EXPECT_EQ((Bytes{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]}), (Bytes{0x07, 0x11, 0x19, 79, 0x18}));
}

TEST(Uncrunch, DecodesEachKindOfCode)
{
    using Bytes = std::vector<std::uint8_t>;
    struct Cell {
        int column, row;
        std::uint8_t character, attribute;
    };
    // Fills the page beforehand, so a cell that still holds it was not written. A blank would not
    // do, as blanks are among the things decoded.
    constexpr std::uint8_t mark = '.';  // what the page holds before
    constexpr std::uint8_t kept = 0x07;
    // Colour codes replace one part of the attribute: 0x13 then 0x0E gives 0x3E. A blink toggle
    // flips 0x80, which a background code keeps and a foreground code clears, so 0x0E, 0x1B, 0x12
    // gives 0xAE. A row break counts from the start of the current row and not from the last cell
    // written: after 82 cells the first break leads to row 2, column 1, where 'B' replaces an 'x'
    // of the overflow.
    const struct Case {
        const char* what;
        // More than one call shows what is not carried over: the second starts again at the
        // destination and with attribute 0x00.
        std::vector<Bytes> calls;  // each decoded whole, in turn
        std::vector<Cell> expected;
    } cases[] = {
        {"a literal before any colour code is black on black", {{'A'}}, {{1, 1, 'A', 0x00}, {2, 1, mark, kept}}},
        {"a foreground code keeps the background", {{0x13, 0x0E, 'A'}}, {{1, 1, 'A', 0x3E}}},
        {"a background code keeps the foreground", {{0x0E, 0x13, 0x15, 'A'}}, {{1, 1, 'A', 0x5E}}},
        {"a blink toggle sets blinking", {{0x0E, 0x1B, 'A'}}, {{1, 1, 'A', 0x8E}}},
        {"a foreground code clears blinking", {{0x1B, 0x0E, 'A'}}, {{1, 1, 'A', 0x0E}}},
        {"a background code keeps blinking", {{0x0E, 0x1B, 0x12, 'A'}}, {{1, 1, 'A', 0xAE}}},
        {"two blink toggles cancel", {{0x0E, 0x1B, 0x1B, 'A'}}, {{1, 1, 'A', 0x0E}}},
        {"the attribute starts at 0x00 in every call",
         {{0x0E, 0x13, 0x1B}, {'A'}},
         {{1, 1, 'A', 0x00}}},
        {"a blank run of n = 0 writes one cell", {{0x0F, 0x19, 0, 'A'}}, {{1, 1, ' ', 0x0F}, {2, 1, 'A', 0x0F}}},
        {"a blank run of n = 79 fills the row",
         {{0x0F, 0x14, 0x19, 79, 'A'}},
         {{1, 1, ' ', 0x4F}, {80, 1, ' ', 0x4F}, {1, 2, 'A', 0x4F}}},
        {"a character run places bytes no literal can",
         {{0x0F, 0x1A, 0, 0x00, 0x1A, 1, 0x18, 0x1A, 0, 0x1B}},
         {{1, 1, 0x00, 0x0F}, {2, 1, 0x18, 0x0F}, {3, 1, 0x18, 0x0F}, {4, 1, 0x1B, 0x0F}, {5, 1, mark, kept}}},
        {"0x1C to 0x1F decode the same as a literal and as a run",
         {{0x0F, 0x1C, 0x1F, 0x1A, 0, 0x1C, 0x1A, 0, 0x1F}},
         {{1, 1, 0x1C, 0x0F}, {2, 1, 0x1F, 0x0F}, {3, 1, 0x1C, 0x0F}, {4, 1, 0x1F, 0x0F}}},
        {"a row that ends early leaves the rest of it",
         {{0x0F, 'A', 0x18, 'B'}},
         {{1, 1, 'A', 0x0F}, {2, 1, mark, kept}, {80, 1, mark, kept}, {1, 2, 'B', 0x0F}}},
        {"a row break after 80 cells goes to the next row",
         {{0x0F, 0x1A, 79, 'x', 0x18, 'B'}},
         {{80, 1, 'x', 0x0F}, {1, 2, 'B', 0x0F}, {2, 2, mark, kept}, {1, 3, mark, kept}}},
        {"overflow runs into the next row and the row break lands on it",
         {{0x0F, 0x1A, 81, 'x', 0x18, 'B'}},
         {{80, 1, 'x', 0x0F}, {1, 2, 'B', 0x0F}, {2, 2, 'x', 0x0F}, {3, 2, mark, kept}, {1, 3, mark, kept}}},
        {"row breaks move by a row whatever was written",
         {{0x0F, 0x18, 0x18, 'A'}},
         {{1, 1, mark, kept}, {1, 3, 'A', 0x0F}}},
        {"an image with nothing to draw writes nothing",
         {[] {
             // Two colour codes and 25 row breaks, the form the encoder gives a picture with
             // nothing to draw; not a single cell may change.
             Bytes bytes = {0x0F, 0x14};
             bytes.insert(bytes.end(), 25, 0x18);
             return bytes;
         }()},
         {{1, 1, mark, kept}, {80, 25, mark, kept}}},
    };
    for (const auto& c : cases) {
        HeadlessConsole headless;
        for (int offset = 0; offset < page_size; offset += 2) {
            // Only the character bytes are set. The attributes stay as the new console made them,
            // 0x07, which is the value of kept.
            console().page[offset] = mark;
        }
        for (const Bytes& bytes : c.calls) {
            uncrunch(bytes.data(), screen_base, static_cast<std::uint16_t>(bytes.size()));
        }
        for (const Cell& want : c.expected) {
            EXPECT_EQ(cell_character(want.column, want.row), want.character)
                << c.what << ": " << describe_cell(want.column, want.row);
            EXPECT_EQ(cell_attribute(want.column, want.row), want.attribute)
                << c.what << ": " << describe_cell(want.column, want.row);
        }
    }
}

TEST(Uncrunch, StopsWhereTheLengthEndsAndWritesFromTheDestination)
{
    HeadlessConsole headless;
    const std::uint8_t bytes[] = {0x0F, 'A', 'B', 'C'};
    // Offset 160 is 80 cells of two bytes, the start of row 2. The length of 3 covers the colour
    // code, 'A' and 'B', so 'C' must not appear.
    uncrunch(bytes, FarPointer{0xB800, 160}, 3);
    EXPECT_EQ(HeadlessConsole::row(1), testing::padded(""));
    EXPECT_EQ(HeadlessConsole::row(2), testing::padded("AB"));
}

class DrawnPicture : public ::testing::Test {
protected:
    // Columns first to last of a row as UTF-8 text.
    static std::string text(int row, int first, int last)
    {
        std::string bytes;
        for (int column = first; column <= last; ++column) {
            bytes += static_cast<char>(cell_character(column, row));
        }
        // The page holds code page 437 bytes; converting them lets a test write the expected text
        // as it looks on screen, such as ▐ for 0xDE.
        return cp437_to_utf8(bytes);
    }
    // Every cell of columns first to last has this attribute.
    static void expect_attribute(int row, int first, int last, std::uint8_t attribute)
    {
        for (int column = first; column <= last; ++column) {
            EXPECT_EQ(cell_attribute(column, row), attribute) << describe_cell(column, row);
        }
    }

    // As a member of the base class it is constructed before the bodies of the derived
    // constructors run, which draw onto its page.
    HeadlessConsole headless;
};

class QuestionFrame : public DrawnPicture {
protected:
    QuestionFrame() { draw(question_frame_image); }
};

TEST_F(QuestionFrame, AnswerBoxesAndLabelsStandWhereTheSelectorWrites)
{
    // The selector's two answer boxes, each with a lid on the row above. Columns 31 to 35 are
    // read, so the blanks on both sides of the lid are checked too.
    for (const int box_row : {14, 17}) {
        EXPECT_EQ(text(box_row - 1, 31, 35), " ___ ") << "lid above row " << box_row;
        expect_attribute(box_row - 1, 32, 34, 0x0F);
        EXPECT_EQ(text(box_row, 31, 35), "▐___▌") << "box on row " << box_row;
        expect_attribute(box_row, 31, 35, 0x0F);
    }
    // The text starts at column 36, so the two blanks after the box are part of the check; the
    // label itself begins at column 38.
    EXPECT_EQ(text(14, 36, 42), "  100. ");
    expect_attribute(14, 38, 41, 0x0F);
    EXPECT_EQ(text(17, 36, 41), "  31. ");
    expect_attribute(17, 38, 40, 0x0F);
}

TEST_F(QuestionFrame, InteriorIsBlackWithRow11ClearForTheQuestions)
{
    for (int row = 9; row <= 17; ++row) {
        for (int column = 6; column <= 73; ++column) {
            // The mask takes in the blink bit, so the interior must be black and must not blink.
            EXPECT_EQ(cell_attribute(column, row) & 0xF0, 0) << describe_cell(column, row);
            // The area around both boxes, lids and labels is left out here; the test above checks
            // it. Everything else inside the frame, row 11 included, has to be blank.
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
        // Cells missing on each side: 3 on the outermost rows, then 2, then 1. Row 1 therefore
        // runs from column 4 to 77, row 3 from 2 to 79, and rows 4 to 22 are full.
        const int inset = row == 1 || row == 25 ? 3 : row == 2 || row == 24 ? 2 : row == 3 || row == 23 ? 1 : 0;
        return std::pair{1 + inset, 80 - inset};
    };
    for (int row = 1; row <= 25; ++row) {
        const auto [first, last] = field_span(row);
        for (int column = 1; column <= 80; ++column) {
            const bool in_box = row >= 8 && row <= 18 && column >= 5 && column <= 74;
            if (in_box) {
                continue;
            }
            if (column >= first && column <= last) {
                EXPECT_EQ(cell_character(column, row), 0xB0) << describe_cell(column, row);
                EXPECT_EQ(cell_attribute(column, row), 0x04) << describe_cell(column, row);
            } else {
                // The rounded corners must be empty, not merely free of shade.
                EXPECT_TRUE(blank_on_black(column, row)) << describe_cell(column, row);
            }
        }
    }
    for (int column = 5; column <= 74; ++column) {
        // The box's top row is a red bar. Its blanks may have any foreground, while its characters
        // must be black on red and stand in the title's columns.
        EXPECT_EQ(cell_attribute(column, 8) & 0x70, 0x40) << describe_cell(column, 8);
        const bool title = column >= 27 && column <= 47;
        if (cell_character(column, 8) != 0x20) {
            EXPECT_TRUE(title) << describe_cell(column, 8);
            EXPECT_EQ(cell_attribute(column, 8), 0x40) << describe_cell(column, 8);
        }
    }
    // Together with the loop above, these two cells fix the title's extent to exactly columns 27
    // to 47.
    EXPECT_NE(cell_character(27, 8), 0x20);
    EXPECT_NE(cell_character(47, 8), 0x20);
    for (int row = 9; row <= 18; ++row) {
        // The sides are half blocks: the left half of column 5 and the right half of column 74 are
        // red, so the frame is half a cell thick.
        EXPECT_EQ(cell_character(5, row), 0xDD) << describe_cell(5, row);
        EXPECT_EQ(cell_attribute(5, row), 0x04) << describe_cell(5, row);
        EXPECT_EQ(cell_character(74, row), 0xDE) << describe_cell(74, row);
        EXPECT_EQ(cell_attribute(74, row), 0x04) << describe_cell(74, row);
    }
    EXPECT_EQ(text(18, 6, 73), std::string(68, '_'));
    expect_attribute(18, 6, 73, 0x04);
}

class TitleFace : public DrawnPicture {
protected:
    TitleFace() { draw(title_face_image); }
};

TEST_F(TitleFace, FaceFillsItsAreaUnderASkyOfSixteenPoints)
{
    int points = 0;
    int shading = 0;
    int yellow_on_red = 0;
    // Start values just outside the page, so that the first cell found replaces them all.
    int top = 26, bottom = 0, left = 81, right = 0;
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            // The points of the sky, character 0xFA, are counted apart and do not widen the area
            // measured for the face.
            if (cell_character(column, row) == 0xFA) {
                ++points;
                EXPECT_EQ(cell_attribute(column, row), 0x0F) << describe_cell(column, row);
            } else if (!blank_on_black(column, row)) {
                const std::uint8_t character = cell_character(column, row);
                // The three shades (0xB0 to 0xB2) and the full block.
                if ((character >= 0xB0 && character <= 0xB2) || character == 0xDB) {
                    ++shading;
                    // The comparison adds 1 or 0. 0x4E is yellow on red.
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
    // Doubling avoids a division: more than half of the shading cells must be yellow on red.
    EXPECT_GT(2 * yellow_on_red, shading) << "the face's shading is mostly yellow on red";
}

class TitleLettering : public DrawnPicture {
protected:
    TitleLettering() { draw(title_lettering_image); }
};

TEST_F(TitleLettering, PanelHoldsTheGreetingInBlackOnLightGrey)
{
    for (int row = 1; row <= 17; ++row) {
        for (int column = 29; column <= 74; ++column) {
            // Only blanks are checked here, so that letters and border may have their own colours;
            // a blank with another background would be a hole in the panel.
            if (cell_character(column, row) == 0x20) {
                EXPECT_EQ(cell_attribute(column, row) & 0x70, 0x70) << describe_cell(column, row);
            }
        }
    }
    // The greeting runs from column 33 to 67. Both end cells must be filled, and the blanks up to
    // the border at columns 29 and 74 are checked below.
    expect_attribute(3, 33, 67, 0x70);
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
    // The background is checked for each border cell, but the foreground only where a character
    // stands, since it does not show on a blank.
    auto expect_border_cell = [&](int column, int row, std::uint8_t character) {
        EXPECT_EQ(cell_character(column, row), character) << describe_cell(column, row);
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
        // Dashes stand on even columns, so the top and bottom edges begin with a dash at column 30
        // and end with a gap at column 73.
        const std::uint8_t dash = column % 2 == 0 ? 0xC4 : 0x20;
        expect_border_cell(column, 1, dash);
        expect_border_cell(column, 17, dash);
    }
    for (int row = 2; row <= 16; ++row) {
        // The sides have dashes on even rows: rows 2 and 16, next to the corners, both carry one.
        const std::uint8_t dash = row % 2 == 0 ? 0xB3 : 0x20;
        expect_border_cell(29, row, dash);
        expect_border_cell(74, row, dash);
    }
}

TEST_F(TitleLettering, FloorCaptionAndTagLines)
{
    for (int row = 19; row <= 21; ++row) {
        for (int column = 1; column <= 80; ++column) {
            // The floor covers the full width: a single cell left blank on black would be a gap in
            // it.
            EXPECT_FALSE(blank_on_black(column, row)) << describe_cell(column, row);
        }
    }
    for (int column = 1; column <= 80; ++column) {
        // Outside columns 13 to 69 the caption's row is empty, and outside 38 to 44 so is the
        // tag's. The checks of the end cells below make these extents exact.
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
    // No caption character may have attribute 0, so the first one cannot clash with this start
    // value.
    std::uint8_t previous = 0;
    for (int column = 13; column <= 69; ++column) {
        const char character = static_cast<char>(cell_character(column, 23));
        // The cast matters because isalnum is undefined for negative values, which bytes from 0x80
        // up become where char is signed. Blanks and punctuation are skipped and do not disturb
        // the alternation.
        if (std::isalnum(static_cast<unsigned char>(character))) {
            const std::uint8_t attribute = cell_attribute(column, 23);
            EXPECT_TRUE(attribute == 0x0B || attribute == 0x03) << describe_cell(column, 23);
            // Letters and digits alternate between bright cyan (0x0B) and cyan (0x03), so each
            // must differ from the one before it, even across a blank.
            EXPECT_NE(attribute, previous) << describe_cell(column, 23);
            previous = attribute;
        }
    }
    EXPECT_NE(cell_character(38, 25), 0x20);
    EXPECT_NE(cell_character(44, 25), 0x20);
    EXPECT_NE(text(25, 38, 44).find("95"), std::string::npos);
}

TEST_F(TitleLettering, KidFitsFifteenColumnsAboveTheFloor)
{
    int top = 26, bottom = 0, left = 81, right = 0;
    for (int row = 1; row <= 18; ++row) {
        // Stops short of the panel, whose border stands at column 29, so only the kid is measured.
        for (int column = 1; column <= 24; ++column) {
            if (!blank_on_black(column, row)) {
                top = std::min(top, row);
                bottom = std::max(bottom, row);
                left = std::min(left, column);
                right = std::max(right, column);
            }
        }
    }
    EXPECT_GE(top, 3);
    // Row 18 is directly above the floor, which begins at row 19, so the kid stands on it.
    EXPECT_EQ(bottom, 18);
    EXPECT_GE(left, 8);
    // Both end columns count: from 8 to 22 makes 22 - 8 + 1 = 15.
    EXPECT_LE(right - left + 1, 15) << "the kid fits 15 columns";
}

}  // namespace
}  // namespace laama
