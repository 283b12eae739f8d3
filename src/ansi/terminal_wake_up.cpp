/*
 * Folds up to three candidate times into one running minimum, so a candidate that does not apply
 * leaves the result alone.
 */
#include "ansi/terminal_wake_up.h"

#include <algorithm>

#include "vga/vga_timing.h"

namespace laama {

Micros terminal_wake_up(Micros now, Micros deadline, bool page_blinks, std::optional<std::int64_t> escape_deadline_ms)
{
    Micros until = deadline;
    if (page_blinks) {
        until = std::min(until, next_character_blink_turn(now));
    }
    if (escape_deadline_ms) {
        // The parser's deadline is in milliseconds: 25 becomes 25000.
        until = std::min(until, *escape_deadline_ms * 1000);
    }
    return until;
}

}  // namespace laama
