// The wait points: getch, kbhit, delay and the waits that stand for a poll
// loop's empty passes. Each shows a changed page first and ends the run
// when an exit is asked for.
#include "console/console.h"

#include <algorithm>
#include <climits>

#include "console/console_state.h"
#include "console/front_end.h"
#include "console/program_clock.h"

namespace laama {

namespace {

// Valid only while an AttachedConsole exists; outside its lifetime the pointer is null.
FrontEnd& front_end() { return *console_run().front_end; }

ClockKind clock_kind() { return front_end().has_virtual_clock() ? ClockKind::virtual_clock : ClockKind::real; }

// The exit status follows the shell convention of 128 plus the signal number, so signal 2 ends the
// run with 130.
void throw_if_exit_requested()
{
    const int signal_number = console_run().exit_request->signal_number();
    if (signal_number != 0) {
        throw ProgramExit{128 + signal_number};
    }
}

// Any number of writes between two wait points is shown as one presentation. The watcher is told
// before the front end.
void present_if_changed()
{
    auto& run = console_run();
    if (run.page_changed) {
        if (run.watcher != nullptr) {
            run.watcher->presented(current_screen(), run.typed_cells, run.front_end->now());
        }
        run.front_end->present(current_screen());
        run.page_changed = false;
    }
}

// Waits on the front end, with the key source's keys arriving on the way.
void wait_until(Micros deadline, bool wake_on_input)
{
    auto& keys = console().keys;
    KeySource* const source = console_run().key_source;
    present_if_changed();
    for (;;) {
        // Each wait is cut short at the source's next arrival, so that a key enters the queue at
        // its own time even during a long wait. Without wake_on_input, keys gather in the queue
        // and the loop still runs on to the deadline.
        Micros until = deadline;
        if (source != nullptr) {
            source->deliver(front_end().now(), keys);
            if (wake_on_input && !keys.empty()) {
                break;
            }
            until = std::min(until, source->next_arrival());
        }
        front_end().wait(until, wake_on_input, keys);
        throw_if_exit_requested();
        if (source != nullptr) {
            source->deliver(front_end().now(), keys);
        }
        // The deadline is tested only after a wait, so the front end gets its turn and an exit
        // request is noticed even if the deadline had already passed.
        if (front_end().now() >= deadline || (wake_on_input && !keys.empty())) {
            break;
        }
    }
}

// The run ends when its key source is used up, and it is.
bool key_source_used_up(Micros now)
{
    const auto& run = console_run();
    return run.end_when_keys_used_up && run.key_source != nullptr && run.key_source->used_up(now);
}

[[noreturn]] void end_used_up_run() { throw ProgramExit{3}; }

// On a virtual clock, when the next kbhit that finds a key or ends the run
// comes: a key is seen by the first kbhit at or after its arrival, and a
// used-up script ends the run at the first kbhit past both of its limits.
Micros virtual_key_seen_at()
{
    const auto& run = console_run();
    // Without a key source no arrival can be foreseen; the callers take no_deadline as a sign to
    // let the loop go on polling.
    if (run.key_source == nullptr) {
        return no_deadline;
    }
    const Micros arrival = run.key_source->next_arrival();
    if (arrival == no_deadline && run.end_when_keys_used_up && run.key_source->keys_used_up()) {
        return std::max(run.key_source->end_of_trailing_wait(), run.last_code_taken_at + headless_idle_limit_us);
    }
    return arrival;
}

}  // namespace

int getch()
{
    auto& state = console();
    auto& run = console_run();
    throw_if_exit_requested();
    run.pacing.empty_kbhit_streak = 0;
    if (run.key_source != nullptr) {
        run.key_source->deliver(front_end().now(), state.keys);
    }
    while (state.keys.empty()) {
        // With the queue empty and no key left to come, the wait below would never end. The rest
        // of the script's trailing wait is served first, then the run ends.
        if (run.end_when_keys_used_up && run.key_source != nullptr && run.key_source->keys_used_up()) {
            wait_until(run.key_source->end_of_trailing_wait(), false);
            end_used_up_run();
        }
        run.pacing.blocked_since_last_delay = true;
        wait_until(no_deadline, true);
    }
    // If a key was already queued, the loop above never waited. The front end is therefore asked
    // for input here and the exit request checked again before the key is taken.
    front_end().look_for_input(state.keys);
    throw_if_exit_requested();
    ++run.codes_taken;
    // The page is shown before the code is reported, and the code is still at the head of the
    // queue then. The front end thus gets the screen as it stood when the key was taken, before
    // the show reacts to it.
    present_if_changed();
    front_end().code_taken(run.codes_taken, state.keys.front(), current_screen());
    const std::uint8_t code = state.keys.take();
    const Micros now = front_end().now();
    run.last_code_taken_at = now;
    run.echo_code = code;
    if (run.key_source != nullptr) {
        run.key_source->code_taken(now);
    }
    return code;
}

int kbhit()
{
    auto& state = console();
    auto& run = console_run();
    throw_if_exit_requested();
    // A poll between getch and cprintf breaks the link between them, so what is printed afterwards
    // is not marked as typed.
    run.echo_code.reset();
    const Micros now = front_end().now();
    if (run.key_source != nullptr) {
        run.key_source->deliver(now, state.keys);
    }
    // A waiting key is reported at once and stays in the queue for getch; no time is spent on the
    // poll.
    if (!state.keys.empty()) {
        run.pacing.empty_kbhit_streak = 0;
        front_end().look_for_input(state.keys);
        throw_if_exit_requested();
        return 1;
    }
    const ClockKind clock = clock_kind();
    // On a virtual clock the run ends only when the source is used up and the show has also been
    // idle long enough since its last code. virtual_key_seen_at foretells this same moment, so the
    // two must stay in step.
    if (clock == ClockKind::virtual_clock && key_source_used_up(now) &&
        idle_past_used_up_script(now, run.last_code_taken_at)) {
        end_used_up_run();
    }
    // An empty poll waits according to the streak of empty polls before it, which is why output,
    // getch and delay set the streak back to 0.
    const EmptyKbhitWait wait = empty_kbhit_wait(now, run.pacing.empty_kbhit_streak, clock);
    if (wait.blocks) {
        run.pacing.blocked_since_last_delay = true;
    }
    wait_until(wait.until, wait.wake_on_input);
    if (run.pacing.empty_kbhit_streak < INT_MAX) {
        ++run.pacing.empty_kbhit_streak;
    }
    // A key that came in during the wait is reported now only if the pacing says this poll sees
    // arrivals; otherwise it stays queued for the next call.
    return wait.sees_arrivals && !state.keys.empty() ? 1 : 0;
}

long long wait_out_empty_kbhits()
{
    auto& state = console();
    auto& run = console_run();
    throw_if_exit_requested();
    const Micros start = front_end().now();
    if (run.key_source != nullptr) {
        run.key_source->deliver(start, state.keys);
    }
    if (!state.keys.empty()) {
        return 0;
    }
    const ClockKind clock = clock_kind();
    if (clock == ClockKind::virtual_clock) {
        const Micros seen_at = virtual_key_seen_at();
        if (seen_at == no_deadline || seen_at <= start) {
            return 0;
        }
        // Waits a whole number of poll steps, so the clock stands where the separate polls would
        // have left it. Keys do not wake it, since the end was worked out from their arrival.
        wait_until(start + empty_kbhits_in(seen_at - start, clock) * virtual_kbhit_step_us, false);
    } else {
        run.pacing.blocked_since_last_delay = true;
        wait_until(no_deadline, true);
    }
    // Counted from the time that really passed, which serves both the computed wait and the
    // real-clock one that a key ended. The streak is added up as long long and capped at INT_MAX
    // so that it cannot overflow.
    const long long count = empty_kbhits_in(front_end().now() - start, clock);
    run.pacing.empty_kbhit_streak = static_cast<int>(std::min<long long>(run.pacing.empty_kbhit_streak + count, INT_MAX));
    return count;
}

long long wait_out_empty_delay_passes(unsigned milliseconds)
{
    auto& state = console();
    auto& run = console_run();
    throw_if_exit_requested();
    if (clock_kind() != ClockKind::virtual_clock) {
        return 0;
    }
    const Micros start = front_end().now();
    if (run.key_source != nullptr) {
        run.key_source->deliver(start, state.keys);
    }
    const Micros seen_at = virtual_key_seen_at();
    if (!state.keys.empty() || seen_at == no_deadline) {
        return 0;
    }
    // No whole pass fits before the key is seen, so the loop has to make its next pass itself.
    const long long passes = empty_delay_passes_before(seen_at, start, milliseconds);
    if (passes == 0) {
        return 0;
    }
    // A pass is the delay plus one empty kbhit step. Three passes end at start + 3 *
    // delay_pass_us, and the last delay ended one kbhit step before that.
    const Micros end = start + passes * delay_pass_us(milliseconds);
    wait_until(end, false);
    // As the last of the passes left it: its delay, then one empty kbhit.
    run.pacing.last_delay_end = end - virtual_kbhit_step_us;
    run.pacing.blocked_since_last_delay = false;
    run.pacing.empty_kbhit_streak = 1;
    return passes;
}

void delay(unsigned milliseconds)
{
    auto& pacing = console_run().pacing;
    throw_if_exit_requested();
    console_run().echo_code.reset();
    pacing.empty_kbhit_streak = 0;
    // The deadline is worked out from the pacing left by the previous delay, so last_delay_end and
    // blocked_since_last_delay may be updated only after this call.
    const Micros deadline = delay_deadline(front_end().now(), milliseconds, pacing, clock_kind());
    wait_until(deadline, false);
    // Records the deadline rather than the time of waking, so a late wake-up does not count as
    // part of the delay.
    pacing.last_delay_end = deadline;
    pacing.blocked_since_last_delay = false;
}

}  // namespace laama
