// How soon a Ctrl-C typed behind a paste ends the run: the real program on
// an 80x25 pseudo-terminal (`--terminal`) and as a door on standard I/O
// (`--door`), a paste of 16 KiB or 1 MiB at the first title or in the chat,
// then Ctrl-C; the time from the Ctrl-C written until the program has
// exited (median and worst of five), and the time the paste took to go in.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Odd, so that exits[runs / 2] is the true middle: index 2 of five sorted times.
constexpr int runs = 5;
// Any key at both titles, no to the story, yes to the chat.
constexpr std::string_view to_the_chat = "ab\x1b[B\r\r";

// A pid still at -1 marks a start that failed. On a terminal both descriptors are the same number,
// so whoever closes them must compare them first.
struct Program {
    pid_t pid = -1;
    int to = -1;    // what is typed
    int from = -1;  // what it shows
};

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Program start_terminal(const std::filesystem::path& directory)
{
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    Program program;
    program.pid = ::forkpty(&program.to, nullptr, nullptr, &size);
    if (program.pid == 0) {
        if (::chdir(directory.c_str()) != 0) {
            ::_exit(126);
        }
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::execl(LAAMA_BINARY, LAAMA_BINARY, "--terminal", "--mute", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The master side of a pseudo-terminal carries both directions.
    program.from = program.to;
    return program;
}

Program start_door(const std::filesystem::path& directory)
{
    // Written before the fork, because the child opens it by a name relative to the directory it
    // changes into.
    std::ofstream(directory / "door32.sys", std::ios::binary)
        << "0\r\n0\r\n38400\r\nLaama BBS\r\n17\r\nKalle Koodari\r\nKalle\r\n20\r\n42\r\n1\r\n3\r\n";
    int typed[2];
    int shown[2];
    if (::pipe(typed) != 0 || ::pipe(shown) != 0) {
        return {};
    }
    Program program;
    program.pid = ::fork();
    if (program.pid == 0) {
        ::dup2(typed[0], STDIN_FILENO);
        ::dup2(shown[1], STDOUT_FILENO);
        // Once duplicated, the pipe ends are closed here. If the child kept the write end of its
        // own input, it would never see end of file there.
        for (const int fd : {typed[0], typed[1], shown[0], shown[1]}) {
            ::close(fd);
        }
        if (::chdir(directory.c_str()) != 0) {
            ::_exit(126);
        }
        ::execl(LAAMA_BINARY, LAAMA_BINARY, "--door", "door32.sys", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(typed[0]);
    ::close(shown[1]);
    program.to = typed[1];
    program.from = shown[0];
    return program;
}

// Reads what the program shows for up to `timeout_ms`; false when it closed.
bool drain(const Program& program, int timeout_ms)
{
    pollfd from{program.from, POLLIN, 0};
    // A timeout, or a poll that fails, counts as still open; only a read that brings nothing tells
    // that the program closed.
    if (::poll(&from, 1, timeout_ms) <= 0) {
        return true;
    }
    char bytes[1 << 16];
    return ::read(program.from, bytes, sizeof bytes) > 0;
}

// Writes without blocking and reads the program's output whenever its input is full. With blocking
// writes, the program could stall on its full output while this side stalls on its full input.
// Returns early, without a report, when the program's end has closed.
void type(const Program& program, std::string_view bytes)
{
    ::fcntl(program.to, F_SETFL, ::fcntl(program.to, F_GETFL) | O_NONBLOCK);
    while (!bytes.empty()) {
        const ssize_t written = ::write(program.to, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else if (!drain(program, 5)) {
            // The wait of up to 5 ms for output is also the pause before the next try at writing.
            return;
        }
    }
}

// Keeps draining while it waits, so the program can't block on its output. False after 30 seconds
// or once the output closes.
bool wait_until(const Program& program, const auto& done)
{
    const auto give_up = Clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (Clock::now() > give_up || !drain(program, 10)) {
            return false;
        }
    }
    return true;
}

// A .cap file in the run's directory is what measure takes as the sign that the chat has been
// reached.
bool has_capture(const std::filesystem::path& directory)
{
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().extension() == ".cap") {
            return true;
        }
    }
    return false;
}

struct Measured {
    double paste_ms = 0;
    double exit_ms = 0;
    int status = -1;
};

// One run from start to exit, or nullopt when the program could not be started.
std::optional<Measured> measure(bool door, bool in_the_chat, std::size_t paste_bytes)
{
    const auto directory = std::filesystem::temp_directory_path() / ("laama_paste_bench_" + std::to_string(::getpid()));
    // Each run uses the same directory name, so a .cap file left from an earlier run would satisfy
    // has_capture at once.
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    const Program program = door ? start_door(directory) : start_terminal(directory);
    if (program.pid <= 0) {
        return std::nullopt;
    }
    const auto started = Clock::now();
    wait_until(program, [&] { return ms_since(started) > 500; });
    if (in_the_chat) {
        type(program, to_the_chat);
        wait_until(program, [&] { return has_capture(directory); });
    }
    Measured measured;
    const auto paste_start = Clock::now();
    // Returns when the last byte has been accepted for delivery, not when the program has read it,
    // so part of the paste can still be queued ahead of the Ctrl-C.
    type(program, std::string(paste_bytes, 'x'));
    measured.paste_ms = ms_since(paste_start);
    const auto interrupted = Clock::now();
    type(program, "\x03");
    int status = 0;
    // Polls instead of blocking in waitpid, since the program may still have output to write
    // before it can exit.
    while (::waitpid(program.pid, &status, WNOHANG) == 0) {
        drain(program, 1);
    }
    measured.exit_ms = ms_since(interrupted);
    // An end by signal gives -1, which main rejects like any status but 130.
    measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::close(program.to);
    if (program.from != program.to) {
        ::close(program.from);
    }
    std::filesystem::remove_all(directory);
    return measured;
}

}  // namespace

int main()
{
    // Without this, writing to a door that has already exited would kill the benchmark; now the
    // write fails and type returns.
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("Ctrl-C behind a paste: from the Ctrl-C written to the program's exit, median (worst) of %d\n", runs);
    for (const bool door : {false, true}) {
        for (const bool in_the_chat : {false, true}) {
            for (const std::size_t bytes : {std::size_t{16} << 10, std::size_t{1} << 20}) {
                std::vector<double> exits;
                double paste_ms = 0;
                for (int i = 0; i < runs; ++i) {
                    const auto measured = measure(door, in_the_chat, bytes);
                    if (!measured || measured->status != 130) {
                        std::fprintf(stderr, "paste_bench: the run did not end with 130\n");
                        return 1;
                    }
                    exits.push_back(measured->exit_ms);
                    // The paste time kept is the slowest of the runs, while the exit times give a
                    // median and a worst.
                    paste_ms = std::max(paste_ms, measured->paste_ms);
                }
                std::sort(exits.begin(), exits.end());
                std::printf("%-9s %-6s %5zu KiB: %6.1f ms (%6.1f ms)  paste taken in %7.1f ms at most"
                            "  (target at most 100 ms)\n",
                            door ? "door" : "terminal", in_the_chat ? "chat" : "title", bytes >> 10, exits[runs / 2],
                            exits.back(), paste_ms);
            }
        }
    }
    return 0;
}
