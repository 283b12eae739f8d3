// Print Screen in the real window: each press saves the VGA image as a PNG
// under the next free name.
#include <gtest/gtest.h>

#ifdef LAAMA_HAVE_WINDOW

#include <X11/keysym.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/screen_page.h"
#include "vga/vga_text.h"
#include "window/real_window.h"

namespace laama {
namespace {

using namespace std::chrono_literals;
using testing::ExpectedScreen;
using testing::RealWindow;
using testing::headless_screen;
using testing::read_file;

// Print Screen saves the VGA image, 720x400 with its 4:3 shape, under the
// next free name; an existing screenshot is never written over.
TEST_F(RealWindow, PrintScreenSavesTheVgaImageAsTheNextFreePng)
{
    const ExpectedScreen question = headless_screen(run_, "Enter Enter");
    std::ofstream(run_.directory() / "laama-001.png") << "an older screenshot";
    start_laama("Enter Enter");
    ASSERT_TRUE(wait_for_window());
    expect_window_shows(question, "the first question");
    press(XK_Print);
    const auto saved = run_.directory() / "laama-002.png";
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!std::filesystem::exists(saved) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(read_file(run_.directory() / "laama-001.png"), "an older screenshot");

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, saved.c_str()), 0) << "no PNG at " << saved;
    image.format = PNG_FORMAT_RGB;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
    ASSERT_EQ(image.width, 720u);
    ASSERT_EQ(image.height, 400u);
    Page page{};
    std::copy_n(question.page.begin(), page.size(), page.begin());
    bool matches_a_phase = false;
    for (const bool characters_on : {true, false}) {
        for (const bool cursor_on : {true, false}) {
            std::vector<std::uint32_t> expected(720 * 400);
            draw_text_screen(page, question.cursor_column, question.cursor_row, BlinkPhase{characters_on, cursor_on},
                             expected);
            bool same = true;
            for (std::size_t i = 0; i < expected.size() && same; ++i) {
                const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(pixels[at])); };
                same = (byte(3 * i) << 16 | byte(3 * i + 1) << 8 | byte(3 * i + 2)) == expected[i];
            }
            matches_a_phase = matches_a_phase || same;
        }
    }
    EXPECT_TRUE(matches_a_phase) << "the screenshot is the renderer's image of the question";
    const std::string png = read_file(saved);
    // pHYs: 27 by 20 pixels per unit, unit unknown.
    EXPECT_NE(png.find(std::string("pHYs\0\0\0\x1b\0\0\0\x14\0", 13)), std::string::npos);
}

// The pixels of a 720x400 PNG, or nothing when it is not one.
std::optional<std::string> png_pixels(const std::filesystem::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGB;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    const bool read = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    if (!read || image.width != 720 || image.height != 400) {
        return std::nullopt;
    }
    return pixels;
}

std::filesystem::path screenshot_name(const std::filesystem::path& directory, int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "laama-%03d.png", number);
    return directory / name;
}

// Presses faster than pictures can be written, each release and the next
// press 1 ms apart: every press is a picture of its own under a name of its
// own, all of the screen. Holding the key, which the display repeats, is one
// press and one picture.
TEST_F(RealWindow, EveryPrintScreenPressOfABurstSavesAPictureAndAHeldKeyOne)
{
    const ExpectedScreen question = headless_screen(run_, "Enter Enter");
    start_laama("Enter Enter");
    ASSERT_TRUE(wait_for_window());
    expect_window_shows(question, "the first question");
    const auto window = laama_window();
    ASSERT_TRUE(window);
    constexpr int presses = 1000;
    press_quickly(*window, XK_Print, presses, 1ms);
    ASSERT_TRUE(hold(*window, XK_Print, 10)) << "the display repeats a held key";
    // One press more: once its picture is there, every one before it is.
    press_quickly(*window, XK_Print, 1, 1ms);
    const auto last = screenshot_name(run_.directory(), presses + 2);
    const auto end = std::chrono::steady_clock::now() + 300s;
    while (!std::filesystem::exists(last) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
    }
    int saved = 0;
    while (std::filesystem::exists(screenshot_name(run_.directory(), saved + 1))) {
        ++saved;
    }
    ASSERT_TRUE(std::filesystem::exists(last)) << "pictures saved: " << saved;
    EXPECT_FALSE(std::filesystem::exists(screenshot_name(run_.directory(), presses + 3)))
        << "the held key saved more than one picture";
    // The question's marker and cursor blink: each picture is the
    // renderer's image of the question in one of their phases.
    std::vector<std::string> distinct;
    for (int number = 1; number <= presses + 2; ++number) {
        const auto pixels = png_pixels(screenshot_name(run_.directory(), number));
        ASSERT_TRUE(pixels) << "picture " << number << " is no 720x400 PNG";
        if (std::find(distinct.begin(), distinct.end(), *pixels) == distinct.end()) {
            distinct.push_back(*pixels);
        }
    }
    ASSERT_LE(distinct.size(), 4u);
    Page page{};
    std::copy_n(question.page.begin(), page.size(), page.begin());
    std::vector<std::string> phases;
    for (const bool characters_on : {true, false}) {
        for (const bool cursor_on : {true, false}) {
            std::vector<std::uint32_t> expected(720 * 400);
            draw_text_screen(page, question.cursor_column, question.cursor_row, BlinkPhase{characters_on, cursor_on},
                             expected);
            std::string rgb;
            for (const std::uint32_t pixel : expected) {
                rgb += {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8), static_cast<char>(pixel)};
            }
            phases.push_back(rgb);
        }
    }
    for (const auto& picture : distinct) {
        EXPECT_NE(std::find(phases.begin(), phases.end(), picture), phases.end()) << "a picture that is not the question";
    }
    EXPECT_TRUE(laama_->running()) << "the show goes on";
}

}  // namespace
}  // namespace laama

#endif
