// The rules for how long the console's waits last, as pure functions of the
// program clock and what the console remembers between calls.
#pragma once

#include <optional>

#include "console/program_clock.h"

namespace laama {

enum class ClockKind { real, virtual_clock };

inline constexpr Micros micros_per_ms = 1000;
// A delay that starts this soon after the previous one's scheduled end
// continues its schedule instead of starting from now.
inline constexpr Micros delay_chain_gap_us = 5 * micros_per_ms;
// An empty kbhit right after another one waits this long for a key.
inline constexpr Micros kbhit_block_us = 10 * micros_per_ms;
// A virtual clock moves this far on every empty kbhit.
inline constexpr Micros virtual_kbhit_step_us = 1;
// A headless run whose script is used up ends after polling this long
// without a key.
inline constexpr Micros headless_idle_limit_us = 60'000 * micros_per_ms;

struct PacingState {
    // Empty kbhit calls in a row, with no other console call between that
    // drew, waited or took a key.
    int empty_kbhit_streak = 0;
    std::optional<Micros> last_delay_end{};  // scheduled, not when it woke
    // A wait for input since the last delay: the next one starts afresh.
    bool blocked_since_last_delay = false;
};

// The deadline of delay(milliseconds) called at `now`. On a real clock a
// delay soon after the previous one goes on from its scheduled end, so the
// wake-up lateness of the last pause and the work since come out of this
// one; a blocking wait between breaks the chain.
Micros delay_deadline(Micros now, unsigned milliseconds, const PacingState& pacing, ClockKind clock);

// How a kbhit that finds no key waits.
struct EmptyKbhitWait {
    Micros until;
    bool wake_on_input;
    bool blocks;          // waits for input: breaks delay's chain
    bool sees_arrivals;   // a key arriving during the wait makes kbhit true
};

// A first empty poll only looks; the next ones in a streak block for up to
// 10 ms, so a busy poll loop sleeps. A virtual clock steps 1 us and keys
// that come during the step are seen by the next call.
EmptyKbhitWait empty_kbhit_wait(Micros now, int empty_kbhit_streak, ClockKind clock);

// How many empty kbhit calls in a row a wait of `elapsed` stands for, so a
// poll loop that is waited out instead of run stirs as if it had run.
long long empty_kbhits_in(Micros elapsed, ClockKind clock);

// On a virtual clock, how many passes of a loop of delay(milliseconds)
// then an empty kbhit, starting now, poll before `seen_at` (when a kbhit
// would find a key or end the run); each pass lasts delay_pass_us.
long long empty_delay_passes_before(Micros seen_at, Micros now, unsigned milliseconds);
Micros delay_pass_us(unsigned milliseconds);

// A used-up script's run ends at an empty kbhit this long after the last
// key code was taken.
bool idle_past_used_up_script(Micros now, Micros last_code_taken_at);

}  // namespace laama
