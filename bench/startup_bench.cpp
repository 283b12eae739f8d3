// What a run costs before its first picture, against a bare C program on
// the same machine: `laama --version`'s wall time, and a terminal run's
// mapped shared libraries, resident and private dirty memory at the first
// title (without live sound, which loads the SDL module, and with it).
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The bare C program: /bin/true, or sleep for one that stays.
constexpr const char* bare_program = "/bin/true";
constexpr const char* bare_sleeper = "/bin/sleep";

// Sorts its own copy, so the caller's order stays as it was. The list must not be empty; of 21
// values it picks index 10, and of an even count the upper of the two middle ones.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Wall time from before the fork until the child is reaped, so process creation, loading and exit
// all count. `command` needs a full path first, as execv searches no PATH, and a closing nullptr.
double wall_ms(const std::vector<const char*>& command)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) {
            ::_exit(127);
        }
        ::execv(command[0], const_cast<char* const*>(command.data()));
        ::_exit(127);
    }
    ::waitpid(child, nullptr, 0);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Footprint {
    std::size_t libraries = 0;
    long resident_kib = 0;
    long private_dirty_kib = 0;
};

// Finds the first line that starts with `name` and a colon and returns its number: "Rss:   1234
// kB" gives 1234, since stol skips the blanks and stops at the unit. The colon keeps a longer
// field name with the same beginning from matching. A file that can't be opened, or one without
// the field, gives 0.
long field_kib(const std::string& file, const std::string& name)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::stol(line.substr(name.size() + 1));
        }
    }
    return 0;
}

// Starts `command` on an 80x25 pseudo-terminal, waits until it has drawn for
// a while, and reads what it has mapped.
Footprint footprint_of(const std::vector<const char*>& command)
{
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    // The child gets the pseudo-terminal as its standard input, output and error, so it sees a
    // real terminal of the size set above; the parent reads what it draws from `master`.
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        ::setenv("TERM", "xterm-256color", 1);
        ::execv(command[0], const_cast<char* const*>(command.data()));
        ::_exit(127);
    }
    std::string drawn;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The sleeper prints nothing, so a read would block until it exits; it skips the loop. The
    // std::string makes this a comparison of text, not of pointers.
    while (command[0] != std::string(bare_sleeper) && std::chrono::steady_clock::now() < give_up) {
        char bytes[4096];
        const ssize_t count = ::read(master, bytes, sizeof bytes);
        // Nothing more can come once the child has closed its side of the terminal.
        if (count <= 0) {
            break;
        }
        drawn.append(bytes, static_cast<std::size_t>(count));
        if (drawn.size() > 4000) {
            break;
        }
    }
    // Gives the program time to finish mapping and touching memory after its first output. For the
    // sleeper, which skipped the loop, this is the only time it has to get through its exec before
    // its maps are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string proc = "/proc/" + std::to_string(child);
    Footprint footprint;
    // The /proc entries have to be read before the child is killed and reaped below, as its memory
    // figures go with it.
    std::ifstream maps(proc + "/maps");
    // A library has one line in maps for each mapped segment; the set counts its path once, so
    // four lines for the same libc.so.6 add one library.
    std::set<std::string> libraries;
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) {
            libraries.insert(line.substr(slash));
        }
    }
    footprint.libraries = libraries.size();
    footprint.resident_kib = field_kib(proc + "/smaps_rollup", "Rss");
    footprint.private_dirty_kib = field_kib(proc + "/smaps_rollup", "Private_Dirty");
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    ::close(master);
    return footprint;
}

}  // namespace

int main()
{
    std::vector<double> laama_ms;
    std::vector<double> bare_ms;
    // The two programs take turns, so a change in the machine's load during the benchmark falls on
    // both alike.
    for (int run = 0; run < 21; ++run) {
        laama_ms.push_back(wall_ms({LAAMA_BINARY, "--version", nullptr}));
        bare_ms.push_back(wall_ms({bare_program, nullptr}));
    }
    std::printf("laama --version, median of 21 runs: %.2f ms wall, %.2fx a bare C program (%.2f ms)  "
                "(goal: at most 5 ms)\n",
                median(laama_ms), median(laama_ms) / median(bare_ms), median(bare_ms));

    // Five seconds outlast the 300 ms pause and the reading of /proc; footprint_of then ends the
    // sleeper early.
    const Footprint bare = footprint_of({bare_sleeper, "5", nullptr});
    const Footprint muted = footprint_of({LAAMA_BINARY, "--terminal", "--mute", nullptr});
    const Footprint sound = footprint_of({LAAMA_BINARY, "--terminal", nullptr});
    std::printf("at the first title, in an 80x25 pseudo-terminal (a bare C program beside it: %zu libraries, "
                "%ld KiB resident, %ld KiB private dirty)\n",
                bare.libraries, bare.resident_kib, bare.private_dirty_kib);
    for (const auto& [what, footprint] : {std::pair{"--terminal --mute", muted}, std::pair{"--terminal", sound}}) {
        std::printf("  %-18s %3zu shared libraries, %6ld KiB resident (%.1fx), %6ld KiB private dirty (%.1fx)\n",
                    what, footprint.libraries, footprint.resident_kib,
                    double(footprint.resident_kib) / double(bare.resident_kib), footprint.private_dirty_kib,
                    double(footprint.private_dirty_kib) / double(bare.private_dirty_kib));
    }
    // The goals are only printed for the reader to compare; the exit status is 0 whatever the
    // figures are.
    std::printf("  (goals without sound: at most 15 libraries, 6 MB resident, 2 MB private dirty)\n");
    return 0;
}
