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
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "console/console.h"
#include "console/console_state.h"
#include "console/program_clock.h"
#include "console/screen_page.h"
#include "support/front_end_figures.h"
#include "screens/pictures.h"
#include "terminal/terminal_front_end.h"

namespace laama {
namespace {

using bench::Clock;
using bench::CountingFrontEnd;
using bench::OutputReader;
using bench::thread_cpu_time_us;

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
    bench::PacingFigures pacing;
    double first_picture_ms = 0;
};

Figures measure(int master, const OutputReader& reader, Clock::time_point start)
{
    const MonotonicClock clock;
    ExitRequest exit_request;
    CountingFrontEnd counter(make_terminal_front_end(clock, exit_request));
    const AttachedConsole attached(counter, exit_request);
    textbackground(0);
    clrscr();
    Figures figures;
    figures.pacing = bench::measure_pacing(counter, master, reader, draw_without_blink);
    figures.first_picture_ms = std::chrono::duration<double, std::milli>(*counter.first_present - start).count();
    return figures;
}

// What 10 ms sleeps alone cost on this machine for 5 s: the floor of a
// title hold that polls kbhit, the yardstick for one that sleeps.
double bare_sleep_cpu_share()
{
    const Micros cpu = thread_cpu_time_us();
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::microseconds(bench::hold_and_wait_us)) {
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
    bench::print_pacing(figures.pacing);
    std::printf("bare 10 ms sleeps, a polling hold's floor:    %.5f  (the yardstick for the title hold)\n",
                bare_sleep_cpu_share());
    std::printf("start to first picture:                       %.1f ms  (information)\n", figures.first_picture_ms);
    return 0;
}
