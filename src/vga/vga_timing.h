// The timing of the VGA text mode: frames, and the one blink rule that
// every front end and recording shows.
#pragma once

#include <cstdint>

#include "console/program_clock.h"
#include "console/screen_page.h"

namespace laama {

inline constexpr std::int64_t vga_frames_per_second = 70;
// Blinking characters are shown this many frames, then hidden as many.
inline constexpr std::int64_t character_blink_frames = 16;
// The underline cursor blinks twice as fast.
inline constexpr std::int64_t cursor_blink_frames = 8;

// The blink phases of the text mode at a time of the program clock.
struct BlinkPhase {
    bool characters_on;
    bool cursor_on;
    bool operator==(const BlinkPhase&) const = default;
};
BlinkPhase blink_phase_at(Micros now);
// The first time after `now` when the phase may change.
Micros next_blink_change(Micros now);

// Whether blinking characters show at `now`, and the first time after
// `now` that they turn.
bool blinking_characters_shown(Micros now);
Micros next_character_blink_turn(Micros now);

// Whether any cell on screen blinks.
bool page_blinks(const Page& page);

}  // namespace laama
