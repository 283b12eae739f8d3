// How late the end screen is on a live terminal with each recording on:
// the whole program runs in an 80x25 pseudo-terminal, a key script holds
// the first title for a while and answers no twice, and the figure is the
// time from the show's end (main returning) until the end screen's bytes
// come out of the terminal. A run with no recording is the floor.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "console/screen_page.h"
#include "program/program.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double goal_ms = 5.0;
constexpr int default_hold_s = 10;
constexpr int runs_per_recording = 3;
// Where the child tells the moment its show ended.
constexpr int show_end_fd = 3;

void show_then_tell_its_end()
{
    laama::main();
    const auto ended = Clock::now().time_since_epoch().count();
    [[maybe_unused]] const ssize_t written = ::write(show_end_fd, &ended, sizeof ended);
}

// Every read from the terminal's far side, with the time it came.
class StampedReader {
public:
    explicit StampedReader(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~StampedReader()
    {
        stop_ = true;
        thread_.join();
    }

    // The first read at or after `at`.
    std::optional<Clock::time_point> first_read_from(Clock::time_point at)
    {
        const std::lock_guard lock(mutex_);
        for (const auto read : reads_) {
            if (read >= at) {
                return read;
            }
        }
        return std::nullopt;
    }

private:
    void run()
    {
        char buffer[65536];
        while (!stop_) {
            pollfd fd{fd_, POLLIN, 0};
            if (::poll(&fd, 1, 50) > 0 && ::read(fd_, buffer, sizeof buffer) > 0) {
                const auto now = Clock::now();
                const std::lock_guard lock(mutex_);
                reads_.push_back(now);
            }
        }
    }

    int fd_;
    std::mutex mutex_;
    std::vector<Clock::time_point> reads_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One live run; the end screen's lateness in ms, or nullopt on a failure.
std::optional<double> end_screen_late_ms(const fs::path& directory, const std::vector<std::string>& recording)
{
    int show_end[2];
    if (::pipe(show_end) != 0) {
        return std::nullopt;
    }
    winsize size{};
    size.ws_row = laama::screen_rows;
    size.ws_col = laama::screen_columns;
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        return std::nullopt;
    }
    if (child == 0) {
        ::dup2(show_end[1], show_end_fd);
        std::error_code error;
        fs::current_path(directory, error);
        std::vector<std::string> arguments{"laama", "--terminal", "--mute", "--keys", "keys.txt"};
        arguments.insert(arguments.end(), recording.begin(), recording.end());
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ::_exit(laama::run_program(static_cast<int>(arguments.size()), argv.data(), show_then_tell_its_end));
    }
    ::close(show_end[1]);
    std::optional<double> late_ms;
    {
        StampedReader reader(master);
        int status = 0;
        ::waitpid(child, &status, 0);
        Clock::rep ended = 0;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && ::read(show_end[0], &ended, sizeof ended) == sizeof ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const Clock::time_point show_ended{Clock::duration(ended)};
            if (const auto shown = reader.first_read_from(show_ended)) {
                late_ms = std::chrono::duration<double, std::milli>(*shown - show_ended).count();
            }
        } else {
            std::fprintf(stderr, "end_screen_bench: the run ended with status %d\n", WEXITSTATUS(status));
        }
    }
    ::close(show_end[0]);
    ::close(master);
    return late_ms;
}

}  // namespace

int main(int argc, char** argv)
{
    const int hold_s = argc > 1 ? std::atoi(argv[1]) : default_hold_s;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // nothing buffered is copied into the runs
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("COLORTERM", "truecolor", 1);
    const fs::path directory = fs::temp_directory_path() / ("laama_end_screen_bench_" + std::to_string(::getpid()));
    fs::create_directories(directory);
    std::ofstream(directory / "keys.txt") << "wait:" << hold_s * 1000
                                          << " Enter wait:300 Enter wait:300 Down Enter wait:300 Down Enter\n";
    std::printf("first title held %d s; end screen late: the show's end to its bytes out of the terminal, %d runs\n",
                hold_s, runs_per_recording);
    struct Recording {
        const char* what;
        std::vector<std::string> options;
    } const recordings[] = {
        {"none (floor)", {}},
        {"--wav", {"--wav", "run.wav"}},
        {"--cast", {"--cast", "run.cast"}},
        {"--storyboard", {"--storyboard", "run.png"}},
        {"--video .mp4", {"--video", "run.mp4"}},
    };
    int failures = 0;
    for (const auto& recording : recordings) {
        std::vector<double> late;
        for (int run = 0; run < runs_per_recording; ++run) {
            if (const auto ms = end_screen_late_ms(directory, recording.options)) {
                late.push_back(*ms);
            } else {
                ++failures;
            }
        }
        if (late.empty()) {
            std::printf("%-14s failed\n", recording.what);
            continue;
        }
        std::sort(late.begin(), late.end());
        std::printf("%-14s end screen late %7.2f to %7.2f ms (median %7.2f)   goal: at most %.0f ms\n", recording.what,
                    late.front(), late.back(), late[late.size() / 2], goal_ms);
    }
    fs::remove_all(directory);
    return failures == 0 ? 0 : 1;
}
