/*
 * Measures how closely a front end keeps its timing and what it costs in CPU, wake-ups and output
 * bytes. The calling thread plays the show through the console while helper threads type keys and
 * read the far end, so the CPU and sleep figures cover the show alone. Presentations pass through
 * the counting front end, which tallies changed cells, and the reader tallies the bytes these
 * cause; the two are compared over the same stretch of the run. The console must already be
 * attached to the counter, and the measurement finishes the front end, so it comes last in that
 * front end's life.
 */
#include "support/front_end_figures.h"

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/app.h"
#include "console/console.h"
#include "console/console_state.h"
#include "screens/transitions.h"

namespace laama::bench {

// Compares each character and attribute pair with the page shown before; on the first call there
// is none, so every cell counts as changed. A cell whose two bytes both differ still counts once.
void CountingFrontEnd::present(const Screen& screen)
{
    for (int i = 0; i < visible_page_bytes; i += 2) {
        if (!shown_ || screen.page[i] != shown_->at(i) || screen.page[i + 1] != shown_->at(i + 1)) {
            ++changed_cells;
        }
    }
    shown_ = screen.page;
    if (!first_present) {
        // Taken before the inner front end draws, so its own output time is not included.
        first_present = Clock::now();
    }
    inner_->present(screen);
}

OutputReader::~OutputReader()
{
    // The flag must be set before the join, or run() would never leave its loop; an idle reader
    // notices it when its poll times out, within about 200 ms.
    stop_ = true;
    thread_.join();
}

void OutputReader::wait_beyond(std::uint64_t count) const
{
    // The limit keeps a lost answer from hanging the benchmark; such a key shows up as a latency
    // of about 1000 ms.
    const auto give_up = Clock::now() + std::chrono::seconds(1);
    while (bytes_.load() <= count && Clock::now() < give_up) {
        // Yielding instead of sleeping keeps a sleep's granularity out of latencies that are
        // judged against 1 ms.
        std::this_thread::yield();
    }
}

void OutputReader::settle() const
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Every new read restarts the 100 ms of quiet, so this returns only after a real pause in
        // the output and has no time limit of its own.
        if (Clock::now() - Clock::time_point(Clock::duration(last_read_.load())) > std::chrono::milliseconds(100)) {
            return;
        }
    }
}

void OutputReader::run()
{
    char buffer[65536];
    while (!stop_) {
        pollfd fd{fd_, POLLIN, 0};
        // The timeout bounds how long the loop can go without looking at stop_.
        if (::poll(&fd, 1, 200) > 0) {
            const ssize_t count = ::read(fd_, buffer, sizeof buffer);
            if (count > 0) {
                bytes_ += static_cast<std::uint64_t>(count);
                last_read_ = Clock::now().time_since_epoch().count();
            }
        }
    }
}

std::thread type_key_later(int fd, Micros after_us)
{
    // Both values are captured by copy because the thread outlives this call; the caller has to
    // join it.
    return std::thread([fd, after_us] {
        std::this_thread::sleep_for(std::chrono::microseconds(after_us));
        [[maybe_unused]] const ssize_t written = ::write(fd, "x", 1);
    });
}

Micros thread_cpu_time_us()
{
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return time.tv_sec * 1'000'000LL + time.tv_nsec / 1000;
}

std::uint64_t thread_sleeps()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    // Counts voluntary context switches, where the thread gave up the processor to wait; being
    // preempted is not included.
    return static_cast<std::uint64_t>(usage.ru_nvcsw);
}

std::vector<double> type_and_time_keys(int fd, const OutputReader& reader, int count)
{
    std::vector<double> latencies_ms;
    for (int key = 0; key < count; ++key) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        // Read before the key is written, so an answer that arrives at once still counts as beyond
        // it.
        const std::uint64_t before = reader.bytes();
        const char letter = static_cast<char>('a' + key % 26);
        const auto typed = Clock::now();
        [[maybe_unused]] const ssize_t written = ::write(fd, &letter, 1);
        reader.wait_beyond(before);
        latencies_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - typed).count());
    }
    return latencies_ms;
}

PacingFigures measure_pacing(CountingFrontEnd& counter, int typing_fd, const OutputReader& reader,
                                    void (*show_picture)(const ScreenImage&))
{
    PacingFigures figures;
    FrontEnd& front_end = counter;
    show_picture(title_face_image);
    // The key is set going before the readings start, and it is what ends the hold after 5 s.
    std::thread key = type_key_later(typing_fd, hold_and_wait_us);
    Micros cpu = thread_cpu_time_us();
    Micros wall = front_end.now();
    const std::uint64_t sleeps = thread_sleeps();
    hold_title(30000, 600);
    // Both times are in microseconds: 2500 of CPU over a hold of 5,000,000 gives 0.0005, the
    // printed target.
    figures.hold_cpu_share = double(thread_cpu_time_us() - cpu) / double(front_end.now() - wall);
    figures.hold_wake_ups_per_second = double(thread_sleeps() - sleeps) * 1e6 / double(front_end.now() - wall);
    key.join();

    // The earlier thread must have been joined by now: assigning to a std::thread that is still
    // joinable ends the program.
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
        // The picture's own bytes have to arrive before the count is taken, or they would be
        // charged to the dissolve.
        reader.settle();
        const std::uint64_t bytes = reader.bytes();
        const std::uint64_t cells = counter.changed_cells;
        wall = front_end.now();
        dissolve();
        // The time is read before the second settle(), whose waiting would otherwise swell the
        // ratio; 200,400 us gives 1.002.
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
    // Of five sorted runs, index 2 is the median and the last is the slowest.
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
    // Timed over the whole series rather than tick by tick: 200 ticks should take 2,000,000 us, so
    // 2,002,000 gives 1.001.
    figures.tick_ratio = double(front_end.now() - wall) / (ticks * 10'000.0);

    std::vector<double> latencies_ms;
    // The typist writes latencies_ms while this thread echoes; it may be read here only after the
    // join. Both sides count latency_keys keys, so each getch() has its key.
    std::thread typist([&] { latencies_ms = type_and_time_keys(typing_fd, reader, latency_keys); });
    for (int typed = 0; typed < latency_keys; ++typed) {
        const int letter = getch();
        gotoxy(1, 1);
        cprintf("%c", letter);
    }
    kbhit();  // a wait point: the last echo is shown
    typist.join();
    std::sort(latencies_ms.begin(), latencies_ms.end());
    // With 100 values this is the upper of the two middle ones.
    figures.key_latency_median_ms = latencies_ms[latency_keys / 2];
    figures.key_latency_worst_ms = latencies_ms.back();

    front_end.show_end(current_screen(), 0);
    front_end.finish(0);
    return figures;
}

void print_pacing(const PacingFigures& figures)
{
    std::printf("dissolve wall time / 200 ms nominal:          %.4f  (target <= 1.002; worst of %d %.4f)\n",
                figures.dissolve_ratio, effect_runs, figures.dissolve_worst);
    std::printf("curtain_wipe wall time / 45 ms nominal:       %.4f  (target <= 1.02; worst of %d %.4f)\n",
                figures.curtain_ratio, effect_runs, figures.curtain_worst);
    std::printf("delay(10)+kbhit tick period / 10 ms (%d):    %.4f  (target <= 1.001)\n", ticks, figures.tick_ratio);
    std::printf("CPU share, 5 s title hold:                    %.5f  (target <= 0.0005; %.1f wake-ups a second)\n",
                figures.hold_cpu_share, figures.hold_wake_ups_per_second);
    std::printf("CPU share, 5 s getch wait:                    %.4f  (target <= 0.01)\n", figures.getch_cpu_share);
    // The quotient is taken as 0 when no cell changed, which avoids a division by zero.
    std::printf("bytes per changed cell during dissolve:       %.2f  (target <= 9.0; %llu bytes, %llu cells)\n",
                figures.dissolve_cells ? double(figures.dissolve_bytes) / double(figures.dissolve_cells) : 0.0,
                static_cast<unsigned long long>(figures.dissolve_bytes),
                static_cast<unsigned long long>(figures.dissolve_cells));
    std::printf("key to screen, median of %d:                 %.3f ms  (target <= 1 ms; worst %.3f ms)\n",
                latency_keys, figures.key_latency_median_ms, figures.key_latency_worst_ms);
}

}  // namespace laama::bench
