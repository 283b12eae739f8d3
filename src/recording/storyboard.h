// A contact sheet of a run: one tile per scene, each the last screen of its
// scene drawn at 4:3 in square pixels, labelled with its number, program
// time and the key the program took there, and with subtitles on, with the
// subtitles of that moment under it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/program_clock.h"
#include "console/screen_page.h"
#include "recording/recorder.h"
#include "vga/vga_text.h"

namespace laama {

// A screen before a key that differs from the screen before the previous
// key in no more cells than this continues that key's scene: a key's echo,
// with a character or two the other side typed meanwhile. A line of speech,
// a question or a move of the selector changes more.
inline constexpr int storyboard_scene_cells = 3;

// A sheet as wide as a full HD screen, in columns of tiles about this wide.
inline constexpr int storyboard_default_width = 1920;
inline constexpr int storyboard_column_width = 480;
inline constexpr int storyboard_min_width = 320;
inline constexpr int storyboard_max_width = 8000;
inline constexpr int storyboard_max_columns = 32;
// Below this 80 columns of text are a blur and the label does not fit.
inline constexpr int storyboard_min_tile_width = 160;

inline constexpr int storyboard_gap = 4;  // between tiles and around the sheet
inline constexpr int storyboard_label_height = cell_height + 4;
inline constexpr std::uint32_t storyboard_background = 0x202020;
inline constexpr std::uint32_t storyboard_label_colour = 0xAAAAAA;
inline constexpr std::uint32_t storyboard_key_colour = 0xFFFFFF;
inline constexpr std::uint32_t storyboard_subtitle_colour = 0xFFFF55;

// The width of the sheet and its columns; 0 columns: as many as
// storyboard_column_width gives.
struct StoryboardShape {
    int width = storyboard_default_width;
    int columns = 0;
};

struct StoryboardLayout {
    int columns;
    int tile_width;
    int tile_height;  // 3/4 of the width: the screen's 4:3
    int width;
    int height;
    int left;  // margin before the first column: the gap and half of what the columns leave over
    int subtitle_height = 0;  // under each screen image: its subtitles' rows, or none without subtitles
    int band_height() const { return storyboard_label_height + tile_height + subtitle_height + storyboard_gap; }
    // Top left corner of tile `index`'s screen image; its label is above it.
    int tile_x(int index) const { return left + (index % columns) * (tile_width + storyboard_gap); }
    int tile_y(int index) const { return storyboard_gap + (index / columns) * band_height() + storyboard_label_height; }
};

// With `subtitle_rows` rows of subtitles under each screen image.
StoryboardLayout storyboard_layout(int tile_count, StoryboardShape shape, int subtitle_rows = 0);

// Why a sheet cannot have this shape (tiles narrower than
// storyboard_min_tile_width), or empty.
std::string storyboard_shape_problem(StoryboardShape shape);

// Why a storyboard cannot be written under this name (it must end in
// .png, any case), or empty.
std::string storyboard_path_problem(const std::filesystem::path& path);

struct StoryboardTile {
    Page page;
    int cursor_column;
    int cursor_row;
    Micros at;
    std::string key;  // CP437, as the label shows it
    std::vector<std::string> subtitles{};  // UTF-8, the lines shown at that moment
};

// The cells of the 80x25 screen whose character or attribute differ.
int differing_cells(const Page& a, const Page& b);

// A key as a label names it: as a key script does ("Enter", "F1", "Alt+X"),
// a character as itself (CP437), Ctrl+A to Ctrl+Z, else code:N or ext:N.
std::string storyboard_key_name(bool extended, std::uint8_t code);
inline constexpr std::string_view storyboard_end_name = "the end";

// "12  01:23.456  ": the tile's number and program time (mm:ss.mmm), the
// text before its key.
std::string storyboard_label(int number, Micros at);

// The scenes of a run as its key codes are taken.
class StoryboardScenes {
public:
    // The subtitle lines shown from now on (subtitles are on from the first call).
    void subtitles_shown(const std::vector<std::string>& lines);
    void code_taken(const Screen& screen, Micros at, std::uint8_t code);
    void end(const Screen& screen, Micros at);
    const std::vector<StoryboardTile>& tiles() const { return tiles_; }
    bool with_subtitles() const { return with_subtitles_; }

private:
    void add(const Screen& screen, Micros at, std::string key);

    std::vector<StoryboardTile> tiles_;
    bool after_extended_prefix_ = false;  // the last code was the 0 of a two-code key
    bool with_subtitles_ = false;
    std::vector<std::string> subtitles_;
};

// Writes the sheet as PNG, one band of tiles at a time, every tile the VGA
// renderer's image with blinking characters and the cursor shown, sharply
// scaled. False when the PNG could not be written.
// With subtitles, every tile has room under it for the most lines a tile's
// subtitles take at its width.
bool write_storyboard(std::FILE* file, const std::vector<StoryboardTile>& tiles, StoryboardShape shape,
                      bool with_subtitles = false);

// Writes the sheet to `path` when the run ends.
std::unique_ptr<Recorder> make_storyboard_recorder(std::filesystem::path path, StoryboardShape shape);

}  // namespace laama
