// The video's frames: when each begins, how long it lasts, which are key
// frames and which cells each draws anew, from the screens shown and the
// time, with no encoder.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/program_clock.h"
#include "console/screen_page.h"
#include "modules/video/frame_plan.h"

namespace laama {
namespace {

// A cursor on no cell: no cursor blinking.
constexpr int hidden = 26;

struct Look {
    Page page = blank_page();
    int cursor_column = 1;
    int cursor_row = hidden;
};

// The blank screen with `character` at column `column` of row 1, in
// `attribute`.
Look with(char character, int column, std::uint8_t attribute = 0x07)
{
    Look look;
    look.page[cell_offset(column, 1)] = static_cast<std::uint8_t>(character);
    look.page[cell_offset(column, 1) + 1] = attribute;
    return look;
}

Look with_cursor()
{
    Look look;
    look.cursor_row = 1;
    return look;
}

struct Event {
    enum { show, settle, end } what;
    Micros at;
    Look look{};
};

// Each frame as TICK+DURATION, "k" for a key frame, then "all" or the
// rows' spans of changed cells (row:first-last); " | " between the frames
// of one event and the next. A frame comes once the clock has passed the
// tick where the next one begins.
std::string plan_of(const std::vector<Event>& events)
{
    std::ostringstream text;
    FramePlan plan([&](const PlannedFrame& frame) {
        text << " " << frame.tick << "+" << frame.duration << (frame.key ? "k" : "");
        bool every = true;
        std::ostringstream spans;
        for (int row = 1; row <= screen_rows; ++row) {
            const CellSpan span = frame.changed.span(row);
            every = every && span == CellSpan{1, screen_columns};
            if (span.first != 0) {
                spans << " " << row << ":" << span.first << "-" << span.last;
            }
        }
        text << (every ? " all" : spans.str());
    });
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& event = events[i];
        text << (i == 0 ? "" : " |");
        switch (event.what) {
        case Event::show:
            plan.show(Screen{event.look.page, event.look.cursor_column, event.look.cursor_row, {}, 0x07}, event.at);
            break;
        case Event::settle: plan.settle_before(event.at); break;
        case Event::end: plan.end_at(event.at); break;
        }
    }
    return text.str();
}

TEST(FramePlan, AFrameBeginsWhereThePictureChangesAndLastsUntilTheNext)
{
    const Look blank;
    const struct {
        const char* name;
        std::vector<Event> events;
        std::string frames;
    } cases[] = {
        {"one screen held to the end", {{Event::show, 0, blank}, {Event::end, 5'000'000}}, " | 0+5000k all"},
        {"the same screen shown again is no new frame",
         {{Event::show, 0, blank}, {Event::show, 1'000'000, blank}, {Event::end, 3'000'000}},
         " | | 0+3000k all"},
        {"a change begins a frame at the next whole millisecond",
         {{Event::show, 0, blank}, {Event::show, 1'500, with('A', 5)}, {Event::end, 3'000'000}},
         " | | 0+2k all 2+2998 1:5-5"},
        {"of two screens within one millisecond the later is shown",
         {{Event::show, 0, blank}, {Event::show, 1'200, with('A', 5)}, {Event::show, 1'800, with('B', 9)},
          {Event::end, 10'000}},
         " | | | 0+2k all 2+8 1:9-9"},
        {"a change back to the frame before",
         {{Event::show, 0, blank}, {Event::show, 4'000, with('A', 5)}, {Event::show, 6'000, blank},
          {Event::end, 7'000}},
         " | | 0+4k all | 4+2 1:5-5 6+1 1:5-5"},
        {"the cursor blinks at the 8th and 16th VGA frames: 114.286 and 228.572 ms",
         {{Event::show, 0, with_cursor()}, {Event::end, 300'000}},
         " | 0+115k all 115+114 1:1-1 229+71 1:1-1"},
        {"blinking characters turn at the 16th and 32nd: 228.572 and 457.143 ms",
         {{Event::show, 0, with('X', 40, 0x87)}, {Event::end, 500'000}},
         " | 0+229k all 229+229 1:40-40 458+42 1:40-40"},
        {"the blinking is settled as the clock goes, without a show",
         {{Event::show, 0, with_cursor()}, {Event::settle, 250'000}, {Event::end, 300'000}},
         " | 0+115k all 115+114 1:1-1 | 229+71 1:1-1"},
        {"the last frame lasts a tick at least",
         {{Event::show, 0, blank}, {Event::show, 5'000, with('A', 1)}, {Event::end, 5'000}},
         " | | 0+5k all 5+1 1:1-1"},
        {"a run that ends at once", {{Event::show, 0, blank}, {Event::end, 0}}, " | 0+1k all"},
        {"a key frame 10 s after the last at the latest",
         {{Event::show, 0, blank}, {Event::show, 6'000'000, with('A', 1)}, {Event::show, 10'000'000, blank},
          {Event::show, 14'000'000, with('A', 1)}, {Event::show, 20'000'000, blank}, {Event::end, 21'000'000}},
         " | | 0+6000k all | 6000+4000 1:1-1 | 10000+4000k 1:1-1 | 14000+6000 1:1-1 20000+1000k 1:1-1"},
        {"nothing after the end",
         {{Event::show, 0, blank}, {Event::end, 1'000'000}, {Event::show, 2'000'000, with('A', 1)},
          {Event::settle, 3'000'000}, {Event::end, 4'000'000}},
         " | 0+1000k all | | |"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plan_of(c.events), c.frames) << c.name;
    }
}

}  // namespace
}  // namespace laama
