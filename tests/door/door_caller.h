// A BBS and its caller around the real laama binary: a drop file in a
// directory of its own, the caller's line as the BBS's inherited socket,
// standard input and output pipes, or an inetd-style telnet socket, and
// everything the caller's terminal gets fed to ANSI-BBS screen models of
// both wrap kinds.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "door/telnet_client_side.h"
#include "support/ansi_bbs_screen.h"
#include "support/run_laama.h"

extern char** environ;

namespace laama::testing {

// The descriptor the BBS leaves the caller's socket on in the door.
inline constexpr int inherited_fd = 7;

// A door32.sys; `comm_type` 2 names the inherited socket.
inline std::string door32_sys(int comm_type, const std::string& handle = "Kalle", const std::string& minutes = "42",
                              const std::string& emulation = "1")
{
    return std::to_string(comm_type) + "\r\n" + (comm_type == 2 ? std::to_string(inherited_fd) : "0") +
           "\r\n38400\r\nLaama BBS\r\n17\r\nKalle Koodari\r\n" + handle + "\r\n20\r\n" + minutes + "\r\n" + emulation +
           "\r\n3\r\n";
}

enum class Line { bbs_socket, standard_io, telnet };

struct CallerSetup {
    Line line = Line::bbs_socket;
    std::string drop_file = door32_sys(2);  // written as door32.sys; unused on telnet
    std::vector<std::string> arguments{};  // after --door door32.sys or --telnet
    std::string typed_before_start{};      // waiting on the line when the door starts
    AnsiBbsScreen::Encoding encoding = AnsiBbsScreen::Encoding::cp437;
    std::optional<mode_t> umask{};  // the door's, when not the test's own
    bool xterm_colours = false;  // the caller's terminal takes an xterm's colours
};

class Caller {
public:
    Caller(const std::string& name, CallerSetup setup)
        : run_(name),
          setup_(std::move(setup)),
          immediate_({.wrap = AnsiBbsScreen::Wrap::immediate,
                      .encoding = setup_.encoding,
                      .telnet = telnet(),
                      .xterm_colours = setup_.xterm_colours}),
          deferred_({.wrap = AnsiBbsScreen::Wrap::deferred,
                     .encoding = setup_.encoding,
                     .telnet = telnet(),
                     .erase_display_homes = false,
                     .xterm_colours = setup_.xterm_colours})
    {
        std::filesystem::create_directory(directory() / "captures");
        std::ofstream(directory() / "door32.sys", std::ios::binary) << setup_.drop_file;
        start();
    }

    ~Caller()
    {
        hang_up();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    const std::filesystem::path& directory() const { return run_.directory(); }
    const AnsiBbsScreen& screen() const { return immediate_; }
    const AnsiBbsScreen& deferred_screen() const { return deferred_; }
    const std::string& received() const { return received_; }
    std::string error_output() const { return read_file(directory() / "stderr.txt"); }

    // Types what the line takes within `timeout`; a flood's rest is dropped.
    void type(std::string_view bytes, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        const auto give_up = std::chrono::steady_clock::now() + timeout;
        while (!bytes.empty() && to_door_ >= 0 && std::chrono::steady_clock::now() < give_up) {
            const ssize_t written = ::write(to_door_, bytes.data(), bytes.size());
            if (written > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(written));
            } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                return;  // the door has gone
            } else {
                read_some(10);
            }
        }
    }

    // Takes in what the door sends until `done` holds (true) or `timeout`
    // passes or the door closes the line (false).
    bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout)
    {
        const auto give_up = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !read_some(std::min<long>(left.count(), 50))) {
                return done();
            }
        }
        return true;
    }

    // The same, with what the door sends also passing through the caller's
    // telnet client, whose answers go back to the door.
    bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout, TelnetClientSide& telnet)
    {
        through_ = &telnet;
        const bool met = wait_for(done, timeout);
        through_ = nullptr;
        return met;
    }

    bool screen_shows(const std::string& utf8) const
    {
        return immediate_.to_text().find(utf8) != std::string::npos;
    }

    // The caller's side of the line goes away: the carrier is lost.
    void hang_up()
    {
        if (from_door_ >= 0 && from_door_ != to_door_) {
            ::close(from_door_);
        }
        if (to_door_ >= 0) {
            ::close(to_door_);
        }
        to_door_ = -1;
        from_door_ = -1;
    }

    // Runs a program in `directory` with the caller's side of the line as its
    // standard input and output (a terminal's file transfer) and returns its
    // exit status, or -1 when it did not end within `timeout`.
    // On a telnet line `telnet` stands between the line and the program.
    int run_on_line(std::vector<std::string> words, const std::filesystem::path& directory,
                    std::chrono::milliseconds timeout, TelnetClientSide* telnet = nullptr)
    {
        // The program shares the test's end of the line, which it wants blocking.
        for (const int fd : {from_door_, to_door_}) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
        int program_end = -1;
        int relay_end = -1;
        if (telnet != nullptr) {
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
                return -1;
            }
            program_end = pair[0];
            relay_end = pair[1];
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        posix_spawn_file_actions_adddup2(&actions, telnet != nullptr ? program_end : from_door_, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, telnet != nullptr ? program_end : to_door_, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (auto& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (program_end >= 0) {
            ::close(program_end);
        }
        if (spawned != 0) {
            if (relay_end >= 0) {
                ::close(relay_end);
            }
            return -1;
        }
        const auto give_up = std::chrono::steady_clock::now() + timeout;
        int raw = 0;
        while (::waitpid(pid, &raw, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= give_up) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &raw, 0);
                raw = -1;
                break;
            }
            if (telnet != nullptr) {
                relay(*telnet, relay_end);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (relay_end >= 0) {
            ::close(relay_end);
        }
        for (const int fd : {from_door_, to_door_}) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    struct Ended {
        int status = -1;  // the exit status, or -1 when the door did not end in time
        double cpu_seconds = 0;
        double wall_seconds = 0;  // from the door's start to its end
        int signal = 0;  // the signal that killed it
        // A door that waits for its caller takes a small share of a core
        // beside what its start costs; one that spins takes as much as the
        // machine gives it.
        bool waited_without_spinning() const { return cpu_seconds < 2.0 + wall_seconds / 2; }
    };
    // Reads on until the door ends, at most `timeout`.
    Ended wait_end(std::chrono::milliseconds timeout)
    {
        const auto give_up = std::chrono::steady_clock::now() + timeout;
        Ended ended;
        while (pid_ > 0) {
            int raw = 0;
            rusage usage{};
            if (::wait4(pid_, &raw, WNOHANG, &usage) == pid_) {
                pid_ = -1;
                ended.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
                ended.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
                ended.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
                ended.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
                break;
            }
            if (std::chrono::steady_clock::now() >= give_up) {
                break;
            }
            if (!read_some(20)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        while (read_some(0)) {
        }
        return ended;
    }

    std::vector<std::filesystem::path> captures() const
    {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(directory() / "captures")) {
            found.push_back(entry.path());
        }
        return found;
    }

    // Remark lines ("> ...") in the caller's capture so far.
    std::size_t remarks_in_capture() const
    {
        const auto files = captures();
        if (files.size() != 1) {
            return 0;
        }
        const std::string bytes = read_file(files.front());
        std::size_t count = bytes.starts_with("> ") ? 1 : 0;
        for (std::size_t at = bytes.find("\n> "); at != std::string::npos; at = bytes.find("\n> ", at + 1)) {
            ++count;
        }
        return count;
    }

private:
    bool telnet() const { return setup_.line != Line::standard_io; }

    // Carries what has come within a moment between the door and a program
    // through the caller's telnet client; the line is blocking meanwhile.
    void relay(TelnetClientSide& telnet, int program)
    {
        pollfd fds[] = {{from_door_, POLLIN, 0}, {program, POLLIN, 0}};
        if (::poll(fds, 2, 20) <= 0) {
            return;
        }
        char bytes[65536];
        if ((fds[0].revents & POLLIN) != 0) {
            if (const ssize_t count = ::read(from_door_, bytes, sizeof bytes); count > 0) {
                std::string replies;
                write_to(program, telnet.from_door(std::string_view(bytes, static_cast<std::size_t>(count)), replies));
                write_to(to_door_, replies);
            }
        }
        if ((fds[1].revents & POLLIN) != 0) {
            if (const ssize_t count = ::read(program, bytes, sizeof bytes); count > 0) {
                write_to(to_door_, telnet.from_program(std::string_view(bytes, static_cast<std::size_t>(count))));
            }
        }
    }

    static void write_to(int fd, std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            if (written <= 0) {
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    // The test's end of the line: never blocks the test, and a door that has
    // gone makes writes fail instead of ending the test.
    static int callers_end(int fd)
    {
        const int moved = high_fd(fd);
        ::fcntl(moved, F_SETFL, ::fcntl(moved, F_GETFL) | O_NONBLOCK);
        ::signal(SIGPIPE, SIG_IGN);
        return moved;
    }

    static int high_fd(int fd)
    {
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 20);
        ::close(fd);
        return moved;
    }

    void start()
    {
        started_ = std::chrono::steady_clock::now();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, directory().c_str());
        std::vector<int> child_ends;
        if (setup_.line == Line::standard_io) {
            int input[2];
            int output[2];
            if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
                throw std::runtime_error("no pipes for the caller's line");
            }
            to_door_ = callers_end(input[1]);
            from_door_ = callers_end(output[0]);
            child_ends = {high_fd(input[0]), high_fd(output[1])};
            posix_spawn_file_actions_adddup2(&actions, child_ends[0], STDIN_FILENO);
            posix_spawn_file_actions_adddup2(&actions, child_ends[1], STDOUT_FILENO);
        } else {
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
                throw std::runtime_error("no socket pair for the caller's line");
            }
            to_door_ = callers_end(pair[0]);
            from_door_ = to_door_;
            child_ends = {high_fd(pair[1])};
            if (setup_.line == Line::telnet) {
                posix_spawn_file_actions_adddup2(&actions, child_ends[0], STDIN_FILENO);
                posix_spawn_file_actions_adddup2(&actions, child_ends[0], STDOUT_FILENO);
            } else {
                posix_spawn_file_actions_adddup2(&actions, child_ends[0], inherited_fd);
                posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
                posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            }
        }
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        type(setup_.typed_before_start);

        std::vector<std::string> words{LAAMA_BINARY};
        if (setup_.line == Line::telnet) {
            words.push_back("--telnet");
        } else {
            words.insert(words.end(), {"--door", "door32.sys"});
        }
        words.insert(words.end(), {"--capture-dir", "captures"});
        words.insert(words.end(), setup_.arguments.begin(), setup_.arguments.end());
        std::vector<char*> argv;
        for (auto& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        const mode_t umask_before = ::umask(setup_.umask.value_or(0));
        if (!setup_.umask) {
            ::umask(umask_before);
        }
        if (::posix_spawn(&pid_, LAAMA_BINARY, &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        ::umask(umask_before);
        posix_spawn_file_actions_destroy(&actions);
        for (const int fd : child_ends) {
            ::close(fd);
        }
    }

    // Takes in what has come within `timeout_ms`; false when nothing can come any more.
    bool read_some(long timeout_ms)
    {
        if (from_door_ < 0) {
            return false;
        }
        pollfd input{from_door_, POLLIN, 0};
        if (::poll(&input, 1, static_cast<int>(timeout_ms)) <= 0) {
            return timeout_ms > 0;
        }
        char bytes[65536];
        const ssize_t count = ::read(from_door_, bytes, sizeof bytes);
        if (count <= 0) {
            return false;
        }
        const std::string_view got(bytes, static_cast<std::size_t>(count));
        received_ += got;
        if (through_ != nullptr) {
            std::string replies;
            through_->from_door(got, replies);
            write_to(to_door_, replies);
        }
        immediate_.feed(got);
        deferred_.feed(got);
        return true;
    }

    LaamaRun run_;
    CallerSetup setup_;
    AnsiBbsScreen immediate_;
    AnsiBbsScreen deferred_;
    std::string received_;
    int to_door_ = -1;
    int from_door_ = -1;
    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point started_{};
    TelnetClientSide* through_ = nullptr;
};

}  // namespace laama::testing
