/*
 * Compares each page with the last one drawn, redraws the cells whose bytes differ into two pixel
 * buffers, and passes the page script the rectangles to repaint. Each redrawn cell is rendered by
 * the shared text drawing code into a scratch buffer, then copied out in the canvas byte order.
 * The cursor takes its own path, as a coloured bar sent when its place or colour changes. Blinking
 * needs no further calls: the script gets the frame counts once and can be held in a fixed phase.
 */
#include "web/canvas_picture.h"

#include <emscripten.h>

#include <algorithm>

#include "vga/vga_timing.h"

// clang-format off
EM_JS(void, page_show_rect, (const std::uint32_t* shown, const std::uint32_t* hidden, int x, int y, int width, int height,
                             int blink_x, int blink_y, int blink_width, int blink_height), {
    laamaPage.showRect(shown, hidden, x, y, width, height, blink_x, blink_y, blink_width, blink_height);
});
EM_JS(void, page_show_cursor, (int x, int y, int width, int height, int rgb), {
    laamaPage.showCursor(x, y, width, height, rgb);
});
EM_JS(void, page_start_blinking, (double clock_zero_ms, int frames_per_second, int cursor_frames, int character_frames), {
    laamaPage.startBlinking(clock_zero_ms, frames_per_second, cursor_frames, character_frames);
});
EM_JS(void, page_hold_blink, (int characters_on, int cursor_on), {
    laamaPage.holdBlink(characters_on !== 0, cursor_on !== 0);
});
// clang-format on

namespace laama {

namespace {

constexpr std::uint32_t opaque_canvas_bytes(std::uint32_t rgb)
{
    // Swaps red and blue, because wasm memory is little-endian: 0xAA5500 becomes 0xFF0055AA,
    // stored as the bytes AA 55 00 FF.
    return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

std::size_t cell_origin(int column, int row)
{
    // Must give the same place as draw_text_cell, which writes the cell at its screen position in
    // a full-size buffer.
    return static_cast<std::size_t>((row - 1) * cell_height * text_pixels_wide + (column - 1) * cell_width);
}

// The cells from the first to the last added, in rows and columns.
class CellRect {
public:
    void add(int column, int row)
    {
        first_column_ = std::min(first_column_, column);
        last_column_ = std::max(last_column_, column);
        first_row_ = std::min(first_row_, row);
        last_row_ = std::max(last_row_, row);
    }
    // Rows count from 1, so a last row of 0 means that nothing was added.
    bool empty() const { return last_row_ == 0; }
    // In the picture's pixels; all zero when empty.
    PixelRect pixels() const
    {
        if (empty()) {
            return {0, 0, 0, 0};
        }
        return {(first_column_ - 1) * cell_width, (first_row_ - 1) * cell_height,
                (last_column_ - first_column_ + 1) * cell_width, (last_row_ - first_row_ + 1) * cell_height};
    }

private:
    // The firsts start past the screen and the lasts before it, so the first cell added replaces
    // all four.
    int first_column_ = screen_columns + 1;
    int last_column_ = 0;
    int first_row_ = screen_rows + 1;
    int last_row_ = 0;
};

}  // namespace

// Refreshes one cell in both layers, so a cell that stops blinking leaves nothing behind in the
// hidden one.
void CanvasPicture::draw_cell(const Page& page, int column, int row)
{
    const std::size_t origin = cell_origin(column, row);
    const auto copy_cell = [&](std::vector<std::uint32_t>& bytes, bool transparent) {
        for (std::size_t line = origin; line < origin + cell_height * text_pixels_wide; line += text_pixels_wide) {
            for (std::size_t i = line; i < line + cell_width; ++i) {
                bytes[i] = transparent ? 0 : opaque_canvas_bytes(cell_pixels_[i]);
            }
        }
    };
    // Cursor place 0, 0 matches no cell and its phase is off, which keeps the cursor out of the
    // character layers.
    draw_text_cell(page, column, row, 0, 0, {true, false}, cell_pixels_);
    copy_cell(shown_bytes_, false);
    const bool blinks = (page[cell_offset(column, row) + 1] & 0x80) != 0;
    if (blinks) {
        // With the characters' phase off, this leaves the bare background that covers the glyph
        // during the hidden half.
        draw_text_cell(page, column, row, 0, 0, {false, false}, cell_pixels_);
    }
    copy_cell(hidden_bytes_, !blinks);
}

void CanvasPicture::show(const Page& page, int cursor_column, int cursor_row)
{
    CellRect changed;
    CellRect blinking;
    for (int row = 1; row <= screen_rows; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
            const int offset = cell_offset(column, row);
            // Collected before the unchanged cells are skipped, since the rectangle has to cover
            // every blinking cell and not just the redrawn ones.
            if ((page[offset + 1] & 0x80) != 0) {
                blinking.add(column, row);
            }
            // Until the first draw there is no page to compare with, so every cell is drawn once.
            if (drawn_ && page[offset] == drawn_page_[offset] && page[offset + 1] == drawn_page_[offset + 1]) {
                continue;
            }
            draw_cell(page, column, row);
            changed.add(column, row);
        }
    }
    drawn_ = true;
    drawn_page_ = page;
    // The blink flag is part of the compared bytes, so the blinking rectangle cannot change unless
    // some cell did.
    if (!changed.empty()) {
        const PixelRect shown = changed.pixels();
        const PixelRect blinks = blinking.pixels();
        page_show_rect(shown_bytes_.data(), hidden_bytes_.data(), shown.x, shown.y, shown.w, shown.h, blinks.x, blinks.y,
                       blinks.w, blinks.h);
    }
    // The cursor takes the foreground of the cell beneath it, so a new attribute there recolours a
    // cursor that has not moved. Its column and row must lie on the screen.
    const std::uint32_t cursor_colour = vga_palette[page[cell_offset(cursor_column, cursor_row) + 1] & 0x0F];
    // The remembered place starts at 0, 0, outside the screen, so the first call sends the cursor.
    if (cursor_column != drawn_cursor_column_ || cursor_row != drawn_cursor_row_ || cursor_colour != drawn_cursor_colour_) {
        drawn_cursor_column_ = cursor_column;
        drawn_cursor_row_ = cursor_row;
        drawn_cursor_colour_ = cursor_colour;
        // At column 1, row 2 this is x 0, y 16 + 13 = 29, nine pixels wide and two high.
        page_show_cursor((cursor_column - 1) * cell_width, (cursor_row - 1) * cell_height + cursor_first_scan_line,
                         cell_width, cursor_last_scan_line - cursor_first_scan_line + 1,
                         static_cast<int>(cursor_colour));
    }
}

void start_page_blinking(double clock_zero_ms)
{
    // The 64-bit constants are narrowed to match the int parameters of the script call.
    page_start_blinking(clock_zero_ms, static_cast<int>(vga_frames_per_second), static_cast<int>(cursor_blink_frames),
                        static_cast<int>(character_blink_frames));
}

void hold_page_blink(BlinkPhase phase) { page_hold_blink(phase.characters_on ? 1 : 0, phase.cursor_on ? 1 : 0); }

}  // namespace laama
