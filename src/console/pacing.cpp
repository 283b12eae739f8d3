/*
 * Turns delays and empty polls into deadlines and pass counts without waiting or keeping state:
 * the clock reading, the streak and the PacingState come in as arguments. The virtual-clock
 * functions share one step length, so a loop skipped by arithmetic reaches the same instants as
 * one that is run.
 */
#include "console/pacing.h"

namespace laama {

Micros delay_deadline(Micros now, unsigned milliseconds, const PacingState& pacing, ClockKind clock)
{
    Micros start = now;
    // After a scheduled end at 1,000,000 us, a 100 ms delay called at 1,002,000 ends at 1,100,000,
    // not 1,102,000. A gap of exactly 5 ms already starts afresh.
    if (clock == ClockKind::real && pacing.last_delay_end && !pacing.blocked_since_last_delay &&
        now - *pacing.last_delay_end < delay_chain_gap_us) {
        start = *pacing.last_delay_end;
    }
    return start + static_cast<Micros>(milliseconds) * micros_per_ms;
}

EmptyKbhitWait empty_kbhit_wait(Micros now, int empty_kbhit_streak, ClockKind clock)
{
    if (clock == ClockKind::virtual_clock) {
        return {now + virtual_kbhit_step_us, false, false, false};
    }
    if (empty_kbhit_streak > 0) {
        return {now + kbhit_block_us, true, true, true};
    }
    return {now, false, false, true};
}

long long empty_kbhits_in(Micros elapsed, ClockKind clock)
{
    if (elapsed <= 0) {
        return 0;
    }
    return elapsed / (clock == ClockKind::virtual_clock ? virtual_kbhit_step_us : kbhit_block_us);
}

Micros delay_pass_us(unsigned milliseconds)
{
    return static_cast<Micros>(milliseconds) * micros_per_ms + virtual_kbhit_step_us;
}

long long empty_delay_passes_before(Micros seen_at, Micros now, unsigned milliseconds)
{
    // The kbhit of pass k (from 0) polls at now + delay + k * pass.
    const Micros first_poll = now + static_cast<Micros>(milliseconds) * micros_per_ms;
    if (seen_at <= first_poll) {
        return 0;
    }
    const Micros pass = delay_pass_us(milliseconds);
    // Rounds up: with 100 ms a pass is 100,001 us, so a key 1 us after the first poll costs one
    // pass, and one 100,002 us after it costs two.
    return (seen_at - first_poll + pass - 1) / pass;
}

bool idle_past_used_up_script(Micros now, Micros last_code_taken_at)
{
    return now - last_code_taken_at >= headless_idle_limit_us;
}

}  // namespace laama
