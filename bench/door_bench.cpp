// Pacing, CPU and output figures of the door front end on a BBS's telnet
// socket (a socket pair standing in for it), measured in one run:
//   dissolve and curtain_wipe wall time over their nominal pause time
//   (median and worst of five),
//   the period of a delay(10) + kbhit tick over 10 ms,
//   CPU share and wake-ups a second during a 5 s title hold, and the CPU
//   share of a 5 s getch wait,
//   bytes sent per changed cell during dissolve and for the first picture,
//   and the time from a key the caller types until its echo arrives
//   (median and worst of 100).
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/app.h"
#include "console/console.h"
#include "front_end_bench.h"
#include "console/console_state.h"
#include "door/door_front_end.h"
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

struct Figures {
    double first_picture_bytes_per_cell = 0;
    double hold_cpu_share = 0;
    double hold_wake_ups_per_second = 0;
    double getch_cpu_share = 0;
    double dissolve_ratio = 0;
    double dissolve_worst = 0;
    double curtain_ratio = 0;
    double curtain_worst = 0;
    double tick_ratio = 0;
    std::uint64_t dissolve_bytes = 0;
    std::uint64_t dissolve_cells = 0;
    double key_latency_median_ms = 0;
    double key_latency_worst_ms = 0;
};

Figures measure(int door_fd, int caller_fd, const OutputReader& reader)
{
    Figures figures;
    const MonotonicClock clock;
    ExitRequest exit_request;
    CountingFrontEnd counter(
        make_door_front_end(clock, exit_request, DoorLine::inherited_socket(door_fd), DoorSettings{}));
    FrontEnd& front_end = counter;
    const AttachedConsole attached(counter, exit_request);

    textbackground(0);
    clrscr();
    kbhit();
    reader.settle();
    std::uint64_t bytes = reader.bytes();
    std::uint64_t cells = counter.changed_cells;
    uncrunch(title_face_image.bytes, screen_base, title_face_image.length);
    std::thread key = type_key_later(caller_fd, hold_and_wait_us);
    Micros cpu = thread_cpu_time_us();
    Micros wall = front_end.now();
    const std::uint64_t sleeps = thread_sleeps();
    hold_title(30000, 600);
    figures.hold_cpu_share = double(thread_cpu_time_us() - cpu) / double(front_end.now() - wall);
    figures.hold_wake_ups_per_second = double(thread_sleeps() - sleeps) * 1e6 / double(front_end.now() - wall);
    figures.first_picture_bytes_per_cell = double(reader.bytes() - bytes) / double(counter.changed_cells - cells);
    key.join();

    key = type_key_later(caller_fd, hold_and_wait_us);
    cpu = thread_cpu_time_us();
    wall = front_end.now();
    getch();
    figures.getch_cpu_share = double(thread_cpu_time_us() - cpu) / double(front_end.now() - wall);
    key.join();

    std::vector<double> dissolve_ratios;
    std::vector<double> curtain_ratios;
    for (int run = 0; run < effect_runs; ++run) {
        uncrunch(title_lettering_image.bytes, screen_base, title_lettering_image.length);
        kbhit();
        reader.settle();
        bytes = reader.bytes();
        cells = counter.changed_cells;
        wall = front_end.now();
        dissolve();
        dissolve_ratios.push_back(double(front_end.now() - wall) / 200'000.0);
        reader.settle();
        figures.dissolve_bytes += reader.bytes() - bytes;
        figures.dissolve_cells += counter.changed_cells - cells;

        uncrunch(title_face_image.bytes, screen_base, title_face_image.length);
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

    delay(10);
    kbhit();
    wall = front_end.now();
    for (int i = 0; i < ticks; ++i) {
        delay(10);
        kbhit();
    }
    figures.tick_ratio = double(front_end.now() - wall) / (ticks * 10'000.0);

    std::vector<double> latencies_ms;
    std::thread typist([&] { latencies_ms = bench::type_and_time_keys(caller_fd, reader, latency_keys); });
    for (int typed = 0; typed < latency_keys; ++typed) {
        const int letter = getch();
        gotoxy(1, 1);
        cprintf("%c", letter);
    }
    kbhit();
    typist.join();
    std::sort(latencies_ms.begin(), latencies_ms.end());
    figures.key_latency_median_ms = latencies_ms[latency_keys / 2];
    figures.key_latency_worst_ms = latencies_ms.back();

    front_end.show_end(current_screen(), 0);
    front_end.finish(0);
    return figures;
}

}  // namespace
}  // namespace laama

int main()
{
    using namespace laama;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        std::perror("door_bench: socketpair");
        return 1;
    }
    Figures figures;
    {
        OutputReader reader(pair[1]);
        figures = measure(pair[0], pair[1], reader);
        reader.settle();
    }
    ::close(pair[0]);
    ::close(pair[1]);

    std::printf("door front end on a telnet socket, code page 437 and ANSI-BBS\n");
    std::printf("dissolve wall time / 200 ms nominal:          %.4f  (target <= 1.002; worst of %d %.4f)\n",
                figures.dissolve_ratio, effect_runs, figures.dissolve_worst);
    std::printf("curtain_wipe wall time / 45 ms nominal:       %.4f  (target <= 1.02; worst of %d %.4f)\n",
                figures.curtain_ratio, effect_runs, figures.curtain_worst);
    std::printf("delay(10)+kbhit tick period / 10 ms (%d):    %.4f  (target <= 1.001)\n", ticks, figures.tick_ratio);
    std::printf("CPU share, 5 s title hold:                    %.5f  (target <= 0.0005; %.1f wake-ups a second)\n",
                figures.hold_cpu_share, figures.hold_wake_ups_per_second);
    std::printf("CPU share, 5 s getch wait:                    %.4f  (target <= 0.01)\n", figures.getch_cpu_share);
    std::printf("bytes per changed cell, first picture:        %.2f  (information)\n",
                figures.first_picture_bytes_per_cell);
    std::printf("bytes per changed cell during dissolve:       %.2f  (target <= 9.0; %llu bytes, %llu cells)\n",
                double(figures.dissolve_bytes) / double(figures.dissolve_cells),
                static_cast<unsigned long long>(figures.dissolve_bytes),
                static_cast<unsigned long long>(figures.dissolve_cells));
    std::printf("key to screen, median of %d:                 %.3f ms  (target <= 1 ms; worst %.3f ms)\n",
                latency_keys, figures.key_latency_median_ms, figures.key_latency_worst_ms);
    return 0;
}
