// The VGA text screen drawn into the page's canvases.
#pragma once

#include <cstdint>
#include <vector>

#include "console/screen_page.h"
#include "vga/vga_text.h"

namespace laama {

// The page shows the screen in three layers: the characters as shown, the
// blinking characters as hidden, and the cursor's lines. It draws the blink
// turns itself, in the text mode's phases, so a screen that only blinks
// never wakes the show. This keeps both layers' pixels and hands the page
// the rectangle of cells that changed, the rectangle of the cells that
// blink, and the cursor's lines and colour when they change.
class CanvasPicture {
public:
    void show(const Page& page, int cursor_column, int cursor_row);

private:
    void draw_cell(const Page& page, int column, int row);

    bool drawn_ = false;
    Page drawn_page_{};
    int drawn_cursor_column_ = 0;
    int drawn_cursor_row_ = 0;
    std::uint32_t drawn_cursor_colour_ = 0;
    std::vector<std::uint32_t> cell_pixels_ = std::vector<std::uint32_t>(text_pixels_wide * text_pixels_high);
    // Canvas bytes (red, green, blue, alpha) that the page paints from: the
    // characters shown, and the blinking ones hidden over transparency.
    std::vector<std::uint32_t> shown_bytes_ = std::vector<std::uint32_t>(text_pixels_wide * text_pixels_high);
    std::vector<std::uint32_t> hidden_bytes_ = std::vector<std::uint32_t>(text_pixels_wide * text_pixels_high);
};

// Starts the page's blinking, its phases counted from this time of
// performance.now() as the program clock's zero.
void start_page_blinking(double clock_zero_ms);
// Holds the page's layers in one blink phase (a still picture).
void hold_page_blink(BlinkPhase phase);

}  // namespace laama
