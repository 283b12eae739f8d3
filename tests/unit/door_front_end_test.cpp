/*
 * Checks a plain calculation: which limit, if either, has ended a caller's run at a given time,
 * and when the next end will come.
 */
#include "door/door_front_end.h"

#include <gtest/gtest.h>

namespace laama {
namespace {

constexpr Micros second = 1'000'000;
constexpr Micros minute = 60 * second;

TEST(DoorLimits, TheCallersTimeAndTheIdleLimitEachEndTheRun)
{
    using Reached = DoorLimits::Reached;
    // No time_left means that only the idle limit counts. The ends are inclusive: one microsecond
    // before 5 minutes nothing is reached, at 5 minutes the idle limit is.
    struct Case {
        std::optional<Micros> time_left;
        Micros idle_limit;
        Micros now;
        Micros last_key_at;
        Reached reached;
        Micros next_end;
    };
    const Case cases[] = {
        {42 * minute, 5 * minute, 0, 0, Reached::none, 5 * minute},
        {42 * minute, 5 * minute, 5 * minute - 1, 0, Reached::none, 5 * minute},
        {42 * minute, 5 * minute, 5 * minute, 0, Reached::idle, 5 * minute},
        {42 * minute, 5 * minute, 10 * minute, 6 * minute, Reached::none, 11 * minute},
        {42 * minute, 5 * minute, 41 * minute, 39 * minute, Reached::none, 42 * minute},
        {42 * minute, 5 * minute, 42 * minute, 41 * minute, Reached::time_left, 42 * minute},
        // Both at once: the caller's time is what the BBS counts.
        {5 * minute, 5 * minute, 5 * minute, 0, Reached::time_left, 5 * minute},
        {0, 5 * minute, 0, 0, Reached::time_left, 0},
        {std::nullopt, 5 * minute, 100 * minute, 96 * minute, Reached::none, 101 * minute},
        {std::nullopt, 1 * minute, 100 * minute, 99 * minute, Reached::idle, 100 * minute},
    };
    for (const auto& c : cases) {
        const DoorLimits limits{.time_left_us = c.time_left, .idle_limit_us = c.idle_limit};
        EXPECT_EQ(limits.reached(c.now, c.last_key_at), c.reached) << c.now / second << " s";
        // The earlier of the two ends wins. A key at 39 minutes with a 5 minute idle limit would
        // give 44, but the caller's time ends at 42; a key at 6 minutes gives 11.
        EXPECT_EQ(limits.next_end(c.last_key_at), c.next_end) << c.now / second << " s";
    }
}

}  // namespace
}  // namespace laama
