/*
 * Turns screens shown over time into frames with a known length, looking only at ticks where the
 * picture can change. One frame is held back until a different look or the end closes it. show()
 * and end_at() first settle the earlier ticks with the old screen, so their times must not run
 * backwards.
 */
#include "modules/video/frame_plan.h"

#include <algorithm>

#include "recording/video.h"

namespace laama {

void FramePlan::show(const Screen& screen, Micros at)
{
    settle_before(at);
    shown_.page = screen.page;
    shown_.cursor_column = screen.cursor_column;
    shown_.cursor_row = screen.cursor_row;
}

// Between the ticks where the screen was shown only the blinking turns.
void FramePlan::settle_before(Micros now)
{
    const std::int64_t end = video_tick_at(now);
    while (!ended_ && next_tick_ < end) {
        look_at(next_tick_);
        next_tick_ = std::min(end, video_tick_at(next_blink_change(next_tick_ * video_tick_us)));
    }
}

void FramePlan::end_at(Micros at)
{
    if (ended_) {
        return;
    }
    settle_before(at);
    const std::int64_t end = video_tick_at(at);
    look_at(end);
    // A frame that begins on the end tick still lasts one tick: held at 120 and ended at 120, it
    // ends at 121.
    end_held(std::max(end, held_->tick + 1));
    ended_ = true;
}

// The held frame ends at `tick` unless the screen looks the same there.
void FramePlan::look_at(std::int64_t tick)
{
    FrameLook look = shown_;
    look.phase = blink_phase_at(tick * video_tick_us);
    if (!held_) {
        held_ = HeldFrame{tick, look, ChangedCells::every_cell()};
        return;
    }
    const ChangedCells changed = ChangedCells::between(look.text(), held_->look.text());
    if (!changed.any()) {
        return;
    }
    end_held(tick);
    held_ = HeldFrame{tick, look, changed};
}

void FramePlan::end_held(std::int64_t end_tick)
{
    const HeldFrame& held = *held_;
    // Counted from the last key frame: after one at 0, a frame at 9,999 is not a key frame and one
    // at 10,000 is.
    const bool key = !last_key_tick_ || held.tick - *last_key_tick_ >= key_frame_interval_ticks;
    if (key) {
        last_key_tick_ = held.tick;
    }
    frame_ended_(PlannedFrame{held.tick, end_tick - held.tick, key, held.look, held.changed});
}

}  // namespace laama
