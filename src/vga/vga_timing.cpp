/*
 * Counts time in whole frames and derives both blink phases from the frame number, with times
 * below zero taken as zero.
 */
#include "vga/vga_timing.h"

#include <algorithm>

namespace laama {

namespace {

std::int64_t frame_at(Micros now) { return now * vga_frames_per_second / 1'000'000; }

// The first moment after `now` of a frame that starts a turn of a blink
// `frames` long.
Micros next_turn(Micros now, std::int64_t frames)
{
    const std::int64_t next_frame = (frame_at(std::max<Micros>(now, 0)) / frames + 1) * frames;
    // Rounded up, or the time would still lie in the frame before: frame 8 starts at 114286
    // microseconds, not 114285.
    return (next_frame * 1'000'000 + vga_frames_per_second - 1) / vga_frames_per_second;
}

}  // namespace

BlinkPhase blink_phase_at(Micros now)
{
    const std::int64_t frame = frame_at(std::max<Micros>(now, 0));
    return BlinkPhase{(frame / character_blink_frames) % 2 == 0, (frame / cursor_blink_frames) % 2 == 0};
}

// Character turns fall on cursor turns too, as 16 frames are twice 8.
Micros next_blink_change(Micros now) { return next_turn(now, cursor_blink_frames); }

bool blinking_characters_shown(Micros now) { return blink_phase_at(now).characters_on; }

Micros next_character_blink_turn(Micros now) { return next_turn(now, character_blink_frames); }

bool page_blinks(const Page& page)
{
    for (int i = 1; i < visible_page_bytes; i += 2) {
        if ((page[static_cast<std::size_t>(i)] & 0x80) != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace laama
