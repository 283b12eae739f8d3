// When a video's frames begin, how long each lasts and what it shows, on
// the run's clock: a frame at a tick where the screen was shown anew or the
// blinking turned, unless it looks as the frame before does. Each frame
// lasts until the next, so a player holds it exactly as long as the screen
// looked so. No encoder here: the frames go to whoever encodes them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "console/program_clock.h"
#include "console/screen_page.h"
#include "vga/changed_cells.h"
#include "vga/vga_text.h"

namespace laama {

// A key frame at least this often, so that a player can seek anywhere.
inline constexpr std::int64_t key_frame_interval_ticks = 10'000;

// The screen as one frame shows it.
struct FrameLook {
    Page page{};
    int cursor_column = 1;
    int cursor_row = 1;
    BlinkPhase phase{};
    TextLook text() const { return {page, cursor_column, cursor_row, phase}; }
};

// A frame whose end is known, in ticks of video_tick_us.
struct PlannedFrame {
    std::int64_t tick;
    std::int64_t duration;
    bool key;
    const FrameLook& look;
    // The cells that look different from the frame before; every cell in
    // the first frame.
    const ChangedCells& changed;
};

class FramePlan {
public:
    using FrameEnded = std::function<void(const PlannedFrame&)>;

    // `frame_ended` is called with each frame, in order, once its end is known.
    explicit FramePlan(FrameEnded frame_ended) : frame_ended_(std::move(frame_ended)) {}

    // From `at` on the display shows `screen`; the ticks before it show
    // the screen before.
    void show(const Screen& screen, Micros at);
    // Every tick before `now` is settled: nothing can be shown anew there.
    void settle_before(Micros now);
    // The run ends at `at`: the last frame shows the screen then, for a
    // tick at least. Nothing is planned afterwards.
    void end_at(Micros at);
    bool ended() const { return ended_; }

private:
    struct HeldFrame {
        std::int64_t tick;
        FrameLook look;
        ChangedCells changed;
    };

    void look_at(std::int64_t tick);
    void end_held(std::int64_t end_tick);

    FrameEnded frame_ended_;
    FrameLook shown_{};         // its phase unused: the blinking comes from the tick
    std::int64_t next_tick_ = 0;  // the first tick not yet settled
    std::optional<HeldFrame> held_;
    std::optional<std::int64_t> last_key_tick_;
    bool ended_ = false;
};

}  // namespace laama
