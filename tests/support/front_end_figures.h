// What the front-end benchmarks share: a front end that counts the cells
// it is shown, a reader of what the front end sends, keys typed at it, and
// the pacing, CPU and output figures measured the same way for each.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "console/front_end.h"
#include "console/program_clock.h"
#include "console/screen_page.h"
#include "screens/pictures.h"

namespace laama::bench {

using Clock = std::chrono::steady_clock;

// Counts the cells each presentation changes, then lets the front end
// show them.
class CountingFrontEnd final : public FrontEnd {
public:
    explicit CountingFrontEnd(std::unique_ptr<FrontEnd> inner) : inner_(std::move(inner)) {}

    Micros now() override { return inner_->now(); }
    void present(const Screen& screen) override;
    void wait(Micros deadline, bool wake_on_input, KeyQueue& keys) override
    {
        inner_->wait(deadline, wake_on_input, keys);
    }
    Micros show_end(const Screen& screen, int status) override { return inner_->show_end(screen, status); }
    void finish(int status) override { inner_->finish(status); }

    std::uint64_t changed_cells = 0;
    std::optional<Clock::time_point> first_present;

private:
    std::unique_ptr<FrontEnd> inner_;
    std::optional<Page> shown_;
};

// The far end of the front end's output (a pseudo-terminal, a caller's
// socket): reads and counts everything it is sent.
class OutputReader {
public:
    explicit OutputReader(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~OutputReader();
    OutputReader(const OutputReader&) = delete;
    OutputReader& operator=(const OutputReader&) = delete;

    std::uint64_t bytes() const { return bytes_.load(); }
    // Waits until more than `count` bytes have come, for a second at most.
    void wait_beyond(std::uint64_t count) const;
    // Waits until the terminal has had nothing new for a while, so every
    // byte written so far is counted.
    void settle() const;

private:
    void run();

    int fd_;
    std::atomic<std::uint64_t> bytes_{0};
    std::atomic<Clock::rep> last_read_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Types one key on `fd` after `after_us`, as a user would.
std::thread type_key_later(int fd, Micros after_us);

// CPU time of the calling thread, the show's own: the benchmark's helper
// threads stand in for the far end.
Micros thread_cpu_time_us();

// How often the calling thread has gone to sleep so far: each is one
// wake-up later.
std::uint64_t thread_sleeps();

// Types `count` keys on `fd`, each a while after the one before, and takes
// the time until the front end's answer arrives.
std::vector<double> type_and_time_keys(int fd, const OutputReader& reader, int count);

constexpr Micros hold_and_wait_us = 5'000'000;
constexpr int ticks = 200;
constexpr int effect_runs = 5;
constexpr int latency_keys = 100;

struct PacingFigures {
    double hold_cpu_share = 0;
    double hold_wake_ups_per_second = 0;
    double getch_cpu_share = 0;
    double dissolve_ratio = 0;  // median
    double dissolve_worst = 0;
    double curtain_ratio = 0;
    double curtain_worst = 0;
    double tick_ratio = 0;
    std::uint64_t dissolve_bytes = 0;
    std::uint64_t dissolve_cells = 0;
    double key_latency_median_ms = 0;
    double key_latency_worst_ms = 0;
};

// With the console attached to `counter`, whose output `reader` reads and
// whose keys are typed on `typing_fd`: the first title shown by
// `show_picture` (which draws a picture and shows it) and held as the show
// holds it, with a key after 5 s; a getch wait as long; dissolve and
// curtain_wipe five times each (one late wake-up of the machine's scheduler
// shows in the worst figure, not in the median); 200 chat ticks; and 100
// keys echoed in the same place, so every one changes the screen. The end
// screen is shown and the front end finished.
PacingFigures measure_pacing(CountingFrontEnd& counter, int typing_fd, const OutputReader& reader,
                             void (*show_picture)(const ScreenImage&));

void print_pacing(const PacingFigures& figures);

}  // namespace laama::bench
