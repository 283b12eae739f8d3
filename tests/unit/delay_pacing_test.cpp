/*
 * Checks that delay() keeps to a schedule instead of timing each pause from the moment the last
 * one woke. The clock is a plain number that moves only when the front end waits or a test adds
 * work to it, and such a wait ends 300 us late, so errors that add up show in the final time.
 */
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/console_state.h"
#include "console/front_end.h"
#include "console/program_clock.h"
#include "console/screen_page.h"
#include "test_console.h"

namespace laama {
namespace {

constexpr Micros oversleep_us = 300;

// A real-time clock whose every sleep wakes a little late, as a scheduler's do.
class LateWakingFrontEnd final : public FrontEnd {
public:
    explicit LateWakingFrontEnd(Micros& now) : now_(now) {}
    Micros now() override { return now_; }
    void present(const Screen&) override {}
    void wait(Micros deadline, bool, KeyQueue&) override
    {
        if (deadline > now_) {
            // Without a deadline only the lateness is added, so a blocking poll returns at once.
            now_ = (deadline == no_deadline ? now_ : deadline) + oversleep_us;
        }
    }

private:
    Micros& now_;
};

class DelayPacing : public ::testing::Test {
protected:
    Micros now = 0;
    testing::TestConsole attached{std::make_unique<LateWakingFrontEnd>(now)};
};

TEST_F(DelayPacing, ManyShortPausesTakeTheirNominalTimeAndOneLateWakeUp)
{
    for (int pass = 0; pass < 200; ++pass) {
        delay(1);
    }
    EXPECT_EQ(now, 200'000 + oversleep_us);
}

TEST_F(DelayPacing, SmallWorkBetweenPausesComesOutOfThePause)
{
    for (int tick = 0; tick < 100; ++tick) {
        delay(10);
        now += 2'000;  // work
        kbhit();
    }
    // The last 2 ms of work has no pause after it to take it in, so it stays in the total.
    EXPECT_EQ(now, 100 * 10'000 + 2'000 + oversleep_us);
}

TEST_F(DelayPacing, APauseAfterALongGapOrABlockingWaitIsAFullPause)
{
    delay(5);
    now += 20'000;  // long work: the schedule starts again
    Micros start = now;
    delay(5);
    EXPECT_EQ(now, start + 5'000 + oversleep_us);

    kbhit();
    kbhit();  // the second empty poll blocks for input
    start = now;
    delay(5);
    EXPECT_EQ(now, start + 5'000 + oversleep_us);
}

}  // namespace
}  // namespace laama
