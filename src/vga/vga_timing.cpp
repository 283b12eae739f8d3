#include "vga/vga_timing.h"

#include <algorithm>

namespace laama {

namespace {

std::int64_t frame_at(Micros now) { return now * vga_frames_per_second / 1'000'000; }

}  // namespace

BlinkPhase blink_phase_at(Micros now)
{
    const std::int64_t frame = frame_at(std::max<Micros>(now, 0));
    return BlinkPhase{(frame / character_blink_frames) % 2 == 0, (frame / cursor_blink_frames) % 2 == 0};
}

Micros next_blink_change(Micros now)
{
    const std::int64_t next_frame =
        (frame_at(std::max<Micros>(now, 0)) / cursor_blink_frames + 1) * cursor_blink_frames;
    return (next_frame * 1'000'000 + vga_frames_per_second - 1) / vga_frames_per_second;
}

bool blinking_characters_shown(Micros now) { return (now / blink_half_period_us) % 2 == 0; }

Micros next_character_blink_turn(Micros now) { return (now / blink_half_period_us + 1) * blink_half_period_us; }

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
