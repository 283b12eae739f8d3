// The window's CPU share and wake-ups a second while the first title is
// held and while the first question waits for a key with its cursor and
// block blinking: the program under Xvfb (started here unless DISPLAY is
// set), each for 5 s after it has settled, beside its floors.
#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "vga/vga_timing.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto settle_time = 3s;
// Counted from the end of the settling time, so start-up work stays out of the share.
constexpr auto measured_time = 5s;

// Gives the child's pid to the parent, or -1 if the fork failed. The sign of keep_fd alone
// matters: when it is not negative the child's stdout is left as it is, and the descriptor itself
// survives the exec because pipe() does not mark it close-on-exec. A child that cannot start
// leaves through _exit, so it does not flush stdio buffers copied from the parent.
pid_t spawn(const char* program, char* const arguments[], int keep_fd = -1)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (keep_fd < 0 && !std::freopen("/dev/null", "w", stdout)) {
            ::_exit(127);
        }
        if (!std::freopen("/dev/null", "w", stderr)) {
            ::_exit(127);
        }
        ::execvp(program, arguments);
        ::_exit(127);
    }
    return child;
}

// Starts Xvfb on a free display; its name, or nullopt.
std::optional<std::string> start_xvfb(pid_t& server)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        return std::nullopt;
    }
    std::string fd = std::to_string(fds[1]);
    char* arguments[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), fd.data(),
                         const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
    // Xvfb picks a free display itself and writes its number and a newline to the pipe. The
    // parent's copy of the write end is closed straight afterwards; left open, it would keep the
    // read below waiting forever if Xvfb died.
    server = spawn("Xvfb", arguments, fds[1]);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(fds[0]);
    // The pipe closed without a number, so the server did not come up. Otherwise "97" becomes
    // ":97".
    if (number.empty()) {
        return std::nullopt;
    }
    return ":" + number;
}

// The time all threads of a process have run on a CPU so far, in
// nanoseconds.
long long cpu_ns(pid_t process)
{
    long long total = 0;
    // With the error code, a process that is gone gives an empty listing and a total of 0 instead
    // of an exception on opening it.
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long on_cpu = 0;
        // The first number in schedstat is the time spent on a CPU, in nanoseconds.
        if (schedstat >> on_cpu) {
            total += on_cpu;
        }
    }
    return total;
}

// How often all threads of a process have gone to sleep so far.
long long sleeps(pid_t process)
{
    long long total = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            // Matching from the start of the line keeps out "nonvoluntary_ctxt_switches:", which
            // counts preemptions, not sleeps.
            if (line.starts_with("voluntary_ctxt_switches:")) {
                total += std::stoll(line.substr(line.find(':') + 1));
            }
        }
    }
    return total;
}

// The CPU share of doing nothing but wake at the cursor's blink turns for
// the measured time: the floor under a window that shows a blinking cursor.
double cursor_wake_up_floor()
{
    // tv_nsec must stay below 1,000,000,000, so a turn has to be shorter than a second: 16 frames
    // at 70 a second, for example, would give 228,571,428 ns.
    constexpr long long turn_ns = 1'000'000'000LL * laama::cursor_blink_frames / laama::vga_frames_per_second;
    timespec cpu_before{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_before);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < measured_time) {
        const timespec turn{0, turn_ns};
        ::ppoll(nullptr, 0, &turn, nullptr);
    }
    timespec cpu_after{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_after);
    // The nanosecond difference may be negative and still adds up: from 1.9 s to 2.1 s it is 1 -
    // 0.8 = 0.2 s.
    const double cpu = double(cpu_after.tv_sec - cpu_before.tv_sec) + double(cpu_after.tv_nsec - cpu_before.tv_nsec) / 1e9;
    // The last sleep runs past the measured time, so the division uses the time that really
    // passed.
    return cpu / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A bare SDL program under the same display and with the same window
// size and drawing path (the window's own pixels): it wakes at the cursor's
// blink turns alone and each time fills the cursor's cell and shows that
// rectangle. Runs until it is killed; the floor under a window that shows a
// blinking cursor.
[[noreturn]] void run_bare_cursor_window()
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ::_exit(1);
    }
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 720, 540,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr) {
        ::_exit(1);
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window);
    // The cursor's two scan lines at the foot of a cell, scaled 720x400 to 720x540.
    const SDL_Rect cursor{0, 19, 9, 3};
    constexpr auto turn = std::chrono::nanoseconds(1'000'000'000LL * laama::cursor_blink_frames / laama::vga_frames_per_second);
    auto next_turn = std::chrono::steady_clock::now() + turn;
    bool shown = true;
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= next_turn) {
            shown = !shown;
            SDL_FillRect(surface, &cursor, shown ? SDL_MapRGB(surface->format, 170, 170, 170) : 0);
            SDL_UpdateWindowSurfaceRects(window, &cursor, 1);
            next_turn += turn;
            continue;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_turn - now);
        SDL_WaitEventTimeout(nullptr, static_cast<int>(wait.count()));
    }
}

struct Share {
    double cpu = 0;        // of a core
    double wake_ups = 0;   // a second
    double server = 0;     // the display server's share of a core
    bool ran_throughout = false;
};

// Measures a process started a moment ago, once it has settled, and stops it.
Share measure(pid_t process, pid_t server)
{
    std::this_thread::sleep_for(settle_time);
    const long long before = cpu_ns(process);
    const long long sleeps_before = sleeps(process);
    const long long server_before = server > 0 ? cpu_ns(server) : 0;
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(measured_time);
    const long long after = cpu_ns(process);
    const long long sleeps_after = sleeps(process);
    const long long server_after = server > 0 ? cpu_ns(server) : 0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Share share;
    share.ran_throughout = ::waitpid(process, nullptr, WNOHANG) == 0;
    if (share.ran_throughout) {
        ::kill(process, SIGTERM);
        ::waitpid(process, nullptr, 0);
    }
    share.cpu = double(after - before) / 1e9 / wall;
    share.wake_ups = double(sleeps_after - sleeps_before) / wall;
    share.server = double(server_after - server_before) / 1e9 / wall;
    return share;
}

// The target is printed beside the result and not checked.
struct Scene {
    const char* name;
    const char* keys;  // the key script that leads there
    const char* target;
};

void stop(pid_t process)
{
    ::kill(process, SIGTERM);
    ::waitpid(process, nullptr, 0);
}

}  // namespace

int main()
{
    pid_t server = -1;
    if (std::getenv("DISPLAY") == nullptr) {
        const auto display = start_xvfb(server);
        if (!display) {
            std::printf("window: no display and Xvfb could not be started\n");
            return 0;
        }
        ::setenv("DISPLAY", display->c_str(), 1);
    }
    const fs::path directory = fs::temp_directory_path() / ("laama_window_bench_" + std::to_string(::getpid()));
    fs::create_directories(directory);
    fs::current_path(directory);
    std::printf("window under %s, each scene measured for %lld s after %lld s\n", server > 0 ? "Xvfb" : "DISPLAY",
                static_cast<long long>(measured_time.count()), static_cast<long long>(settle_time.count()));
    const Scene scenes[] = {
        {"first title held", "", "target: within 1.5 x the floor"},
        {"first question (blinking)", "Enter Enter\n", "target <= 0.01"},
    };
    std::fflush(stdout);
    const pid_t bare = ::fork();
    if (bare == 0) {
        run_bare_cursor_window();
    }
    const Share floor = measure(bare, server);
    if (!floor.ran_throughout) {
        std::printf("window: the bare SDL window could not be opened\n");
    }
    for (const Scene& scene : scenes) {
        const fs::path script = directory / "scene.keys";
        std::ofstream(script) << scene.keys;
        const std::string keys = script.string();
        char* arguments[] = {const_cast<char*>(LAAMA_BINARY), const_cast<char*>("--window"),
                             const_cast<char*>("--mute"), const_cast<char*>("--keys"),
                             const_cast<char*>(keys.c_str()), nullptr};
        std::fflush(stdout);
        const Share share = measure(spawn(LAAMA_BINARY, arguments), server);
        if (!share.ran_throughout) {
            std::printf("window: laama --window ended before it was measured (no display, or a build without the "
                        "window)\n");
            break;
        }
        std::printf("%-26s CPU share of a core %.5f  (%s; %.1f wake-ups a second", scene.name, share.cpu, scene.target,
                    share.wake_ups);
        if (server > 0) {
            std::printf("; Xvfb %.5f", share.server);
        }
        std::printf(")\n");
        if (floor.ran_throughout && floor.cpu > 0) {
            std::printf("%-26s %.3f %% vs floor %.3f %% (%.2f x)\n", scene.name, share.cpu * 100, floor.cpu * 100,
                        share.cpu / floor.cpu);
        }
    }
    if (floor.ran_throughout) {
        std::printf("  (the floor, a bare SDL window drawing only the blinking cursor: %.5f; %.1f wake-ups a second",
                    floor.cpu, floor.wake_ups);
        if (server > 0) {
            std::printf("; Xvfb %.5f", floor.server);
        }
        std::printf(")\n");
    }
    std::printf("  (waking at the cursor's %.2f blink turns a second alone: %.5f)\n",
                double(laama::vga_frames_per_second) / double(laama::cursor_blink_frames), cursor_wake_up_floor());
    if (server > 0) {
        stop(server);
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(directory);
    return 0;
}
