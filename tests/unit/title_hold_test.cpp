#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/app.h"
#include "console/console.h"
#include "console/console_state.h"
#include "headless_console.h"

namespace laama {
namespace {

using testing::HeadlessConsole;

// The hold as the show describes it: one stirring pass for every empty kbhit.
void hold_pass_by_pass(unsigned divisor_base, unsigned divisor_range)
{
    while (!kbhit()) {
        const unsigned a = static_cast<unsigned>(rand());
        const unsigned b = static_cast<unsigned>(rand());
        srand(a % (b % divisor_range + divisor_base));
    }
    getch();
}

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
    EXPECT_EQ(hour.now, 3'600'000'000);
    EXPECT_LT(hour.random_state, 32499u);

    // The script's last key is taken at 10 ms; a minute later the run ends.
    const Held used_up = hold_titles("wait:10 Space", hold_title);
    EXPECT_EQ(used_up.status, 3);
    EXPECT_EQ(used_up.now, 10'000 + 60'000'000);
}

}  // namespace
}  // namespace laama
