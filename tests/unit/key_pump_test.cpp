#include "ansi/key_pump.h"

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <string>

#include "console/front_end.h"
#include "console/program_clock.h"

namespace laama {
namespace {

// A line that holds the chunks it is given, one per read, on a clock of its
// own that a read moves to its end when nothing is left.
class ScriptedLine final : public KeyLine {
public:
    std::deque<std::string> chunks;
    Micros clock = 0;
    int reads = 0;
    int refusals = 0;

    Micros now() override { return clock; }
    void read(Micros until, std::string& bytes) override
    {
        ++reads;
        if (chunks.empty()) {
            clock = std::max(clock, until);
            return;
        }
        bytes += chunks.front();
        chunks.pop_front();
    }
    Micros wake_up(Micros, Micros deadline, std::optional<std::int64_t>) override { return deadline; }
    void keys_refused() override { ++refusals; }
};

class KeyPumpTest : public ::testing::Test {
protected:
    // Fills the queue with 'x' until only `room` codes fit.
    void fill_leaving(std::size_t room)
    {
        while (keys.has_room_for(room + 1)) {
            keys.push_code('x');
        }
    }

    std::string taken()
    {
        std::string codes;
        while (!keys.empty()) {
            codes += static_cast<char>(keys.take());
        }
        return codes;
    }

    ExitRequest exit_request;
    KeyPump pump{exit_request, InputDialect{}};
    ScriptedLine line;
    KeyQueue keys;
};

TEST_F(KeyPumpTest, ACtrlCBehindAQueueFullOfKeysEndsTheRunAtOnce)
{
    fill_leaving(0);
    // A delay of the show: its wait reads on however many keys wait.
    line.chunks = {"typed behind", "\x03"};
    pump.wait(line, 1'000, false, keys);
    EXPECT_EQ(exit_request.signal_number(), SIGINT);
}

TEST_F(KeyPumpTest, KeysPastTheBoundAreRefusedOnceAndThoseBeforeKeepTheirOrder)
{
    fill_leaving(2);
    line.chunks = {"abcd", "ef"};
    pump.read(line, 0, keys);
    pump.read(line, 0, keys);
    EXPECT_EQ(line.refusals, 1) << "one bell for a run of refused keys";
    const std::string tail = taken();
    EXPECT_EQ(tail.substr(tail.size() - 3), "xab");

    // Once a key is taken in again, the next refusal is told again.
    line.chunks = {"g", std::string(KeyQueue::most_waiting_codes + 1, 'h')};
    pump.read(line, 0, keys);
    pump.read(line, 0, keys);
    EXPECT_EQ(line.refusals, 2);
    EXPECT_EQ(keys.size(), KeyQueue::most_waiting_codes);
    EXPECT_EQ(keys.front(), 'g');
}

TEST_F(KeyPumpTest, ALookReadsWhatWaitsOnceTheLastReadIsTenMillisecondsOld)
{
    line.clock = 5'000;
    line.chunks = {"a"};
    pump.look(line, keys);
    EXPECT_EQ(line.reads, 0) << "read at 0 of the clock, 5 ms ago";

    line.clock = 10'000;
    line.chunks = {"a", "b", "\x03", "c"};
    pump.look(line, keys);
    EXPECT_EQ(taken(), "ab");
    EXPECT_EQ(exit_request.signal_number(), SIGINT);
    EXPECT_EQ(line.chunks.size(), 1u) << "a look stops at the end it found";
}

}  // namespace
}  // namespace laama
