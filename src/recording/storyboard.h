// A contact sheet of a run: the screen before each key the program took,
// where the page had changed, each tile labelled with its program time.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/program_clock.h"
#include "console/screen_page.h"
#include "recording/recorder.h"
#include "vga/vga_text.h"

namespace laama {

inline constexpr int storyboard_max_width = 8000;
inline constexpr int storyboard_gap = 4;           // between tiles and around the sheet
inline constexpr int storyboard_label_height = cell_height + 4;
inline constexpr std::uint32_t storyboard_background = 0x202020;
inline constexpr std::uint32_t storyboard_label_colour = 0xAAAAAA;

struct StoryboardTile {
    Page page;
    int cursor_column;
    int cursor_row;
    Micros at;
};

struct StoryboardLayout {
    int columns;
    int width;
    int height;
    // Top left corner of tile `index`'s screen image; its label is above it.
    int tile_x(int index) const { return storyboard_gap + (index % columns) * (text_pixels_wide + storyboard_gap); }
    static constexpr int band_height = storyboard_label_height + text_pixels_high + storyboard_gap;
    int tile_y(int index) const { return storyboard_gap + (index / columns) * band_height + storyboard_label_height; }
};

// As many columns as keep the sheet within storyboard_max_width.
StoryboardLayout storyboard_layout(int tile_count);

// mm:ss.mmm
std::string storyboard_label(Micros at);

// Writes the sheet as PNG, one band of tiles at a time: every tile drawn by
// the VGA renderer with blinking characters and the cursor shown. False
// when the PNG could not be written.
bool write_storyboard(std::FILE* file, const std::vector<StoryboardTile>& tiles);

// Writes the sheet to `path` when the run ends.
std::unique_ptr<Recorder> make_storyboard_recorder(std::filesystem::path path);

}  // namespace laama
