/*
 * Turns character and attribute bytes into pixels, one cell at a time, and works out where the
 * picture goes in an output. Drawing and comparing depend on the same things: the cell's two
 * bytes, the blink phase and the cursor. Whatever else comes to affect a cell's pixels must be
 * added to both, or redrawing by comparison leaves stale cells.
 */
#include "vga/vga_text.h"

#include <algorithm>

namespace laama {

void draw_text_cell(const Page& page, int column, int row, int cursor_column, int cursor_row, BlinkPhase phase,
                    std::span<std::uint32_t> pixels)
{
    const int offset = cell_offset(column, row);
    const std::uint8_t character = page[offset];
    const std::uint8_t attribute = page[offset + 1];
    // Bit 7 of the attribute means blinking, so the background has three bits: 0x9E is colour 14
    // on colour 1, blinking.
    const std::uint32_t colours[2] = {vga_palette[(attribute >> 4) & 0x07], vga_palette[attribute & 0x0F]};
    const bool glyph_shown = (attribute & 0x80) == 0 || phase.characters_on;
    const bool cursor_here = phase.cursor_on && column == cursor_column && row == cursor_row;
    std::uint32_t* line = &pixels[static_cast<std::size_t>((row - 1) * cell_height * text_pixels_wide + (column - 1) * cell_width)];
    for (int y = 0; y < cell_height; ++y, line += text_pixels_wide) {
        unsigned bits = 0;
        for (int x = 0; x < cell_width; ++x) {
            // Column 0 is shifted in first and ends in bit 8, which is why the loop below reads
            // from bit 8 down.
            bits = bits << 1 | (glyph_shown && glyph_pixel(character, x, y) ? 1u : 0u);
        }
        if (cursor_here && y >= cursor_first_scan_line && y <= cursor_last_scan_line) {
            // Nine set bits give a solid line in the foreground colour, even while a blinking
            // glyph is hidden.
            bits = 0x1FF;
        }
        for (int x = 0; x < cell_width; ++x) {
            line[x] = colours[(bits >> (cell_width - 1 - x)) & 1];
        }
    }
}

void draw_text_screen(const Page& page, int cursor_column, int cursor_row, BlinkPhase phase,
                      std::span<std::uint32_t> pixels)
{
    for (int row = 1; row <= screen_rows; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
            draw_text_cell(page, column, row, cursor_column, cursor_row, phase, pixels);
        }
    }
}

bool cell_looks_different(const TextLook& now, const TextLook& before, int column, int row)
{
    const int offset = cell_offset(column, row);
    if (now.page[offset] != before.page[offset] || now.page[offset + 1] != before.page[offset + 1]) {
        return true;
    }
    // The attributes are equal by now, so testing one of them is enough.
    if ((now.page[offset + 1] & 0x80) != 0 && now.phase.characters_on != before.phase.characters_on) {
        return true;
    }
    const bool cursor_now = column == now.cursor_column && row == now.cursor_row;
    const bool cursor_before = column == before.cursor_column && row == before.cursor_row;
    return (cursor_now || cursor_before) && (cursor_now != cursor_before || now.phase.cursor_on != before.phase.cursor_on);
}

PixelRect picture_rect(int output_width, int output_height)
{
    constexpr int base_width = text_pixels_wide;
    constexpr int base_height = text_pixels_wide * 3 / 4;  // 540
    // The divisions round down: 1920x1080 gives scale 2, a 1440x1080 picture at x 240.
    const int scale = std::min(output_width / base_width, output_height / base_height);
    int width = base_width * scale;
    int height = base_height * scale;
    if (scale < 1) {
        // Below 720x540 the picture fills the tighter side instead: 640x400 gives 533x400.
        if (output_width * 3 <= output_height * 4) {
            width = output_width;
            height = output_width * 3 / 4;
        } else {
            height = output_height;
            width = output_height * 4 / 3;
        }
    }
    return PixelRect{(output_width - width) / 2, (output_height - height) / 2, width, height};
}

}  // namespace laama
