// What the front-end benchmarks share: a front end that counts the cells
// it is shown, a reader of what the front end sends, and keys typed at it.
#pragma once

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "console/front_end.h"
#include "console/program_clock.h"
#include "console/screen_page.h"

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
std::thread type_key_later(int fd, Micros after_us)
{
    return std::thread([fd, after_us] {
        std::this_thread::sleep_for(std::chrono::microseconds(after_us));
        [[maybe_unused]] const ssize_t written = ::write(fd, "x", 1);
    });
}

Micros cpu_time_us()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000LL + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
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
std::vector<double> type_and_time_keys(int fd, const OutputReader& reader, int count)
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

}  // namespace laama::bench
