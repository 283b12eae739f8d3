// The show's pictures against their drawings in art/, and the rules of the
// code they are stored in.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "art_format.h"
#include "console/console_state.h"
#include "console/screen_page.h"
#include "picture_cells.h"
#include "screens/pictures.h"

namespace laama {
namespace {

using testing::HeadlessConsole;
using testing::cell_attribute;
using testing::cell_character;
using testing::describe_cell;
using testing::draw;

// Holds a reference, not a copy, so the image has to outlive the entry.
struct NamedImage {
    const char* name;
    const ScreenImage& image;
};

// Each name is also the file name of the drawing in art/, without its extension. Both tests below
// loop over this table, so a picture that is not listed here is not checked by them.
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
    return load_art(std::filesystem::path(LAAMA_SOURCE_DIR) / "art" / (name + ".art"));
}

// The first cell of the page that shows otherwise than the drawing, or "".
// A blank shows only its background, so its foreground is not compared.
std::string first_difference(const ArtDrawing& drawing)
{
    // Rows and columns count from 1 on the page but from 0 in the drawing, hence the subtraction.
    for (int row = 1; row <= art_rows; ++row) {
        for (int column = 1; column <= art_columns; ++column) {
            const ArtCell& want = drawing[row - 1][column - 1];
            const std::uint8_t character = cell_character(column, row);
            const std::uint8_t attribute = cell_attribute(column, row);
            // The attribute holds the background in its upper four bits and the foreground in its
            // lower four: 0x1F is colour 15 on 1. Shifting by four keeps the blink bit in the
            // comparison, so a blinking cell, 0x9F, gives background 9 and counts as different
            // from 1.
            const bool same = character == want.character && (attribute >> 4) == want.background &&
                              (want.character == 0x20 || (attribute & 0x0F) == want.foreground);
            if (!same) {
                char text[64];
                std::snprintf(text, sizeof text, ", drawn 0x%02X in colour %d on %d", want.character,
                              want.foreground, want.background);
                return describe_cell(column, row) + text;
            }
        }
    }
    return "";
}

TEST(Pictures, EveryImageDecodesToItsDrawing)
{
    for (const auto& [name, image] : all_images) {
        // A new console for every image, so that nothing drawn by the one before can hide a
        // missing cell.
        HeadlessConsole headless;
        draw(image);
        EXPECT_EQ(first_difference(drawing_of(name)), "") << name;
        // The page is larger than what is shown. The bytes after the visible rows, in pairs of
        // character and attribute, must still be blanks in 0x07; a picture with too many cells or
        // breaks could reach them unseen.
        for (int offset = visible_page_bytes; offset < page_size; offset += 2) {
            ASSERT_EQ(console().page[offset], 0x20) << name << ": wrote past the shown rows at " << offset;
            ASSERT_EQ(console().page[offset + 1], 0x07) << name << ": wrote past the shown rows at " << offset;
        }
    }
}

// Walks an image code by code, as the decoder reads it.
struct CodeWalk {
    std::vector<int> cells_per_row;  // one entry per row break
    bool cut_off = false;            // the length ends inside a run's operands
    bool blink_toggle = false;
    bool ends_with_row_break = false;
    // The first two codes at most, kept to check that an image opens by setting both of its
    // colours.
    std::vector<std::uint8_t> first_codes;
};

// Counts cells without drawing them, so a broken image can be described without writing to the
// page. Cells after the last row break are not listed in cells_per_row; ends_with_row_break shows
// that there may be some.
CodeWalk walk(const ScreenImage& image)
{
    CodeWalk result;
    int cells = 0;
    for (std::size_t i = 0; i < image.length;) {
        const std::uint8_t code = image.bytes[i];
        if (result.first_codes.size() < 2) {
            result.first_codes.push_back(code);
        }
        // A blank run has one operand, its count, and a character run has two, count and
        // character. Stepping over them matters, because an operand may have the same value as a
        // code: a count of 0x18 is not a row break.
        const std::size_t size = code == 0x19 ? 2 : code == 0x1A ? 3 : 1;
        // Must come before the operands are read below, or a run at the very end would read beyond
        // the image.
        if (i + size > image.length) {
            result.cut_off = true;
            break;
        }
        // Set anew for each code, so after the loop it tells about the last one.
        result.ends_with_row_break = code == 0x18;
        if (code == 0x18) {
            result.cells_per_row.push_back(cells);
            cells = 0;
        } else if (code == 0x19 || code == 0x1A) {
            // The operand is the run's length less one, so 79 stands for a full row of 80 cells.
            cells += image.bytes[i + 1] + 1;
        } else if (code == 0x1B) {
            result.blink_toggle = true;
        } else if (code >= 0x1C) {
            // Codes from 0x1C up are characters that fill one cell each. The colour codes below
            // 0x18 match no branch, as they fill none.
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
        // An ASSERT, because the loop below names rows by their index and a wrong number of breaks
        // would make those names misleading.
        ASSERT_EQ(codes.cells_per_row.size(), 25u) << name;
        EXPECT_TRUE(codes.ends_with_row_break) << name << ": the last code is not the 25th row break";
        for (std::size_t row = 0; row < codes.cells_per_row.size(); ++row) {
            // A row may be shorter than 80 cells, since trailing blanks on black are left out, but
            // a longer one would run into the next row.
            EXPECT_LE(codes.cells_per_row[row], 80) << name << " row " << row + 1;
        }
        // Makes sure both codes exist before they are indexed; an image of fewer than two codes
        // stops here.
        ASSERT_EQ(codes.first_codes.size(), 2u) << name;
        // Foreground codes are 0x00 to 0x0F and background codes 0x10 to 0x17. With both set at
        // the start, a picture's colours do not depend on what was in force before it was drawn.
        EXPECT_LE(codes.first_codes[0], 0x0F) << name << ": does not open with a foreground code";
        EXPECT_GE(codes.first_codes[1], 0x10) << name << ": no background code second";
        EXPECT_LE(codes.first_codes[1], 0x17) << name << ": no background code second";
    }
}

}  // namespace
}  // namespace laama
