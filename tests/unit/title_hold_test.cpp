/*
 * Compares hold_title, which skips idle polls, with a plain loop that polls the keyboard and
 * reseeds the random generator after each empty poll. On the headless clock both run the same key
 * scripts and must end with equal exit status, time and random state. On a clock that moves only
 * while waited on, the test counts sleeps and replays the expected passes by hand. The random
 * state belongs to the attached console, so each run attaches its own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "app/app.h"
#include "console/console.h"
#include "console/console_state.h"
#include "console/front_end.h"
#include "headless_console.h"
#include "test_console.h"

namespace laama {
namespace {

using testing::HeadlessConsole;

// Seeds with a remainder below the divisor. For 30000 and 600 the divisor is 30000 to 30599, so it
// cannot be zero and the seed is at most 30598. The two draws are separate statements because
// their order changes the result.
void stirring_pass(unsigned divisor_base, unsigned divisor_range)
{
    const unsigned a = static_cast<unsigned>(rand());
    const unsigned b = static_cast<unsigned>(rand());
    srand(a % (b % divisor_range + divisor_base));
}

// The hold as the show describes it: one stirring pass for every empty
// kbhit. Returns the passes made.
long long poll_out_hold(unsigned divisor_base, unsigned divisor_range)
{
    long long passes = 0;
    while (!kbhit()) {
        stirring_pass(divisor_base, divisor_range);
        ++passes;
    }
    // Takes the key that ended the loop; left in the queue, it would end the next hold at once.
    getch();
    return passes;
}

// Drops the count so that the signature fits the function pointer hold_titles takes.
void hold_pass_by_pass(unsigned divisor_base, unsigned divisor_range) { poll_out_hold(divisor_base, divisor_range); }

struct Held {
    int status = 0;
    Micros now = 0;
    std::uint32_t random_state = 0;
    bool operator==(const Held&) const = default;
};

// Both titles' holds, from the start state, on the headless clock.
Held hold_titles(const std::string& key_script, void (*hold)(unsigned, unsigned))
{
    HeadlessConsole headless(key_script);
    Held held;
    // Running out of keys leaves a hold by exception. The clock and random state are read after
    // the catch, while the headless console still exists, so such runs can be compared too.
    try {
        hold(30000, 600);
        hold(32000, 500);
    } catch (const ProgramExit& exit) {
        held.status = exit.status;
    }
    held.now = HeadlessConsole::now();
    held.random_state = console().random_state;
    return held;
}

TEST(TitleHold, SteppingOverTheIdlePassesEndsWithTheSeedAndClockOfMakingThem)
{
    std::vector<std::string> scripts = {"Space Space", "wait:1 Space Space", "Space wait:2 Space",
                                        "wait:0 Up", "wait:137 Space wait:61 Enter"};
    // The fixed seed makes a failing script come up again on the next run.
    std::mt19937 random(20261221);
    std::uniform_int_distribution<int> wait_ms(0, 250);
    for (int i = 0; i < 30; ++i) {
        scripts.push_back("wait:" + std::to_string(wait_ms(random)) + " Space wait:" +
                          std::to_string(wait_ms(random)) + " Space");
    }
    for (const auto& script : scripts) {
        EXPECT_EQ(hold_titles(script, hold_title), hold_titles(script, hold_pass_by_pass)) << script;
    }
}

TEST(TitleHold, AnHourLongHoldAndAUsedUpScriptEndWhereThePassesWouldHaveEnded)
{
    std::string an_hour;
    for (int i = 0; i < 6; ++i) {
        an_hour += "wait:600000 ";
    }
    const Held hour = hold_titles(an_hour + "Space Space", hold_title);
    EXPECT_EQ(hour.status, 0);
    // Six waits of 600,000 ms are 3,600 s, and the two keys add no time.
    EXPECT_EQ(hour.now, 3'600'000'000);
    // The second hold's divisor is at most 32000 + 499, so its last seed is below 32499.
    EXPECT_LT(hour.random_state, 32499u);

    // The script's last key is taken at 10 ms; a minute later the run ends.
    const Held used_up = hold_titles("wait:10 Space", hold_title);
    // The first hold takes the Space; the second finds no key and ends with status 3.
    EXPECT_EQ(used_up.status, 3);
    EXPECT_EQ(used_up.now, 10'000 + 60'000'000);
}

// A real clock that moves only while waited on, with one key typed at
// `key_at`; counts the waits that were not over at once.
class OneKeyRealClock final : public FrontEnd {
public:
    OneKeyRealClock(Micros key_at, int& sleeps) : key_at_(key_at), sleeps_(sleeps) {}
    Micros now() override { return now_; }
    void present(const Screen&) override {}
    void wait(Micros deadline, bool wake_on_input, KeyQueue& keys) override
    {
        // A wait already over neither counts nor types the key, so even a key at 0 arrives during
        // the first wait with a later deadline.
        if (deadline <= now_) {
            return;
        }
        ++sleeps_;
        if (!typed_ && key_at_ <= deadline) {
            now_ = std::max(now_, key_at_);
            keys.push_code(' ');
            typed_ = true;
            if (wake_on_input) {
                return;
            }
        }
        // Without a deadline the time stays put, so the clock does not jump to the no_deadline
        // value.
        now_ = deadline == no_deadline ? now_ : deadline;
    }

private:
    Micros now_ = 0;
    Micros key_at_;
    bool typed_ = false;
    int& sleeps_;
};

TEST(TitleHold, OnARealClockItSleepsOnceAndStirsOncePerTenMillisecondsAsThePollsWould)
{
    for (const Micros key_at : {0LL, 1LL, 9'999LL, 10'000LL, 10'001LL, 123'456LL, 5'000'000LL, 600'000'000LL}) {
        const auto described = ::testing::Message() << "key at " << key_at << " us";
        // A key at 9'999 us gives 1 pass, at 10'000 us 2 and at 123'456 us 13.
        const long long passes = 1 + key_at / 10'000;
        int sleeps = 0;
        long long polled_passes = 0;
        {
            const testing::TestConsole attached(std::make_unique<OneKeyRealClock>(key_at, sleeps));
            polled_passes = poll_out_hold(30000, 600);
        }
        EXPECT_LE(std::llabs(polled_passes - passes), 1) << described;

        // Both front ends count into the same variable, so the polling loop's waits are cleared
        // first.
        sleeps = 0;
        std::uint32_t held_seed = 0;
        {
            const testing::TestConsole attached(std::make_unique<OneKeyRealClock>(key_at, sleeps));
            hold_title(30000, 600);
            held_seed = console().random_state;
        }
        EXPECT_LE(sleeps, 1) << described;

        // A fresh console starts from the same random state, so the seeds agree when hold_title
        // made the effect of exactly this many passes.
        const testing::TestConsole attached(std::make_unique<OneKeyRealClock>(0, sleeps));
        for (long long pass = 0; pass < passes; ++pass) {
            stirring_pass(30000, 600);
        }
        EXPECT_EQ(held_seed, console().random_state) << described;
    }
}

}  // namespace
}  // namespace laama
