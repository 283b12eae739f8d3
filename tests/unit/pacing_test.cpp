/*
 * Pins down the arithmetic that turns delays and keyboard polls into points in time, on a real and
 * on a virtual clock. The functions under test get the current time as an argument and nothing
 * here sleeps, so each table row is a complete case with times in microseconds. The tests go from
 * the end of one delay, through the wait after an empty kbhit, to counting how many polls or delay
 * passes a longer stretch of time stands for.
 */
#include "console/pacing.h"

#include <gtest/gtest.h>

#include <optional>

#include "console/program_clock.h"

namespace laama {
namespace {

constexpr auto real = ClockKind::real;
constexpr auto virtual_clock = ClockKind::virtual_clock;

TEST(Pacing, DelayDeadlineChainsOnlyOnARealClockWithinTheGapAndWithoutABlockingWait)
{
    struct Case {
        const char* what;
        Micros now;
        unsigned milliseconds;
        std::optional<Micros> last_end;
        bool blocked;
        ClockKind clock;
        Micros deadline;
    };
    // A chained delay counts from the end of the last one, so lateness does not add up: waking at
    // 100 300 after an end at 100 000 gives 110 000, not 110 300. The chain breaks once the gap
    // reaches 5 000 us, so 104 999 still chains and 105 000 starts afresh. The zero-length delay
    // ends at 100 000, already past, and so takes no time.
    const Case cases[] = {
        {"first delay", 7'000, 10, std::nullopt, false, real, 17'000},
        {"woke late", 100'300, 10, 100'000, false, real, 110'000},
        {"work since", 104'999, 10, 100'000, false, real, 110'000},
        {"gap of 5 ms", 105'000, 10, 100'000, false, real, 115'000},
        {"blocked between", 100'300, 10, 100'000, true, real, 110'300},
        {"virtual clock", 100'300, 10, 100'000, false, virtual_clock, 110'300},
        {"zero length", 100'300, 0, 100'000, false, real, 100'000},
    };
    for (const auto& c : cases) {
        const PacingState pacing{0, c.last_end, c.blocked};
        EXPECT_EQ(delay_deadline(c.now, c.milliseconds, pacing, c.clock), c.deadline) << c.what;
    }
}

TEST(Pacing, EmptyKbhitLooksFirstThenBlocksTenMillisecondsAndAVirtualClockSteps)
{
    struct Case {
        int streak;
        ClockKind clock;
        Micros until;
        bool wake_on_input;
        bool blocks;
        bool sees_arrivals;
    };
    // All cases start at 5 000 us. On a real clock the first empty kbhit returns at once, and from
    // the second on it waits up to 10 000 us or until input comes. A virtual clock moves on by 1
    // us whatever the streak, so a polling loop always makes progress.
    const Case cases[] = {
        {0, real, 5'000, false, false, true},
        {1, real, 15'000, true, true, true},
        {40, real, 15'000, true, true, true},
        {0, virtual_clock, 5'001, false, false, false},
        {3, virtual_clock, 5'001, false, false, false},
    };
    for (const auto& c : cases) {
        const EmptyKbhitWait wait = empty_kbhit_wait(5'000, c.streak, c.clock);
        const auto described = ::testing::Message() << "streak " << c.streak << (c.clock == real ? " real" : " virtual");
        EXPECT_EQ(wait.until, c.until) << described;
        EXPECT_EQ(wait.wake_on_input, c.wake_on_input) << described;
        EXPECT_EQ(wait.blocks, c.blocks) << described;
        EXPECT_EQ(wait.sees_arrivals, c.sees_arrivals) << described;
    }
}

TEST(Pacing, AWaitStandsForOneEmptyKbhitPerTenMillisecondsOrPerVirtualMicrosecond)
{
    struct Case {
        Micros elapsed;
        ClockKind clock;
        long long kbhits;
    };
    // Only whole periods count: 9 999 us give none and 25 000 us give two. A negative time gives 0
    // rather than a negative count.
    const Case cases[] = {
        {-5, real, 0},           {0, real, 0},           {9'999, real, 0},
        {10'000, real, 1},       {25'000, real, 2},      {3'600'000'000, real, 360'000},
        {0, virtual_clock, 0},   {1, virtual_clock, 1},  {3'600'000'000, virtual_clock, 3'600'000'000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(empty_kbhits_in(c.elapsed, c.clock), c.kbhits)
            << c.elapsed << " us" << (c.clock == real ? " real" : " virtual");
    }
}

TEST(Pacing, AUsedUpScriptEndsSixtySecondsAfterTheLastKeyTaken)
{
    // The limit itself already ends the run: 61 000 000 less 1 000 000 is exactly sixty seconds,
    // and one microsecond less is not enough.
    EXPECT_FALSE(idle_past_used_up_script(60'999'999, 1'000'000));
    EXPECT_TRUE(idle_past_used_up_script(61'000'000, 1'000'000));
}

TEST(Pacing, DelayPassesBeforeAKeyAreThoseWhosePollComesEarlier)
{
    // A pass of delay(10) and an empty kbhit lasts 10 001 us and polls 10 000 us in.
    struct Case {
        Micros seen_at;
        Micros now;
        long long passes;
    };
    // From 0 the polls come at 10 000, 20 001, 30 002 and so on. A key seen at 10 000 is caught by
    // the first poll, so no pass is empty; at 10 001 it has missed that poll and one pass is. In
    // the last case the first 359 964 polls come before the key, the latest of them by 37 us.
    const Case cases[] = {
        {0, 0, 0},           {10'000, 0, 0},       {10'001, 0, 1},       {20'001, 0, 1},
        {20'002, 0, 2},      {510'000, 500'000, 0}, {510'001, 500'000, 1}, {3'600'010'000, 10'000, 359'964},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(empty_delay_passes_before(c.seen_at, c.now, 10), c.passes) << c.seen_at << " us from " << c.now;
    }
    EXPECT_EQ(delay_pass_us(10), 10'001);
}

}  // namespace
}  // namespace laama
