#include "recording/storyboard.h"

#include <algorithm>
#include <cstdio>

#include "console/console_state.h"
#include "output/output_file.h"
#include "recording/png_image.h"

namespace laama {

namespace {

constexpr BlinkPhase everything_shown{true, true};

void draw_label(const std::string& text, int x, int y, int sheet_width, std::vector<std::uint32_t>& pixels)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto character = static_cast<std::uint8_t>(text[i]);
        for (int row = 0; row < cell_height; ++row) {
            std::uint32_t* line = &pixels[static_cast<std::size_t>((y + row) * sheet_width + x) + i * cell_width];
            for (int column = 0; column < cell_width; ++column) {
                if (glyph_pixel(character, column, row)) {
                    line[column] = storyboard_label_colour;
                }
            }
        }
    }
}

class StoryboardRecorder final : public Recorder {
public:
    // Opened at the start, so a path that cannot be written is refused
    // before the run; the sheet is written at the end.
    explicit StoryboardRecorder(const std::filesystem::path& path) : file_(path) {}

    void code_taken(const Screen& screen, Micros at) override { add_if_changed(screen, at); }

    void finish(const Screen& screen, Micros at) override
    {
        add_if_changed(screen, at);
        if (!write_storyboard(file_.stream(), tiles_)) {
            file_.stop_if_interrupted();
            throw OutputError(cannot_write(file_.path(), png_failure_reason(file_.stream())));
        }
        file_.commit();
    }

private:
    void add_if_changed(const Screen& screen, Micros at)
    {
        if (!tiles_.empty() && tiles_.back().page == screen.page) {
            return;
        }
        tiles_.push_back(StoryboardTile{screen.page, screen.cursor_column, screen.cursor_row, at});
    }

    OutputFile file_;
    std::vector<StoryboardTile> tiles_;
};

}  // namespace

StoryboardLayout storyboard_layout(int tile_count)
{
    const int most_columns = (storyboard_max_width - storyboard_gap) / (text_pixels_wide + storyboard_gap);
    const int columns = std::clamp(tile_count, 1, most_columns);
    const int rows = std::max(1, (tile_count + columns - 1) / columns);
    return StoryboardLayout{columns, storyboard_gap + columns * (text_pixels_wide + storyboard_gap),
                            storyboard_gap + rows * (storyboard_label_height + text_pixels_high + storyboard_gap)};
}

std::string storyboard_label(Micros at)
{
    const long long ms = at / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld.%03lld", ms / 60'000, ms / 1000 % 60, ms % 1000);
    return text;
}

bool write_storyboard(std::FILE* file, const std::vector<StoryboardTile>& tiles)
{
    const auto layout = storyboard_layout(static_cast<int>(tiles.size()));
    const auto width = static_cast<std::size_t>(layout.width);
    std::vector<std::uint32_t> palette(vga_palette.begin(), vga_palette.end());
    palette.push_back(storyboard_background);
    palette.push_back(storyboard_label_colour);
    PngRowWriter png(file, layout.width, layout.height, palette);
    std::vector<std::uint32_t> band(width * StoryboardLayout::band_height, storyboard_background);
    std::vector<std::uint32_t> screen(text_pixels_wide * text_pixels_high);
    const std::span<const std::uint32_t> top_margin(band.data(), width);
    for (int y = 0; y < storyboard_gap; ++y) {
        png.write_row(top_margin);
    }
    for (std::size_t first = 0; first < std::max<std::size_t>(tiles.size(), 1); first += static_cast<std::size_t>(layout.columns)) {
        std::fill(band.begin(), band.end(), storyboard_background);
        const std::size_t last = std::min(tiles.size(), first + static_cast<std::size_t>(layout.columns));
        for (std::size_t index = first; index < last; ++index) {
            const auto& tile = tiles[index];
            const auto x = static_cast<std::size_t>(layout.tile_x(static_cast<int>(index)));
            draw_label(storyboard_label(tile.at), static_cast<int>(x), 2, layout.width, band);
            draw_text_screen(tile.page, tile.cursor_column, tile.cursor_row, everything_shown, screen);
            for (std::size_t row = 0; row < text_pixels_high; ++row) {
                std::copy_n(&screen[row * text_pixels_wide], text_pixels_wide,
                            &band[(storyboard_label_height + row) * width + x]);
            }
        }
        for (std::size_t row = 0; row < StoryboardLayout::band_height; ++row) {
            png.write_row(std::span(&band[row * width], width));
        }
        if (finishing_interrupted()) {
            return false;
        }
    }
    return png.finish();
}

std::unique_ptr<Recorder> make_storyboard_recorder(std::filesystem::path path)
{
    return std::make_unique<StoryboardRecorder>(std::move(path));
}

}  // namespace laama
