/*
 * Compares two looks cell by cell and redraws just the cells that differ. Each change is kept
 * twice, as a bit per cell and as a span per row. Drawing walks a row's span and tests the bits
 * inside it.
 */
#include "vga/changed_cells.h"

namespace laama {

ChangedCells ChangedCells::between(const TextLook& now, const TextLook& before)
{
    ChangedCells cells;
    for (int row = 1; row <= screen_rows; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
            if (cell_looks_different(now, before, column, row)) {
                cells.mark(column, row);
            }
        }
    }
    return cells;
}

ChangedCells ChangedCells::every_cell()
{
    ChangedCells cells;
    for (int row = 1; row <= screen_rows; ++row) {
        cells.rows_[static_cast<std::size_t>(row - 1)].set();
        cells.spans_[static_cast<std::size_t>(row - 1)] = CellSpan{1, screen_columns};
    }
    return cells;
}

bool ChangedCells::any() const
{
    for (const CellSpan& span : spans_) {
        if (span.first != 0) {
            return true;
        }
    }
    return false;
}

// Columns of a row must be marked left to right, since each call moves the span's end: 5 then 9
// gives 5 to 9.
void ChangedCells::mark(int column, int row)
{
    rows_[static_cast<std::size_t>(row - 1)].set(static_cast<std::size_t>(column - 1));
    CellSpan& span = spans_[static_cast<std::size_t>(row - 1)];
    span.first = span.first == 0 ? column : span.first;
    span.last = column;
}

void draw_changed_cells(const TextLook& look, const ChangedCells& cells, std::span<std::uint32_t> pixels)
{
    for (int row = 1; row <= screen_rows; ++row) {
        const CellSpan span = cells.span(row);
        // An empty row has the span 0 to 0, so without the zero test column 0 would be looked up.
        for (int column = span.first; column != 0 && column <= span.last; ++column) {
            if (cells.changed(column, row)) {
                draw_text_cell(look.page, column, row, look.cursor_column, look.cursor_row, look.phase, pixels);
            }
        }
    }
}

}  // namespace laama
