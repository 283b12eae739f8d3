// Storyboards of headless runs, checked against the renderer.
#include <gtest/gtest.h>
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/screen_page.h"
#include "recording/storyboard.h"
#include "run/recorded_run.h"
#include "support/run_laama.h"
#include "vga/sharp_scale.h"
#include "vga/vga_text.h"

namespace laama {
namespace {

using testing::LaamaRun;
using testing::Snapshot;
using testing::load_snapshot;
using testing::read_file;
using testing::rendered;
using testing::rgb_at;
using testing::titles_and_question;

// The label strip above a tile as the font draws `text`, in the sheet's colours.
std::vector<std::uint32_t> label_strip(const std::string& text, std::size_t key_from, int width)
{
    // Starts as plain background, so whatever the text does not cover is compared too. Characters
    // from index `key_from` on get the key colour.
    std::vector<std::uint32_t> strip(static_cast<std::size_t>(width * cell_height), storyboard_background);
    for (std::size_t i = 0; i < text.size(); ++i) {
        for (int y = 0; y < cell_height; ++y) {
            // The second condition cuts a glyph at the strip's right edge pixel by pixel; without
            // it, long text would run into the next pixel row.
            for (int x = 0; x < cell_width && static_cast<int>(i) * cell_width + x < width; ++x) {
                if (glyph_pixel(static_cast<std::uint8_t>(text[i]), x, y)) {
                    strip[static_cast<std::size_t>(y * width) + i * cell_width + static_cast<std::size_t>(x)] =
                        i < key_from ? storyboard_label_colour : storyboard_key_colour;
                }
            }
        }
    }
    return strip;
}

TEST(Storyboard, TilesAreTheScaledRenderersImagesOfTheLastScreenOfEachScene)
{
    LaamaRun run("storyboard");
    // The selector moved, no to the story, yes to the chat, a word typed in it.
    const auto result = run.run("wait:300 Enter wait:300 Enter wait:300 Down wait:300 Enter wait:300 Enter "
                                "wait:6000 \"moi\" Enter",
                                "--storyboard board.png --storyboard-width 1000 --storyboard-columns 3");
    ASSERT_EQ(result.status, 3) << result.error_output;

    std::vector<Snapshot> scenes;
    std::size_t screens = 0;
    // Works out the expected scenes from the snapshots. A screen that differs from the one before
    // in at most storyboard_scene_cells cells replaces it, otherwise it starts a scene. Comparing
    // with the latest screen, not the scene's first, keeps a slow change such as typing in one
    // scene and leaves its last screen as the tile.
    auto add = [&](const Snapshot& snapshot) {
        ++screens;
        if (!scenes.empty() && differing_cells(scenes.back().page, snapshot.page) <= storyboard_scene_cells) {
            scenes.back() = snapshot;
        } else {
            scenes.push_back(snapshot);
        }
    };
    // 10000 + n without its first digit is the four-digit name: 10012 gives "0012". The loop ends
    // at the first number without a page.
    for (int n = 1; std::filesystem::exists(result.snapshots() / (std::to_string(10000 + n).substr(1) + ".page")); ++n) {
        add(load_snapshot(result.snapshots(), std::to_string(10000 + n).substr(1)));
    }
    // The final screen has no number and must come last, as the scenes are in the order of the
    // run.
    add(load_snapshot(result.snapshots(), "final"));
    ASSERT_GE(scenes.size(), 5u);
    // At least three screens must have been merged into others.
    EXPECT_LE(scenes.size() + 3, screens) << "the typing in the chat is one scene";

    const std::string bytes = read_file(run.directory() / "board.png");
    EXPECT_EQ(bytes.find("pHYs"), std::string::npos) << "square pixels, 4:3 tiles";
    // libpng's simplified reading: the first call fills in the size from the header, then the
    // format must be set before PNG_IMAGE_SIZE can tell how many bytes to allocate. The structure
    // has to be zeroed first.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()), 0);
    image.format = PNG_FORMAT_RGB;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
    const auto layout = storyboard_layout(static_cast<int>(scenes.size()), StoryboardShape{1000, 3});
    ASSERT_EQ(static_cast<int>(image.width), 1000);
    // The height follows from the number of scenes, so a sheet with another number of rows stops
    // here, before pixels are read by this layout.
    ASSERT_EQ(static_cast<int>(image.height), layout.height);
    // The row stride of 0 above packs the rows without gaps, so pixel (x, y) is number y * width +
    // x.
    const auto pixel = [&](int x, int y) { return rgb_at(pixels, static_cast<std::size_t>(y) * image.width + x); };

    // The taps depend only on the tile size, so one set for columns and one for rows serve all the
    // tiles.
    const auto column_taps = sharp_scale_taps(text_pixels_wide, layout.tile_width);
    const auto row_taps = sharp_scale_taps(text_pixels_high, layout.tile_height);
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        const auto source = rendered(scenes[i], BlinkPhase{true, true});
        const int left = layout.tile_x(static_cast<int>(i));
        const int top = layout.tile_y(static_cast<int>(i));
        // Differing pixels are counted and checked once per tile; a check for each pixel could
        // print thousands of failures.
        int wrong = 0;
        for (int y = 0; y < layout.tile_height; ++y) {
            for (int x = 0; x < layout.tile_width; ++x) {
                wrong += pixel(left + x, top + y) !=
                         sharp_scaled_pixel(source, text_pixels_wide, column_taps[static_cast<std::size_t>(x)],
                                            row_taps[static_cast<std::size_t>(y)]);
            }
        }
        EXPECT_EQ(wrong, 0) << "tile " << i + 1 << " at " << scenes[i].at;
    }

    // The first title was left with Enter; the last tile is the end.
    const struct {
        std::size_t index;
        const char* key;
    } labels[] = {{0, "Enter"}, {scenes.size() - 1, storyboard_end_name.data()}};
    for (const auto& label : labels) {
        // Tiles are numbered from 1, indices from 0. The length of this part is also where the
        // key's colour begins.
        const std::string before_key = storyboard_label(static_cast<int>(label.index) + 1, scenes[label.index].at);
        const auto expected = label_strip(before_key + label.key, before_key.size(), layout.tile_width);
        const int left = layout.tile_x(static_cast<int>(label.index));
        // The text starts two pixels below the top of the label band, which lies directly above
        // the tile.
        const int top = layout.tile_y(static_cast<int>(label.index)) - storyboard_label_height + 2;
        int wrong = 0;
        for (int y = 0; y < cell_height; ++y) {
            for (int x = 0; x < layout.tile_width; ++x) {
                wrong += pixel(left + x, top + y) != expected[static_cast<std::size_t>(y * layout.tile_width + x)];
            }
        }
        EXPECT_EQ(wrong, 0) << "the label of tile " << label.index + 1 << " says " << before_key << label.key;
    }
}

TEST(Storyboard, TheNameMustEndInPngBeforeTheRunAndAnOldFileStays)
{
    LaamaRun run("storyboard_name");
    // run_raw leaves the key script to its caller.
    std::ofstream(run.directory() / "keys.txt") << titles_and_question;
    // The last name contains .png but does not end in it.
    for (const std::string name : {"board.jpg", "board", "board.png.old"}) {
        std::ofstream(run.directory() / name) << "old";
        const auto refused = run.run_raw("--headless --keys keys.txt --snapshots snapshots --storyboard " + name);
        EXPECT_EQ(refused.status, 2) << name;
        EXPECT_EQ(refused.error_output, "laama: --storyboard " + name + ": the name must end in .png\n");
        EXPECT_EQ(read_file(run.directory() / name), "old") << name;
        // No final snapshot means that the name was refused before the run began.
        EXPECT_FALSE(std::filesystem::exists(refused.snapshots() / "final.txt")) << name;
    }
    // The extension is accepted in capitals too.
    const auto accepted = run.run_raw("--headless --keys keys.txt --storyboard BOARD.PNG");
    EXPECT_EQ(accepted.status, 3) << accepted.error_output;
    // A PNG file begins with the byte 0x89 followed by the letters PNG.
    EXPECT_EQ(read_file(run.directory() / "BOARD.PNG").substr(1, 3), "PNG");
}

}  // namespace
}  // namespace laama
