/*
 * Feeds made-up text screens to a ScreenshotQueue and reads the resulting PNG files back from a
 * scratch directory. The pixels of a file are compared with the same shot drawn directly by
 * draw_text_screen, so content is checked as well as naming. Results are looked at only once the
 * queue has been destroyed or has been polled for its outcomes.
 */
#include "recording/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "unit/scratch_directory.h"

namespace laama {
namespace {

using testing::ScratchDirectory;

// A blank screen with one letter in its first cell.
ScreenshotQueue::Shot shot_of(char letter)
{
    ScreenshotQueue::Shot shot{blank_page(), 1, 1, BlinkPhase{true, true}};
    shot.page[0] = static_cast<std::uint8_t>(letter);
    return shot;
}

// Gives one 0xRRGGBB value per pixel, or nothing if the file is missing or isn't a readable PNG.
std::optional<std::vector<std::uint32_t>> png_pixels(const std::filesystem::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return std::nullopt;
    }
    // Set between the two read calls, so that libpng converts whatever the file holds to three
    // bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> pixels(rgb.size() / 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    }
    return pixels;
}

// The expected picture; its pixels must be packed the same way as those of png_pixels to compare
// equal.
std::vector<std::uint32_t> rendered(const ScreenshotQueue::Shot& shot)
{
    std::vector<std::uint32_t> pixels(text_pixels_wide * text_pixels_high);
    draw_text_screen(shot.page, shot.cursor_column, shot.cursor_row, shot.phase, pixels);
    return pixels;
}

TEST(ScreenshotQueue, WritesEveryShotInTheOrderTakenUnderTheNextFreeNamesEvenWhenItIsDestroyed)
{
    const ScratchDirectory directory("screenshot_queue");
    // Takes the second name in advance: the queue must step over it and leave its content alone.
    std::ofstream("laama-002.png") << "an older screenshot";
    const std::string letters = "ABCDEFGHIJKLMNOPQRST";
    {
        // The inner block destroys the queue with shots possibly still waiting; all 20 must be on
        // disk when it ends.
        ScreenshotQueue queue;
        for (const char letter : letters) {
            EXPECT_TRUE(queue.take(shot_of(letter)));
        }
    }
    EXPECT_EQ(directory.read("laama-002.png"), "an older screenshot");
    int number = 1;
    for (const char letter : letters) {
        // Skips the name already taken: A is in 001, B in 003 and T, the twentieth, in 021.
        number += number == 2 ? 1 : 0;
        char name[32];
        std::snprintf(name, sizeof name, "laama-%03d.png", number++);
        const auto pixels = png_pixels(directory.path() / name);
        ASSERT_TRUE(pixels) << name;
        EXPECT_TRUE(*pixels == rendered(shot_of(letter))) << name << " shows the screen with " << letter;
    }
}

TEST(ScreenshotQueue, TellsWhenEachIsWrittenAndUnderWhichName)
{
    const ScratchDirectory directory("screenshot_queue");
    // Atomic because the callback may run on another thread than the test's.
    std::atomic<int> written{0};
    ScreenshotQueue queue([&] { ++written; });
    ASSERT_TRUE(queue.take(shot_of('A')));
    ASSERT_TRUE(queue.take(shot_of('B')));
    std::vector<ScreenshotQueue::Outcome> outcomes;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for both the outcomes and the callbacks, as either may lag behind the other; the 20
    // seconds keep a stuck queue from hanging the test.
    while ((outcomes.size() < 2 || written.load() < 2) && std::chrono::steady_clock::now() < give_up) {
        for (auto& outcome : queue.outcomes()) {
            outcomes.push_back(std::move(outcome));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(written.load(), 2);
    EXPECT_EQ(outcomes[0].name, "laama-001.png");
    EXPECT_EQ(outcomes[1].name, "laama-002.png");
    // Both failure texts must be empty for the joined text to be empty.
    EXPECT_EQ(outcomes[0].failure + outcomes[1].failure, "");
}

}  // namespace
}  // namespace laama
