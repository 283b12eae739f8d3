// The VGA text picture: where it goes in the window, when it blinks and
// which cells must be drawn anew.
#include <gtest/gtest.h>

#include <cstdint>

#include "console/program_clock.h"
#include "console/screen_page.h"
#include "vga/sharp_scale.h"
#include "vga/vga_text.h"

namespace laama {
namespace {

// The rectangle is left, top, width, height, centred with halves rounded down. At 1439x1079 only
// one multiple of 720x540 fits, so left is 719 / 2 = 359 and top 539 / 2 = 269. In a smaller
// window the tighter side decides: a height of 400 gives a width of 400 * 4 / 3 = 533.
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
        // Characters first, then the cursor; true means shown.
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
    // Eight frames last 114,285.7 us, so the first whole microsecond of frame 8 is 114'286. The
    // cases sit on both sides of such turns to catch wrong rounding.
    for (const auto& c : cases) {
        EXPECT_EQ(blink_phase_at(c.at), c.phase) << c.at << " us";
    }
    EXPECT_EQ(next_blink_change(0), 114'286);
    // Asked exactly at a turn, the function gives the following one. Returning the same time would
    // make a caller that sleeps until then wake again at once.
    EXPECT_EQ(next_blink_change(114'286), 228'572);
    // 200'000 us is in frame 14 and the next turn is at 228'572, so the microsecond before it
    // still has the same phase.
    EXPECT_EQ(blink_phase_at(next_blink_change(200'000) - 1), blink_phase_at(200'000));
}

// The cell asked about is column 10, row 5.
TEST(VgaText, CellLooksDifferentByItsBytesItsBlinkingAndTheCursorOnIt)
{
    struct Cell {
        std::uint8_t character;
        std::uint8_t attribute;
    };
    struct Cursor {
        int column;
        int row;
    };
    constexpr BlinkPhase steady{true, true};
    constexpr BlinkPhase characters_off{false, true};
    constexpr BlinkPhase cursor_off{true, false};
    // Attribute bit 0x80 makes a character blink, so 0x87 and 0x07 differ in that alone. A phase
    // change matters just for what it affects: the character phase for a blinking cell, the cursor
    // phase for the cell under the cursor. The last two rows match the cursor in one coordinate
    // only, which must not count as being on the cell.
    const struct {
        const char* name;
        Cell before;
        Cell now;
        Cursor cursor_before;
        Cursor cursor_now;
        BlinkPhase phase_before;
        BlinkPhase phase_now;
        bool different;
    } cases[] = {
        {"nothing changed", {'A', 0x07}, {'A', 0x07}, {1, 1}, {1, 1}, steady, steady, false},
        {"character changed", {'A', 0x07}, {'B', 0x07}, {1, 1}, {1, 1}, steady, steady, true},
        {"colour changed", {'A', 0x07}, {'A', 0x17}, {1, 1}, {1, 1}, steady, steady, true},
        {"blinking cell as the characters blink", {'A', 0x87}, {'A', 0x87}, {1, 1}, {1, 1}, steady, characters_off, true},
        {"steady cell as the characters blink", {'A', 0x07}, {'A', 0x07}, {1, 1}, {1, 1}, steady, characters_off, false},
        {"blinking cell as the cursor blinks elsewhere", {'A', 0x87}, {'A', 0x87}, {1, 1}, {1, 1}, steady, cursor_off, false},
        {"cursor on the cell blinks", {'A', 0x07}, {'A', 0x07}, {10, 5}, {10, 5}, steady, cursor_off, true},
        {"cursor on the cell, both phases as before", {'A', 0x07}, {'A', 0x07}, {10, 5}, {10, 5}, cursor_off, cursor_off, false},
        {"cursor on a steady cell as the characters blink", {'A', 0x07}, {'A', 0x07}, {10, 5}, {10, 5}, steady, characters_off, false},
        {"cursor comes to the cell", {'A', 0x07}, {'A', 0x07}, {1, 1}, {10, 5}, steady, steady, true},
        {"cursor leaves the cell", {'A', 0x07}, {'A', 0x07}, {10, 5}, {1, 1}, steady, steady, true},
        {"cursor moves between other cells", {'A', 0x07}, {'A', 0x07}, {1, 1}, {2, 2}, steady, steady, false},
        {"cursor comes to the cell's column on another row", {'A', 0x07}, {'A', 0x07}, {1, 1}, {10, 6}, steady, steady, false},
        {"cursor comes to the cell's row in another column", {'A', 0x07}, {'A', 0x07}, {1, 1}, {11, 5}, steady, steady, false},
    };
    const int offset = cell_offset(10, 5);
    for (const auto& c : cases) {
        // Both pages start out equal, so any difference comes from the bytes set below, the cursor
        // or the phase.
        Page before = blank_page();
        Page now = blank_page();
        before[offset] = c.before.character;
        before[offset + 1] = c.before.attribute;
        now[offset] = c.now.character;
        now[offset + 1] = c.now.attribute;
        const TextLook look_before{before, c.cursor_before.column, c.cursor_before.row, c.phase_before};
        const TextLook look_now{now, c.cursor_now.column, c.cursor_now.row, c.phase_now};
        // The new look goes first and the old one second.
        EXPECT_EQ(cell_looks_different(look_now, look_before, 10, 5), c.different) << c.name;
    }
}

// Sharp scaling: whole multiples repeat pixels; between them only the
// pixels that straddle a border blend; halving mixes pairs evenly.
TEST(SharpScale, PixelsKeepTheirShapeAndOnlyBordersBlend)
{
    // A tap is two source pixels and a blend weight. At 2 to 4 each source pixel fills two targets
    // with weight 0, so nothing is mixed.
    EXPECT_EQ(sharp_scale_taps(2, 4), (std::vector<ScaleTap>{{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 1, 0}}));
    // Weight 128 of 256 mixes a pair evenly.
    EXPECT_EQ(sharp_scale_taps(4, 2), (std::vector<ScaleTap>{{0, 1, 128}, {2, 3, 128}}));
    // 540 / 400 is 1.35, not a whole multiple, so some targets straddle a border between source
    // pixels.
    const auto taps = sharp_scale_taps(400, 540);
    ASSERT_EQ(taps.size(), 540u);
    int blended = 0;
    for (std::size_t i = 0; i < taps.size(); ++i) {
        EXPECT_LE(taps[i].first, taps[i].second);
        // A target mixes at most two neighbouring source pixels, and the lower one comes first.
        EXPECT_LE(taps[i].second, taps[i].first + 1);
        blended += taps[i].weight != 0 ? 1 : 0;
    }
    EXPECT_LT(blended, 540 / 2) << "most target pixels show one source pixel";
    // The reverse question: which targets show source pixel 1. The end is exclusive, so 2 to 4
    // means targets 2 and 3.
    EXPECT_EQ(target_span(sharp_scale_taps(2, 4), 1, 1).begin, 2);
    EXPECT_EQ(target_span(sharp_scale_taps(2, 4), 1, 1).end, 4);

    // Two rows of two pixels, stored row by row.
    const std::vector<std::uint32_t> source = {0x000000, 0xFFFFFF, 0x204060, 0x204060};
    // The column tap comes first, then the row tap. Half of 0xFF is 127.5, which rounds up to 0x80
    // in each channel.
    EXPECT_EQ(sharp_scaled_pixel(source, 2, {0, 1, 128}, {0, 0, 0}), 0x808080u);
    // Column 0 of row 1 with no blending must return the source colour exactly.
    EXPECT_EQ(sharp_scaled_pixel(source, 2, {0, 0, 0}, {1, 1, 0}), 0x204060u);
}

}  // namespace
}  // namespace laama
