// What the front-end benchmarks share: a front end that counts the cells
// it is shown, a reader of what the front end sends, keys typed at it, and
// the pacing, CPU and output figures measured the same way for each.
#pragma once

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/app.h"
#include "console/console.h"
#include "console/console_state.h"
#include "console/front_end.h"
#include "console/program_clock.h"
#include "console/screen_page.h"
#include "screens/pictures.h"
#include "screens/transitions.h"

namespace laama::bench {

using Clock = std::chrono::steady_clock;

// Counts the cells each presentation changes, then lets the front end
// show them.
class CountingFrontEnd final : public FrontEnd {
public:
    explicit CountingFrontEnd(std::unique_ptr<FrontEnd> inner) : inner_(std::move(inner)) {}

    Micros now() override { return inner_->now(); }
    void present(const Screen& screen) override
    {
        for (int i = 0; i < visible_page_bytes; i += 2) {
            if (!shown_ || screen.page[i] != shown_->at(i) || screen.page[i + 1] != shown_->at(i + 1)) {
                ++changed_cells;
            }
        }
        shown_ = screen.page;
        if (!first_present) {
            first_present = Clock::now();
        }
        inner_->present(screen);
    }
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
    ~OutputReader()
    {
        stop_ = true;
        thread_.join();
    }

    std::uint64_t bytes() const { return bytes_.load(); }
    // Waits until more than `count` bytes have come, for a second at most.
    void wait_beyond(std::uint64_t count) const
    {
        const auto give_up = Clock::now() + std::chrono::seconds(1);
        while (bytes_.load() <= count && Clock::now() < give_up) {
            std::this_thread::yield();
        }
    }
    // Waits until the terminal has had nothing new for a while, so every
    // byte written so far is counted.
    void settle() const
    {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (Clock::now() - Clock::time_point(Clock::duration(last_read_.load())) > std::chrono::milliseconds(100)) {
                return;
            }
        }
    }

private:
    void run()
    {
        char buffer[65536];
        while (!stop_) {
            pollfd fd{fd_, POLLIN, 0};
            if (::poll(&fd, 1, 200) > 0) {
                const ssize_t count = ::read(fd_, buffer, sizeof buffer);
                if (count > 0) {
                    bytes_ += static_cast<std::uint64_t>(count);
                    last_read_ = Clock::now().time_since_epoch().count();
                }
            }
        }
    }

    int fd_;
    std::atomic<std::uint64_t> bytes_{0};
    std::atomic<Clock::rep> last_read_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Types one key on `fd` after `after_us`, as a user would.
inline std::thread type_key_later(int fd, Micros after_us)
{
    return std::thread([fd, after_us] {
        std::this_thread::sleep_for(std::chrono::microseconds(after_us));
        [[maybe_unused]] const ssize_t written = ::write(fd, "x", 1);
    });
}

// CPU time of the calling thread, the show's own: the benchmark's helper
// threads stand in for the far end.
inline Micros thread_cpu_time_us()
{
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return time.tv_sec * 1'000'000LL + time.tv_nsec / 1000;
}

// How often the calling thread has gone to sleep so far: each is one
// wake-up later.
inline std::uint64_t thread_sleeps()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return static_cast<std::uint64_t>(usage.ru_nvcsw);
}

// Types `count` keys on `fd`, each a while after the one before, and takes
// the time until the front end's answer arrives.
inline std::vector<double> type_and_time_keys(int fd, const OutputReader& reader, int count)
{
    std::vector<double> latencies_ms;
    for (int key = 0; key < count; ++key) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        const std::uint64_t before = reader.bytes();
        const char letter = static_cast<char>('a' + key % 26);
        const auto typed = Clock::now();
        [[maybe_unused]] const ssize_t written = ::write(fd, &letter, 1);
        reader.wait_beyond(before);
        latencies_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - typed).count());
    }
    return latencies_ms;
}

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
inline PacingFigures measure_pacing(CountingFrontEnd& counter, int typing_fd, const OutputReader& reader,
                                    void (*show_picture)(const ScreenImage&))
{
    PacingFigures figures;
    FrontEnd& front_end = counter;
    show_picture(title_face_image);
    std::thread key = type_key_later(typing_fd, hold_and_wait_us);
    Micros cpu = thread_cpu_time_us();
    Micros wall = front_end.now();
    const std::uint64_t sleeps = thread_sleeps();
    hold_title(30000, 600);
    figures.hold_cpu_share = double(thread_cpu_time_us() - cpu) / double(front_end.now() - wall);
    figures.hold_wake_ups_per_second = double(thread_sleeps() - sleeps) * 1e6 / double(front_end.now() - wall);
    key.join();

    key = type_key_later(typing_fd, hold_and_wait_us);
    cpu = thread_cpu_time_us();
    wall = front_end.now();
    getch();
    figures.getch_cpu_share = double(thread_cpu_time_us() - cpu) / double(front_end.now() - wall);
    key.join();

    std::vector<double> dissolve_ratios;
    std::vector<double> curtain_ratios;
    for (int run = 0; run < effect_runs; ++run) {
        show_picture(title_lettering_image);
        reader.settle();
        const std::uint64_t bytes = reader.bytes();
        const std::uint64_t cells = counter.changed_cells;
        wall = front_end.now();
        dissolve();
        dissolve_ratios.push_back(double(front_end.now() - wall) / 200'000.0);
        reader.settle();
        figures.dissolve_bytes += reader.bytes() - bytes;
        figures.dissolve_cells += counter.changed_cells - cells;

        show_picture(title_face_image);
        wall = front_end.now();
        curtain_wipe();
        curtain_ratios.push_back(double(front_end.now() - wall) / 45'000.0);
    }
    std::sort(dissolve_ratios.begin(), dissolve_ratios.end());
    std::sort(curtain_ratios.begin(), curtain_ratios.end());
    figures.dissolve_ratio = dissolve_ratios[effect_runs / 2];
    figures.dissolve_worst = dissolve_ratios.back();
    figures.curtain_ratio = curtain_ratios[effect_runs / 2];
    figures.curtain_worst = curtain_ratios.back();

    delay(10);  // the first tick starts the schedule the others keep
    kbhit();
    wall = front_end.now();
    for (int i = 0; i < ticks; ++i) {
        delay(10);
        kbhit();
    }
    figures.tick_ratio = double(front_end.now() - wall) / (ticks * 10'000.0);

    std::vector<double> latencies_ms;
    std::thread typist([&] { latencies_ms = type_and_time_keys(typing_fd, reader, latency_keys); });
    for (int typed = 0; typed < latency_keys; ++typed) {
        const int letter = getch();
        gotoxy(1, 1);
        cprintf("%c", letter);
    }
    kbhit();  // a wait point: the last echo is shown
    typist.join();
    std::sort(latencies_ms.begin(), latencies_ms.end());
    figures.key_latency_median_ms = latencies_ms[latency_keys / 2];
    figures.key_latency_worst_ms = latencies_ms.back();

    front_end.show_end(current_screen(), 0);
    front_end.finish(0);
    return figures;
}

inline void print_pacing(const PacingFigures& figures)
{
    std::printf("dissolve wall time / 200 ms nominal:          %.4f  (target <= 1.002; worst of %d %.4f)\n",
                figures.dissolve_ratio, effect_runs, figures.dissolve_worst);
    std::printf("curtain_wipe wall time / 45 ms nominal:       %.4f  (target <= 1.02; worst of %d %.4f)\n",
                figures.curtain_ratio, effect_runs, figures.curtain_worst);
    std::printf("delay(10)+kbhit tick period / 10 ms (%d):    %.4f  (target <= 1.001)\n", ticks, figures.tick_ratio);
    std::printf("CPU share, 5 s title hold:                    %.5f  (target <= 0.0005; %.1f wake-ups a second)\n",
                figures.hold_cpu_share, figures.hold_wake_ups_per_second);
    std::printf("CPU share, 5 s getch wait:                    %.4f  (target <= 0.01)\n", figures.getch_cpu_share);
    std::printf("bytes per changed cell during dissolve:       %.2f  (target <= 9.0; %llu bytes, %llu cells)\n",
                figures.dissolve_cells ? double(figures.dissolve_bytes) / double(figures.dissolve_cells) : 0.0,
                static_cast<unsigned long long>(figures.dissolve_bytes),
                static_cast<unsigned long long>(figures.dissolve_cells));
    std::printf("key to screen, median of %d:                 %.3f ms  (target <= 1 ms; worst %.3f ms)\n",
                latency_keys, figures.key_latency_median_ms, figures.key_latency_worst_ms);
}

}  // namespace laama::bench
