// The VGA text screen drawn into the page's canvas.
#pragma once

#include <cstdint>
#include <vector>

#include "console/screen_page.h"
#include "vga/vga_text.h"

namespace laama {

// Keeps the 720x400 picture the canvas shows and hands the page the
// rectangle of cells that look different.
class CanvasPicture {
public:
    void show(const Page& page, int cursor_column, int cursor_row, BlinkPhase phase);
    // The shown page and cursor in another blink phase.
    void blink_to(BlinkPhase phase);

private:
    bool drawn_ = false;
    Page drawn_page_{};
    int drawn_cursor_column_ = 1;
    int drawn_cursor_row_ = 1;
    BlinkPhase drawn_phase_{true, true};
    std::vector<std::uint32_t> pixels_ = std::vector<std::uint32_t>(text_pixels_wide * text_pixels_high);
    // The same pixels as canvas bytes (red, green, blue, opaque): the page
    // paints from this memory.
    std::vector<std::uint32_t> canvas_bytes_ = std::vector<std::uint32_t>(text_pixels_wide * text_pixels_high);
};

}  // namespace laama
