#include "web/canvas_picture.h"

#include <emscripten.h>

#include <algorithm>

// clang-format off
EM_JS(void, page_show_rows, (const std::uint32_t* canvas_bytes, int first_pixel_row, int pixel_rows), {
    laamaPage.showRows(canvas_bytes, first_pixel_row, pixel_rows);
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
    for (int row = 1; row <= screen_rows; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
            if (!drawn_ || cell_looks_different({page, cursor_column, cursor_row, phase},
                                                {drawn_page_, drawn_cursor_column_, drawn_cursor_row_, drawn_phase_},
                                                column, row)) {
                draw_text_cell(page, column, row, cursor_column, cursor_row, phase, pixels_);
                first_row = std::min(first_row, row);
                last_row = row;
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
    const std::size_t from = static_cast<std::size_t>(first_row - 1) * cell_height * text_pixels_wide;
    const std::size_t to = static_cast<std::size_t>(last_row) * cell_height * text_pixels_wide;
    for (std::size_t i = from; i < to; ++i) {
        const std::uint32_t rgb = pixels_[i];
        canvas_bytes_[i] = 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    }
    page_show_rows(canvas_bytes_.data(), (first_row - 1) * cell_height, (last_row - first_row + 1) * cell_height);
}

}  // namespace laama
