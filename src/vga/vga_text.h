// The VGA text screen as pixels: 9x16 cells from the 8x16 font, the
// 16-colour palette, blinking and the underline cursor.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "console/program_clock.h"
#include "console/screen_page.h"
#include "vga/vga_palette.h"
#include "vga/vga_timing.h"

namespace laama {

// Rows of the 8x16 glyph of every code page 437 byte, bit 7 leftmost.
extern const std::uint8_t vga_font[256][16];

inline constexpr int cell_width = 9;
inline constexpr int cell_height = 16;
inline constexpr int text_pixels_wide = screen_columns * cell_width;   // 720
inline constexpr int text_pixels_high = screen_rows * cell_height;     // 400
// The DOS underline cursor: scan lines 13 and 14 of its cell.
inline constexpr int cursor_first_scan_line = 13;
inline constexpr int cursor_last_scan_line = 14;

// Whether pixel column x (0-8) of the glyph of `character` is set in glyph
// row y: the ninth column repeats the eighth for the line-drawing
// characters 0xC0-0xDF and is blank for the rest.
inline bool glyph_pixel(std::uint8_t character, int x, int y)
{
    if (x == 8) {
        if (character < 0xC0 || character > 0xDF) {
            return false;
        }
        x = 7;
    }
    return (vga_font[character][y] & (0x80 >> x)) != 0;
}

// Draws one cell (screen column and row from 1) of the page into 720x400
// 0xRRGGBB pixels, row by row; the cursor at screen column and row too.
void draw_text_cell(const Page& page, int column, int row, int cursor_column, int cursor_row, BlinkPhase phase,
                    std::span<std::uint32_t> pixels);
// Draws every cell.
void draw_text_screen(const Page& page, int cursor_column, int cursor_row, BlinkPhase phase,
                      std::span<std::uint32_t> pixels);

// A text screen as it looks at one moment.
struct TextLook {
    const Page& page;
    int cursor_column;
    int cursor_row;
    BlinkPhase phase;
};
// Whether the cell (screen column and row from 1) looks different in `now`
// than in `before`: its bytes, its blinking or the cursor on it.
bool cell_looks_different(const TextLook& now, const TextLook& before, int column, int row);

// Where the 720x400 picture goes in an output of this size: shown at 4:3
// as on a VGA monitor, an integer multiple of 720x540 when one fits,
// centred.
struct PixelRect {
    int x;
    int y;
    int w;
    int h;
    bool operator==(const PixelRect&) const = default;
};
PixelRect picture_rect(int output_width, int output_height);

}  // namespace laama
