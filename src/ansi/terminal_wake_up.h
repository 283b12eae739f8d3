// When a wait on the terminal has to wake up next.
#pragma once

#include <cstdint>
#include <optional>

#include "console/program_clock.h"

namespace laama {

// The earliest of: the caller's deadline; the next turn of the blink phase, while something on the page blinks; and the
// input parser's deadline (milliseconds of the program clock), when a lone
// Esc byte becomes the Esc key.
Micros terminal_wake_up(Micros now, Micros deadline, bool page_blinks, std::optional<std::int64_t> escape_deadline_ms);

}  // namespace laama
