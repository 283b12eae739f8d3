/*
 * Makes one PNG sheet of the run's screens, a labelled tile for each scene. StoryboardRecorder
 * passes each key code and the end screen to StoryboardScenes, which merges screens that differ
 * little and keeps the rest as tiles. Nothing is drawn until finish(), where write_storyboard()
 * works down the sheet band by band. It takes its measures from storyboard_layout(), so the two
 * must agree on the number of rows.
 */
#include "recording/storyboard.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "console/console_state.h"
#include "output/output_file.h"
#include "output/printable.h"
#include "recording/png_image.h"
#include "run/key_script.h"
#include "vga/sharp_scale.h"

namespace laama {

namespace {

// Both phases are on, so a tile does not depend on where the blinking stood when the key was
// taken.
constexpr BlinkPhase everything_shown{true, true};

// A count of 0 or less means one derived from the width, within 1 to storyboard_max_columns. A
// count given by the caller is not limited here.
int columns_of(StoryboardShape shape)
{
    return shape.columns > 0 ? shape.columns
                             : std::clamp(shape.width / storyboard_column_width, 1, storyboard_max_columns);
}

int tile_width_of(StoryboardShape shape)
{
    const int columns = columns_of(shape);
    // There is a gap on both sides of each tile, so one more gap than columns. With a gap of 10, a
    // width of 1002 and 3 columns, a tile is 962 / 3 = 320 wide, and 2 pixels are left over.
    return (shape.width - (columns + 1) * storyboard_gap) / columns;
}

// Draws `text` (CP437) into one row of glyph pixels: glyph row `glyph_row`
// from x on, no further than `limit`. Returns where the text ends.
int draw_label_row(std::string_view text, int x, int limit, int glyph_row, std::uint32_t colour,
                   std::span<std::uint32_t> row)
{
    for (const char byte : text) {
        for (int column = 0; column < cell_width && x + column < limit; ++column) {
            if (glyph_pixel(static_cast<std::uint8_t>(byte), column, glyph_row)) {
                row[static_cast<std::size_t>(x + column)] = colour;
            }
        }
        // Moves on even past `limit`, where pixels are merely not drawn, so a text placed after a
        // cut-off one draws nothing.
        x += cell_width;
    }
    return x;
}

// Hears only of key codes and the end; screens that come and go between two keys leave no tile.
class StoryboardRecorder final : public Recorder {
public:
    // Opened at the start, so a path that cannot be written is refused
    // before the run; the sheet is written at the end.
    StoryboardRecorder(const std::filesystem::path& path, StoryboardShape shape)
        : file_(path, OutputFile::Sync::to_disk, OutputFile::Devices::written_to, finishing_interrupted), shape_(shape)
    {
    }

    void code_taken(const Screen& screen, Micros at, std::uint8_t code) override { scenes_.code_taken(screen, at, code); }

    void finish(const Screen& screen, Micros at) override
    {
        scenes_.end(screen, at);
        if (!write_storyboard(file_.stream(), scenes_.tiles(), shape_)) {
            // write_storyboard() returns false for an interruption as well as for a failure, so
            // the interruption is looked at first.
            file_.stop_if_interrupted();
            throw OutputError(cannot_write(file_.path(), png_failure_reason(file_.stream())));
        }
        file_.commit();
    }

private:
    OutputFile file_;
    StoryboardShape shape_;
    StoryboardScenes scenes_;
};

}  // namespace

StoryboardLayout storyboard_layout(int tile_count, StoryboardShape shape)
{
    const int columns = columns_of(shape);
    const int tile_width = tile_width_of(shape);
    // Three quarters of the width to the nearest pixel: 320 gives 240, and 322 gives 242.
    const int tile_height = (tile_width * 3 + 2) / 4;
    // Rounded up, so 7 tiles in 3 columns take 3 rows. No tiles still take one, as in
    // write_storyboard().
    const int rows = std::max(1, (tile_count + columns - 1) / columns);
    const int spare = shape.width - columns * tile_width - (columns + 1) * storyboard_gap;
    // Half of the pixels left over by the division go to the left margin, which centres the tiles.
    // The height starts at 0 because band_height() is asked of the layout itself on the next line.
    StoryboardLayout layout{columns, tile_width, tile_height, shape.width, 0, storyboard_gap + spare / 2};
    layout.height = storyboard_gap + rows * layout.band_height();
    return layout;
}

std::string storyboard_shape_problem(StoryboardShape shape)
{
    // Also catches a count so large that the gaps alone exceed the width, which makes the tile
    // width negative.
    if (tile_width_of(shape) >= storyboard_min_tile_width) {
        return {};
    }
    return "--storyboard-columns " + std::to_string(columns_of(shape)) + " makes tiles narrower than " +
           std::to_string(storyboard_min_tile_width) + " pixels in a sheet " + std::to_string(shape.width) +
           " pixels wide";
}

std::string storyboard_path_problem(const std::filesystem::path& path)
{
    std::string name = path.filename().string();
    // Lowers ASCII letters only, whatever the locale, so "Sheet.PNG" is accepted.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (name.ends_with(".png")) {
        return {};
    }
    return "--storyboard " + printable_path(path) + ": the name must end in .png";
}

int differing_cells(const Page& a, const Page& b)
{
    int cells = 0;
    // A cell is two bytes, and a difference in either or both counts once. Bytes beyond the
    // visible page are ignored.
    for (int i = 0; i < visible_page_bytes; i += 2) {
        cells += a[static_cast<std::size_t>(i)] != b[static_cast<std::size_t>(i)] ||
                 a[static_cast<std::size_t>(i) + 1] != b[static_cast<std::size_t>(i) + 1];
    }
    return cells;
}

// The name from the key script comes first; the rest are fallbacks for codes without one. Then 3
// gives Ctrl+C, 'a' gives itself, 28 gives code:28, and an extended 71 gives ext:71.
std::string storyboard_key_name(bool extended, std::uint8_t code)
{
    if (const auto name = key_script_name(extended, code); !name.empty()) {
        return std::string(name);
    }
    if (extended) {
        return "ext:" + std::to_string(code);
    }
    if (code >= 1 && code <= 26) {
        return std::string("Ctrl+") + static_cast<char>('A' + code - 1);
    }
    // Below the space are controls; 0xFF is a blank.
    if (code > ' ' && code != 0xFF) {
        return std::string(1, static_cast<char>(code));
    }
    return "code:" + std::to_string(code);
}

std::string storyboard_label(int number, Micros at)
{
    const long long ms = at / 1000;
    char text[48];
    // Tile 4 at 75,250,000 microseconds reads "4  01:15.250", with two spaces after it to set off
    // the key. Minutes run on past 59, so an hour is 60:00.000.
    std::snprintf(text, sizeof text, "%d  %02lld:%02lld.%03lld  ", number, ms / 60'000, ms / 1000 % 60, ms % 1000);
    return text;
}

// An extended key comes as two codes, a 0 and then its own, in two calls. The flag carries the 0
// over to the second call, where even another 0 counts as the second half.
void StoryboardScenes::code_taken(const Screen& screen, Micros at, std::uint8_t code)
{
    if (after_extended_prefix_) {
        after_extended_prefix_ = false;
        // The key began with the 0 where the last tile stands.
        tiles_.back().key = storyboard_key_name(true, code);
        // If the screen changed enough between the two codes, this adds a second tile with the
        // same name; otherwise it replaces the first.
        add(screen, at, tiles_.back().key);
        return;
    }
    after_extended_prefix_ = code == 0;
    add(screen, at, storyboard_key_name(false, code));
}

void StoryboardScenes::end(const Screen& screen, Micros at) { add(screen, at, std::string(storyboard_end_name)); }

void StoryboardScenes::add(const Screen& screen, Micros at, std::string key)
{
    StoryboardTile tile{screen.page, screen.cursor_column, screen.cursor_row, at, std::move(key)};
    // Within the limit the newer screen, time and key replace the last tile. The next comparison
    // is with that newer screen, so text typed letter by letter stays one tile however much it
    // adds up to.
    if (!tiles_.empty() && differing_cells(tiles_.back().page, screen.page) <= storyboard_scene_cells) {
        tiles_.back() = std::move(tile);
    } else {
        tiles_.push_back(std::move(tile));
    }
}

// A PNG row spans every tile beside it and rows go out top to bottom, so all screens of a band are
// drawn before its first row. Results of write_row() are not checked: after a failure every later
// call returns false, so finish() reports it.
bool write_storyboard(std::FILE* file, const std::vector<StoryboardTile>& tiles, StoryboardShape shape)
{
    const auto layout = storyboard_layout(static_cast<int>(tiles.size()), shape);
    const auto columns = static_cast<std::size_t>(layout.columns);
    // All tiles are the same size, so one set of taps for each direction serves the whole sheet.
    const auto column_taps = sharp_scale_taps(text_pixels_wide, layout.tile_width);
    const auto row_taps = sharp_scale_taps(text_pixels_high, layout.tile_height);
    PngRowWriter png(file, layout.width, layout.height);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(layout.width));
    // Enough for one band and reused by the next, so memory does not grow with the number of
    // bands.
    std::vector<std::vector<std::uint32_t>> screens(std::min(columns, tiles.size()),
                                                    std::vector<std::uint32_t>(text_pixels_wide * text_pixels_high));
    const auto blank_rows = [&](int count) {
        std::fill(row.begin(), row.end(), storyboard_background);
        for (int y = 0; y < count; ++y) {
            png.write_row(row);
        }
    };
    blank_rows(storyboard_gap);
    // Runs once even without tiles, to write the one row of tiles the layout counts.
    for (std::size_t first = 0; first < std::max<std::size_t>(tiles.size(), 1); first += columns) {
        // The inner min keeps the unsigned subtraction from wrapping. With 7 tiles in 3 columns,
        // `first` is 0, 3 and 6, and `count` is 3, 3 and 1.
        const std::size_t count = std::min(tiles.size() - std::min(first, tiles.size()), columns);
        for (std::size_t i = 0; i < count; ++i) {
            const auto& tile = tiles[first + i];
            draw_text_screen(tile.page, tile.cursor_column, tile.cursor_row, everything_shown, screens[i]);
        }
        const int label_top = (storyboard_label_height - cell_height) / 2;
        blank_rows(label_top);
        for (int glyph_row = 0; glyph_row < cell_height; ++glyph_row) {
            std::fill(row.begin(), row.end(), storyboard_background);
            for (std::size_t i = 0; i < count; ++i) {
                const int x = layout.tile_x(static_cast<int>(first + i));
                const int limit = x + layout.tile_width;
                const auto& tile = tiles[first + i];
                const int key_x = draw_label_row(storyboard_label(static_cast<int>(first + i) + 1, tile.at), x, limit,
                                                 glyph_row, storyboard_label_colour, row);
                draw_label_row(tile.key, key_x, limit, glyph_row, storyboard_key_colour, row);
            }
            png.write_row(row);
        }
        // Takes what is left rather than label_top again, so an odd remainder does not lose a row.
        blank_rows(storyboard_label_height - cell_height - label_top);
        for (int y = 0; y < layout.tile_height; ++y) {
            std::fill(row.begin(), row.end(), storyboard_background);
            for (std::size_t i = 0; i < count; ++i) {
                const int x = layout.tile_x(static_cast<int>(first + i));
                for (int column = 0; column < layout.tile_width; ++column) {
                    row[static_cast<std::size_t>(x + column)] =
                        sharp_scaled_pixel(screens[i], text_pixels_wide, column_taps[static_cast<std::size_t>(column)],
                                           row_taps[static_cast<std::size_t>(y)]);
                }
            }
            png.write_row(row);
        }
        blank_rows(storyboard_gap);
        // Asked once for each band, so an interruption takes effect only after the current band is
        // written.
        if (finishing_interrupted()) {
            return false;
        }
    }
    return png.finish();
}

std::unique_ptr<Recorder> make_storyboard_recorder(std::filesystem::path path, StoryboardShape shape)
{
    return std::make_unique<StoryboardRecorder>(std::move(path), shape);
}

}  // namespace laama
