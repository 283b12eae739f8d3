/*
 * Runs short shows through run_show with a fake front end and a fake speaker sink, and checks what
 * they were asked to do, in which order and at what virtual time. The fakes and the shows' exit
 * handlers append to one shared log, so a case passes only if the whole sequence matches. Time
 * comes from the front end's own counter, which makes the expected moments exact.
 */
#include "run/run_show.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console/front_end.h"
#include "console/program_clock.h"
#include "console/speaker.h"
#include "output/output_file.h"

namespace laama {
namespace {

// Has to be cleared before each case, or the lines of one run would count against the next.
std::vector<std::string> events;

// Finishes after the end screen is shown; fails when asked to.
class NotingSink final : public SpeakerSink {
public:
    explicit NotingSink(bool fails) : fails_(fails) {}
    void tone_from(Micros, unsigned) override {}
    void finish(Micros at) override
    {
        // Logged before the throw, so a failing sink still shows its place in the order.
        events.push_back("sink finished at " + std::to_string(at));
        if (fails_) {
            throw OutputError("out.wav: the disk is full");
        }
    }

private:
    bool fails_;
};

// Showing the end screen takes 2 ms of its clock, as drawing it on a real
// terminal takes a moment.
class NotingFrontEnd final : public FrontEnd {
public:
    bool has_virtual_clock() const override { return true; }
    Micros now() override { return now_; }
    void present(const Screen&) override {}
    // Jumps straight to the deadline without sleeping; a wait without a deadline leaves the clock
    // where it is.
    void wait(Micros deadline, bool, KeyQueue&) override { now_ = deadline == no_deadline ? now_ : deadline; }
    Micros show_end(const Screen& screen, int status) override
    {
        // A show that ends at 5000 gives 7000 here, and the sink must be finished at that later
        // moment.
        now_ += 2000;
        events.push_back("end screen shown with status " + std::to_string(status) + " at column " +
                         std::to_string(screen.cursor_column) + " at " + std::to_string(now_));
        return now_;
    }
    void finish(int status) override { events.push_back("front end finished with status " + std::to_string(status)); }

private:
    Micros now_ = 0;
};

void show_that_writes_and_waits()
{
    at_program_exit([] { events.emplace_back("exit handler"); });
    cprintf("abc");
    delay(5);
}

// The exit request is already made when this starts, so delay must not return, yet the handler
// registered before it must still run.
void show_stopped_by_a_hangup()
{
    at_program_exit([] { events.emplace_back("exit handler"); });
    delay(1);
    events.emplace_back("never reached");
}

struct RunShowCase {
    const char* name;
    void (*show)();
    int signal_number;
    bool sink_fails;
    int status;
    std::vector<std::string> events;
    std::vector<std::string> failures;
};

TEST(RunShow, ShowsTheEndScreenBeforeFinishingTheOutputsWhichEndWhenItWasUp)
{
    const RunShowCase cases[] = {
        {"to its end", show_that_writes_and_waits, 0, false, 0,
         {"exit handler", "end screen shown with status 0 at column 4 at 7000", "sink finished at 7000",
          "front end finished with status 0"},
         {}},
        {"by a hangup", show_stopped_by_a_hangup, SIGHUP, false, 129,
         {"exit handler", "end screen shown with status 129 at column 1 at 2000", "sink finished at 2000",
          "front end finished with status 129"},
         {}},
        {"with an output that fails", show_that_writes_and_waits, 0, true, 0,
         {"exit handler", "end screen shown with status 0 at column 4 at 7000", "sink finished at 7000",
          "front end finished with status 0"},
         {"out.wav: the disk is full"}},
    };
    for (const auto& c : cases) {
        events.clear();
        NotingFrontEnd front_end;
        NotingSink sink(c.sink_fails);
        ExitRequest exit_request;
        if (c.signal_number != 0) {
            // Requested before the run, so the show stops at time 0 and only the 2000 of the end
            // screen remain; the status is 128 + 1 for SIGHUP.
            exit_request.request(c.signal_number);
        }
        const ShowEnd end = run_show({.front_end = front_end, .exit_request = exit_request, .speaker_sinks = {&sink}},
                                     c.show);
        EXPECT_EQ(end.status, c.status) << c.name;
        EXPECT_EQ(events, c.events) << c.name;
        // A failed output is reported here; it neither changes the status nor keeps the front end
        // from being finished.
        EXPECT_EQ(end.output_failures, c.failures) << c.name;
        EXPECT_EQ(console_run().front_end, nullptr) << c.name << ": the console is detached after the run";
    }
}

}  // namespace
}  // namespace laama
