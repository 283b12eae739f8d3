// The picture encoder that turns a drawing into the show's code.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "art_format.h"

namespace laama {
namespace {

// Takes a char so that the tables can use letters; the cast keeps the cell's character unsigned.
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
    // In the expected bytes 0x00 to 0x0F set the foreground, 0x10 to 0x17 the background, and 0x18
    // ends a row. 0x19 is followed by a number of blanks less one, and 0x1A by a number less one
    // and the character. So three blanks are 0x19, 2 and four letters are 0x1A, 3, 'A'. A run is
    // used only where it is shorter than the literals: from three blanks or four other cells.
    // Characters below 0x20 would be read as codes, so even a single one is written as a run with
    // count 0.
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
        // A fresh drawing for each case; cells the case does not give keep their initial state,
        // which the encoder has to treat as nothing to draw.
        ArtDrawing drawing{};
        for (std::size_t row = 0; row < c.rows.size(); ++row) {
            for (std::size_t column = 0; column < c.rows[row].size(); ++column) {
                drawing[row][column] = c.rows[row][column];
            }
        }
        Bytes expected = c.expected;
        // Every row of the picture ends in a break, drawn or not. A case with one row already has
        // its own and gets 24 more, and the case without rows gets all 25.
        expected.insert(expected.end(), 25 - c.rows.size(), 0x18);
        EXPECT_EQ(encode_picture(drawing), expected) << c.what;
    }

    // Blanks on blue must not be dropped like trailing blanks on black, so here each row is
    // encoded to its full width.
    ArtDrawing blue{};
    for (auto& row : blue) {
        row.fill(blank_blue);
    }
    const Bytes bytes = encode_picture(blue);
    // Two opening colour codes and 25 rows of three bytes make 77. The colours are not repeated in
    // later rows, since they stay in force across a row break.
    EXPECT_EQ(bytes.size(), 77u) << "a blank run of 80 cells and a row break a row";
    // The count byte is 79 for 80 cells, one less than the run is long.
    EXPECT_EQ((Bytes{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]}), (Bytes{0x07, 0x11, 0x19, 79, 0x18}));
}

}  // namespace
}  // namespace laama
