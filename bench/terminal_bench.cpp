// Pacing, CPU and output figures of the terminal front end, measured in an
// 80x25 pseudo-terminal in one run:
//   dissolve and curtain_wipe wall time over their nominal pause time
//   (median and worst of five),
//   the period of a delay(10) + kbhit tick over 10 ms,
//   CPU share and wake-ups a second during a 5 s title hold, and the CPU
//   share of a 5 s getch wait,
//   bytes written per changed cell during dissolve,
//   the time from a key typed on the terminal until its echo arrives
//   there (median and worst of 100),
//   and the time from start to the first picture.
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "console/console.h"
#include "front_end_bench.h"
#include "console/console_state.h"
#include "console/front_end.h"
#include "console/program_clock.h"
#include "console/screen_page.h"
#include "terminal/terminal_front_end.h"
#include "screens/pictures.h"
#include "screens/transitions.h"

namespace laama {
namespace {

using bench::Clock;
using bench::CountingFrontEnd;
using bench::thread_cpu_time_us;
using bench::thread_sleeps;
using bench::OutputReader;
using bench::type_key_later;

constexpr Micros hold_and_wait_us = 5'000'000;
constexpr int ticks = 200;
constexpr int effect_runs = 5;
constexpr int latency_keys = 100;

void draw_without_blink(const ScreenImage& image)
{
    uncrunch(image.bytes, screen_base, image.length);
    auto& page = console().page;
    for (int i = 1; i < visible_page_bytes; i += 2) {
        page[i] &= 0x7F;
    }
    kbhit();  // a wait point: the picture is shown
}

struct Figures {
    double first_picture_ms = 0;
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

Figures measure(int master, const OutputReader& reader, Clock::time_point start)
{
    Figures figures;
    const MonotonicClock clock;
    ExitRequest exit_request;
    CountingFrontEnd counter(make_terminal_front_end(clock, exit_request));
    FrontEnd& front_end = counter;
    const AttachedConsole attached(counter, exit_request);

    textbackground(0);
    clrscr();
    uncrunch(title_face_image.bytes, screen_base, title_face_image.length);
    // The title hold as the show writes it, with a key after 5 s.
    std::thread key = type_key_later(master, hold_and_wait_us);
    Micros cpu = thread_cpu_time_us();
    Micros wall = front_end.now();
    const std::uint64_t sleeps = thread_sleeps();
    hold_title(30000, 600);
    figures.hold_cpu_share = double(thread_cpu_time_us() - cpu) / double(front_end.now() - wall);
    figures.hold_wake_ups_per_second = double(thread_sleeps() - sleeps) * 1e6 / double(front_end.now() - wall);
    figures.first_picture_ms = std::chrono::duration<double, std::milli>(*counter.first_present - start).count();
    key.join();

    key = type_key_later(master, hold_and_wait_us);
    cpu = thread_cpu_time_us();
    wall = front_end.now();
    getch();
    figures.getch_cpu_share = double(thread_cpu_time_us() - cpu) / double(front_end.now() - wall);
    key.join();

    // Each effect a few times: one late wake-up of the machine's scheduler
    // shows in the worst figure, not in the median.
    std::vector<double> dissolve_ratios;
    std::vector<double> curtain_ratios;
    for (int run = 0; run < effect_runs; ++run) {
        draw_without_blink(title_lettering_image);
        reader.settle();
        const std::uint64_t bytes = reader.bytes();
        const std::uint64_t cells = counter.changed_cells;
        wall = front_end.now();
        dissolve();
        dissolve_ratios.push_back(double(front_end.now() - wall) / 200'000.0);
        reader.settle();
        figures.dissolve_bytes += reader.bytes() - bytes;
        figures.dissolve_cells += counter.changed_cells - cells;

        draw_without_blink(title_face_image);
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

    // Each key echoed in the same place, so every one changes the screen.
    std::vector<double> latencies_ms;
    std::thread typist([&] { latencies_ms = bench::type_and_time_keys(master, reader, latency_keys); });
    for (int key = 0; key < latency_keys; ++key) {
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

// What 10 ms sleeps alone cost on this machine for 5 s: the floor of a
// title hold that polls kbhit, the yardstick for one that sleeps.
double bare_sleep_cpu_share()
{
    const Micros cpu = thread_cpu_time_us();
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::microseconds(hold_and_wait_us)) {
        const timespec ten_ms{0, 10'000'000};
        ::ppoll(nullptr, 0, &ten_ms, nullptr);
    }
    return double(thread_cpu_time_us() - cpu) /
           double(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

}  // namespace
}  // namespace laama

int main()
{
    using namespace laama;
    const auto start = Clock::now();
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("COLORTERM", "truecolor", 1);
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = screen_rows;
    size.ws_col = screen_columns;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        std::perror("terminal_bench: openpty");
        return 1;
    }
    const int real_stdin = ::dup(STDIN_FILENO);
    const int real_stdout = ::dup(STDOUT_FILENO);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);

    Figures figures;
    std::string failure;
    {
        OutputReader reader(master);
        try {
            figures = measure(master, reader, start);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        reader.settle();
    }
    ::dup2(real_stdin, STDIN_FILENO);
    ::dup2(real_stdout, STDOUT_FILENO);
    ::close(slave);
    ::close(master);
    if (!failure.empty()) {
        std::fprintf(stderr, "terminal_bench: %s\n", failure.c_str());
        return 1;
    }

    std::printf("terminal front end in an 80x25 pseudo-terminal, TERM=xterm-256color COLORTERM=truecolor\n");
    std::printf("dissolve wall time / 200 ms nominal:          %.4f  (target <= 1.002; worst of %d %.4f)\n",
                figures.dissolve_ratio, effect_runs, figures.dissolve_worst);
    std::printf("curtain_wipe wall time / 45 ms nominal:       %.4f  (target <= 1.02; worst of %d %.4f)\n",
                figures.curtain_ratio, effect_runs, figures.curtain_worst);
    std::printf("delay(10)+kbhit tick period / 10 ms (%d):    %.4f  (target <= 1.001)\n", ticks, figures.tick_ratio);
    std::printf("CPU share, 5 s title hold:                    %.5f  (target <= 0.0005; %.1f wake-ups a second)\n",
                figures.hold_cpu_share, figures.hold_wake_ups_per_second);
    std::printf("  (bare 10 ms sleeps, a poll loop's floor:    %.5f)\n", bare_sleep_cpu_share());
    std::printf("CPU share, 5 s getch wait:                    %.4f  (target <= 0.01)\n", figures.getch_cpu_share);
    std::printf("bytes per changed cell during dissolve:       %.2f  (target <= 9.0; %llu bytes, %llu cells)\n",
                figures.dissolve_cells ? double(figures.dissolve_bytes) / double(figures.dissolve_cells) : 0.0,
                static_cast<unsigned long long>(figures.dissolve_bytes),
                static_cast<unsigned long long>(figures.dissolve_cells));
    std::printf("key to screen, median of %d:                 %.3f ms  (target <= 1 ms; worst %.3f ms)\n",
                latency_keys, figures.key_latency_median_ms, figures.key_latency_worst_ms);
    std::printf("start to first picture:                       %.1f ms  (information)\n", figures.first_picture_ms);
    return 0;
}
