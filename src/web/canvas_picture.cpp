#include "web/canvas_picture.h"

#include <emscripten.h>

#include <algorithm>

// clang-format off
EM_JS(void, page_show_rect, (const std::uint32_t* canvas_bytes, int x, int y, int width, int height), {
    laamaPage.showRect(canvas_bytes, x, y, width, height);
});
// clang-format on

namespace laama {

void CanvasPicture::show(const Page& page, int cursor_column, int cursor_row, BlinkPhase phase)
{
    if (drawn_ && page == drawn_page_ && cursor_column == drawn_cursor_column_ && cursor_row == drawn_cursor_row_ &&
        phase == drawn_phase_) {
        return;
    }
    int first_row = screen_rows + 1;
    int last_row = 0;
    int first_column = screen_columns + 1;
    int last_column = 0;
    for (int row = 1; row <= screen_rows; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
            if (!drawn_ || cell_looks_different({page, cursor_column, cursor_row, phase},
                                                {drawn_page_, drawn_cursor_column_, drawn_cursor_row_, drawn_phase_},
                                                column, row)) {
                draw_text_cell(page, column, row, cursor_column, cursor_row, phase, pixels_);
                first_row = std::min(first_row, row);
                last_row = row;
                first_column = std::min(first_column, column);
                last_column = std::max(last_column, column);
            }
        }
    }
    drawn_ = true;
    drawn_page_ = page;
    drawn_cursor_column_ = cursor_column;
    drawn_cursor_row_ = cursor_row;
    drawn_phase_ = phase;
    if (last_row == 0) {
        return;
    }
    const int x = (first_column - 1) * cell_width;
    const int y = (first_row - 1) * cell_height;
    const int width = (last_column - first_column + 1) * cell_width;
    const int height = (last_row - first_row + 1) * cell_height;
    for (int pixel_row = y; pixel_row < y + height; ++pixel_row) {
        const std::size_t line = static_cast<std::size_t>(pixel_row) * text_pixels_wide;
        for (std::size_t i = line + x; i < line + x + width; ++i) {
            const std::uint32_t rgb = pixels_[i];
            canvas_bytes_[i] = 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
        }
    }
    page_show_rect(canvas_bytes_.data(), x, y, width, height);
}

void CanvasPicture::blink_to(BlinkPhase phase)
{
    if (drawn_ && phase != drawn_phase_) {
        show(drawn_page_, drawn_cursor_column_, drawn_cursor_row_, phase);
    }
}

}  // namespace laama
