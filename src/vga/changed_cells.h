// Which cells of the screen look different between two moments, worked out
// once for every use of them: the window's redraw and the video's frames.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>

#include "console/screen_page.h"
#include "vga/vga_text.h"

namespace laama {

// The columns (from 1) of a row from its first to its last changed cell.
struct CellSpan {
    int first;
    int last;
    bool operator==(const CellSpan&) const = default;
};

class ChangedCells {
public:
    // The cells that look different in `now` than in `before`.
    static ChangedCells between(const TextLook& now, const TextLook& before);
    // Every cell, as when nothing was drawn before.
    static ChangedCells every_cell();

    bool any() const;
    bool changed(int column, int row) const
    {
        return rows_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
    }
    // The row's (from 1) changed cells and those between them; first 0 when none.
    CellSpan span(int row) const { return spans_[static_cast<std::size_t>(row - 1)]; }

private:
    void mark(int column, int row);

    std::array<std::bitset<screen_columns>, screen_rows> rows_{};
    std::array<CellSpan, screen_rows> spans_{};
};

// Draws into the 720x400 `pixels` the cells of `look` that `cells` marks.
void draw_changed_cells(const TextLook& look, const ChangedCells& cells, std::span<std::uint32_t> pixels);

}  // namespace laama
