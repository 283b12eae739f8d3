/*
 * Redraws changed text cells in an unscaled pixel buffer, then scales chosen blocks of cells onto
 * the window's surface. The blocks that draw_changed_cells returns are in cells counted from 1,
 * the form scale_cells takes. fit_to must have run for the current surface first, because
 * scale_cells reads the tables it builds.
 */
#include "modules/sdl/window_surface.h"

#include <algorithm>
#include <cstddef>

namespace laama {

ChangedRows draw_changed_cells(const TextLook& now, const TextLook& before, bool all, std::span<std::uint32_t> pixels)
{
    const ChangedCells cells = all ? ChangedCells::every_cell() : ChangedCells::between(now, before);
    draw_changed_cells(now, cells, pixels);
    ChangedRows changed;
    for (int row = 1; row <= screen_rows; ++row) {
        const CellSpan span = cells.span(row);
        // Columns count from 1, so a first of 0 means the row has no changed cell. A span from 5
        // to 9 becomes a block 5 cells wide.
        if (span.first != 0) {
            changed.blocks[changed.count++] = SDL_Rect{span.first, row, span.last - span.first + 1, 1};
        }
    }
    return changed;
}

bool SurfaceScaler::fit_to(SDL_Surface* surface)
{
    // The pointer is compared too, since a new surface of the same size holds none of the old
    // picture. True tells the caller to redraw everything.
    if (surface->w == surface_width_ && surface->h == surface_height_ && surface == surface_) {
        return false;
    }
    surface_ = surface;
    surface_width_ = surface->w;
    surface_height_ = surface->h;
    const PixelRect rect = picture_rect(surface->w, surface->h);
    picture_ = SDL_Rect{rect.x, rect.y, rect.w, rect.h};
    column_taps_ = sharp_scale_taps(text_pixels_wide, rect.w);
    row_taps_ = sharp_scale_taps(text_pixels_high, rect.h);
    for (int column = 0; column < screen_columns; ++column) {
        // The end is inclusive: column 0 covers source pixels 0 to cell_width - 1.
        column_spans_[column] = target_span(column_taps_, column * cell_width, (column + 1) * cell_width - 1);
    }
    for (int row = 0; row < screen_rows; ++row) {
        row_spans_[row] = target_span(row_taps_, row * cell_height, (row + 1) * cell_height - 1);
    }
    scaled_row_.resize(static_cast<std::size_t>(std::max(rect.w, 0)));
    return true;
}

SDL_Rect SurfaceScaler::scale_cells(SDL_Surface* surface, std::span<const std::uint32_t> pixels, SDL_Rect cells)
{
    // Turns cells counted from 1 into table indexes: x 3 with w 2 runs from index 2 to index 3.
    const TapSpan columns{column_spans_[cells.x - 1].begin, column_spans_[cells.x + cells.w - 2].end};
    const TapSpan rows{row_spans_[cells.y - 1].begin, row_spans_[cells.y + cells.h - 2].end};
    const int width = columns.end - columns.begin;
    // A picture scaled very small may leave these cells no pixels, and the empty rectangle says
    // so.
    if (width <= 0 || rows.end <= rows.begin) {
        return SDL_Rect{0, 0, 0, 0};
    }
    // True only when a lock was needed and obtained, so the unlock below always has its match.
    const bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
    const int bytes_per_pixel = surface->format->BytesPerPixel;
    for (int y = rows.begin; y < rows.end; ++y) {
        for (int x = columns.begin; x < columns.end; ++x) {
            scaled_row_[static_cast<std::size_t>(x - columns.begin)] =
                sharp_scaled_pixel(pixels, text_pixels_wide, column_taps_[x], row_taps_[y]);
        }
        // The pitch is in bytes and may include padding, so the address is worked out in bytes.
        auto* target = static_cast<std::uint8_t*>(surface->pixels) +
                       static_cast<std::ptrdiff_t>(picture_.y + y) * surface->pitch +
                       static_cast<std::ptrdiff_t>(picture_.x + columns.begin) * bytes_per_pixel;
        // Converts one row at a time from 4-byte pixels to whatever format the window uses.
        SDL_ConvertPixels(width, 1, SDL_PIXELFORMAT_RGB888, scaled_row_.data(), width * 4, surface->format->format,
                          target, surface->pitch);
    }
    if (locked) {
        SDL_UnlockSurface(surface);
    }
    // In surface coordinates, with the picture's offset added, ready for a partial window update.
    return SDL_Rect{picture_.x + columns.begin, picture_.y + rows.begin, width, rows.end - rows.begin};
}

}  // namespace laama
