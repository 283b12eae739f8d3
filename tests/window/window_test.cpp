// The real window under Xvfb: what it shows, pixel by pixel, against the
// font and the VGA palette, and real key presses.
#include <gtest/gtest.h>

#ifdef LAAMA_HAVE_WINDOW

#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "window/real_window.h"

namespace laama {
namespace {

using namespace std::chrono_literals;
using testing::ExpectedScreen;
using testing::Phase;
using testing::Picture;
using testing::RealWindow;
using testing::cell_matches;
using testing::distance;
using testing::headless_screen;
using testing::read_file;

TEST_F(RealWindow, ShowsTheQuestionScreenAsVgaTextTakesKeysAndClosesLikeCtrlC)
{
    // The headless run and the window get the same two keys, so both come to rest at the same
    // question.
    const ExpectedScreen question = headless_screen(run_, "Enter Enter");
    start_laama("Enter Enter");
    ASSERT_TRUE(wait_for_window());
    expect_window_shows(question, "the first question");
    ASSERT_TRUE(on_shot_);

    // The cells named one by one: a question letter in white, the blinking
    // selector box whose ninth column joins the next block, and a shaded
    // cell of the frame.
    ASSERT_EQ(question.character(18, 11), 'h');
    ASSERT_EQ(question.attribute(18, 11), 0x0F);
    EXPECT_TRUE(cell_matches(*on_shot_, question, 18, 11, Phase{true, false}));
    // The box lies in the range whose ninth column is copied and has the blink bit set, so it can
    // be checked only in the shot with characters on.
    ASSERT_EQ(question.character(32, 14), 0xDB);
    ASSERT_EQ(question.attribute(32, 14), 0x8F);
    const auto middle_of_row = [](int row) { return static_cast<int>(std::lround(((row - 1) * 16 + 8.5) * 1.35 - 0.5)); };
    // Pixel columns count from 0, so text column 18 starts at 17 * 9 = 153 and its ninth pixel is
    // at 161.
    EXPECT_LT(distance(on_shot_->at(17 * 9 + 8, middle_of_row(11)), 0x000000), 8) << "column 9 of a letter is blank";
    EXPECT_LT(distance(on_shot_->at(31 * 9 + 8, middle_of_row(14)), 0xFFFFFF), 8) << "column 9 of the box is lit";
    // The shading characters 0xB0 to 0xB2 lie outside the copied range, so the cell checked below
    // must have a blank ninth column.
    std::optional<std::pair<int, int>> shaded;
    for (int row = 1; row <= 25 && !shaded; ++row) {
        for (int column = 1; column <= 80 && !shaded; ++column) {
            const std::uint8_t character = question.character(column, row);
            if (character >= 0xB0 && character <= 0xB2) {
                shaded = std::pair{column, row};
            }
        }
    }
    ASSERT_TRUE(shaded) << "the frame has a shaded cell";
    EXPECT_TRUE(cell_matches(*on_shot_, question, shaded->first, shaded->second, Phase{true, false}));

    // Keys typed on the window's keyboard: Down and Enter answer no.
    press(XK_Down);
    press(XK_Return);
    on_shot_.reset();
    // The reference gets all four keys from its script, while the window got the last two from its
    // keyboard; both ways must lead to the same screen.
    expect_window_shows(headless_screen(run_, "Enter Enter Down Enter"), "the second question");

    close_window();
    // 130 is 128 + 2, the status a shell gives for SIGINT.
    EXPECT_EQ(laama_->wait_for_exit(10s), std::optional<int>(130)) << read_file(run_.directory() / "output.txt");
}

// Under the 4:3 picture, three more text rows' height (540 * 28 / 25),
// the subtitles of the question screen in light grey, the picture as it was.
TEST_F(RealWindow, SubtitlesShowInABandUnderThePictureAndTheWindowIsTallerByIt)
{
    start_laama("Enter Enter", {"--subtitles", "en"});
    ASSERT_TRUE(wait_for_window());
    std::optional<Picture> shot;
    int band_pixels = 0;
    for (const auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
        shot = screenshot();
        band_pixels = 0;
        if (shot && shot->height == 604) {
            for (int y = 540; y < shot->height; ++y) {
                for (int x = 0; x < shot->width; ++x) {
                    band_pixels += distance(shot->at(x, y), 0xAAAAAA) < 8;
                }
            }
            // The question's first letter, at column 17 of row 10, is drawn.
            bool question_drawn = false;
            for (int y = 10 * 16 * 540 / 400; y < 11 * 16 * 540 / 400; ++y) {
                for (int x = 17 * 9; x < 18 * 9; ++x) {
                    question_drawn = question_drawn || distance(shot->at(x, y), 0x000000) > 8;
                }
            }
            if (band_pixels > 0 && question_drawn) {
                break;
            }
        }
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(shot) << "no screenshot";
    EXPECT_EQ(shot->width, 720);
    EXPECT_EQ(shot->height, 604);
    EXPECT_GT(band_pixels, 100) << "no subtitle in the band";
    close_window();
    EXPECT_EQ(laama_->wait_for_exit(10s), std::optional<int>(130)) << read_file(run_.directory() / "output.txt");
}

TEST_F(RealWindow, AltEnterWithoutAWindowManagerLeavesTheWindowAsItWas)
{
    const ExpectedScreen question = headless_screen(run_, "Enter Enter");
    const ExpectedScreen moved = headless_screen(run_, "Enter Enter Down");
    start_laama("Enter Enter");
    ASSERT_TRUE(wait_for_window());
    expect_window_shows(question, "before Alt+Enter");
    // The key pressed after Alt+Enter shows that the window has taken it.
    press(XK_Return, XK_Alt_L);
    press(XK_Down);
    expect_window_shows(moved, "after Alt+Enter");
    press(XK_Return, XK_Alt_L);
    press(XK_Up);
    expect_window_shows(question, "after Alt+Enter again");
    EXPECT_TRUE(laama_->running());
}

}  // namespace
}  // namespace laama

#endif
