// The timing of the VGA text mode: frames, and blinking counted in frames.
#pragma once

#include <cstdint>

namespace laama {

inline constexpr std::int64_t vga_frames_per_second = 70;
// Blinking characters are shown this many frames, then hidden as many.
inline constexpr std::int64_t character_blink_frames = 16;
// The underline cursor blinks twice as fast.
inline constexpr std::int64_t cursor_blink_frames = 8;

}  // namespace laama
