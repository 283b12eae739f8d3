// The VGA pixels on a window's surface: which cells to draw anew, and the
// sharp scaling of the picture to the window's size.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "console/screen_page.h"
#include "vga/changed_cells.h"
#include "vga/sharp_scale.h"
#include "vga/vga_text.h"

namespace laama {

// Blocks of cells (x, y: screen column and row from 1; w, h in cells), one
// for each screen row with a changed cell, from its first to its last.
struct ChangedRows {
    std::array<SDL_Rect, screen_rows> blocks{};
    int count = 0;
};

// Draws into the 720x400 `pixels` every cell that looks different in `now`
// than in `before`, or every cell when `all`; the rows that changed.
ChangedRows draw_changed_cells(const TextLook& now, const TextLook& before, bool all, std::span<std::uint32_t> pixels);

// How the 720x400 pixels map onto the window's surface.
class SurfaceScaler {
public:
    // Maps the picture onto a surface that is new or of a new size; false
    // when the surface is the one already mapped.
    bool fit_to(SDL_Surface* surface);

    // Scales a block of cells (as in ChangedRows) from the pixels onto the
    // surface; the window rectangle it covers.
    SDL_Rect scale_cells(SDL_Surface* surface, std::span<const std::uint32_t> pixels, SDL_Rect cells);

private:
    SDL_Surface* surface_ = nullptr;
    int surface_width_ = 0;
    int surface_height_ = 0;
    SDL_Rect picture_{};
    std::vector<ScaleTap> column_taps_;
    std::vector<ScaleTap> row_taps_;
    std::array<TapSpan, screen_columns> column_spans_{};
    std::array<TapSpan, screen_rows> row_spans_{};
    std::vector<std::uint32_t> scaled_row_;
};

}  // namespace laama
