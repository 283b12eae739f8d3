// The VGA text picture: where it goes in the window and when it blinks.
#include <gtest/gtest.h>

#include "vga/vga_text.h"

namespace laama {
namespace {

TEST(VgaText, PictureIsShownAt4To3InWholeMultiplesWhenTheyFit)
{
    const struct {
        int width;
        int height;
        PixelRect rect;
    } cases[] = {
        {720, 540, {0, 0, 720, 540}},
        {1440, 1080, {0, 0, 1440, 1080}},
        {1920, 1080, {240, 0, 1440, 1080}},  // wide screen: pillar bars
        {1439, 1079, {359, 269, 720, 540}},  // 2x does not fit yet
        {800, 1000, {40, 230, 720, 540}},
        {640, 480, {0, 0, 640, 480}},  // smaller than 720x540: fitted
        {640, 400, {53, 0, 533, 400}},
        {360, 600, {0, 165, 360, 270}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(picture_rect(c.width, c.height), c.rect) << c.width << "x" << c.height;
    }
}

TEST(VgaText, BlinkingFollowsThe70HzFrames)
{
    // A frame is 1/70 s: characters turn every 16 frames, the cursor every 8.
    const struct {
        Micros at;
        BlinkPhase phase;
    } cases[] = {
        {0, {true, true}},
        {114'285, {true, true}},  // frame 7
        {114'286, {true, false}},  // frame 8
        {228'571, {true, false}},  // frame 15
        {228'572, {false, true}},  // frame 16
        {342'858, {false, false}},  // frame 24
        {457'143, {true, true}},  // frame 32
    };
    for (const auto& c : cases) {
        EXPECT_EQ(blink_phase_at(c.at), c.phase) << c.at << " us";
    }
    EXPECT_EQ(next_blink_change(0), 114'286);
    EXPECT_EQ(next_blink_change(114'286), 228'572);
    EXPECT_EQ(blink_phase_at(next_blink_change(200'000) - 1), blink_phase_at(200'000));
}

}  // namespace
}  // namespace laama
