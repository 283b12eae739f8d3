/*
 * Checks that terminal_wake_up picks the earliest of the program's deadline, the next blink turn
 * of a blinking page and the escape expiry. Each table row feeds one combination to the function
 * and compares the time it returns.
 */
#include "ansi/terminal_wake_up.h"

#include <gtest/gtest.h>

#include <optional>

#include "console/program_clock.h"
#include "vga/vga_timing.h"

namespace laama {
namespace {

TEST(TerminalWakeUp, TheEarliestOfDeadlineBlinkTurnAndEscapeExpiry)
{
    constexpr Micros now = 1'000'000;
    const Micros next_blink = next_character_blink_turn(now);
    struct Case {
        const char* what;
        Micros deadline;
        bool page_blinks;
        std::optional<std::int64_t> escape_deadline_ms;
        Micros wake_up;
    };
    // The expiry counts milliseconds: 1'010 becomes 1'010'000 Micros, 10 ms after now. A deadline
    // already passed comes back as now - 1, not raised to now.
    const Case cases[] = {
        {"deadline first", now + 5'000, true, 1'100, now + 5'000},
        {"no deadline and nothing blinks: no wake-up", no_deadline, false, std::nullopt, no_deadline},
        {"blink turn", no_deadline, true, std::nullopt, next_blink},
        {"escape expiry, milliseconds", no_deadline, true, 1'010, 1'010'000},
        {"deadline already passed", now - 1, true, std::nullopt, now - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminal_wake_up(now, c.deadline, c.page_blinks, c.escape_deadline_ms), c.wake_up) << c.what;
    }
}

}  // namespace
}  // namespace laama
