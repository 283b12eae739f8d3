// The real program on a pseudo-terminal flooded with keys faster than the
// show takes them, and a Ctrl-C behind a paste.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/front_end.h"
#include "terminal/terminal_checks.h"
#include "terminal/tmux_session.h"

namespace laama {
namespace {

using Clock = std::chrono::steady_clock;

// The process's resident memory in KiB, from its VmRSS line in /proc. stol skips the blanks before
// the number and stops at the unit. The result is 0 when the file or the line is missing, for
// example once the process has gone.
long resident_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// The terminal's output without its OSC strings, which end with a bell of
// their own.
std::string without_osc_strings(const std::string& output)
{
    std::string kept;
    for (std::size_t at = 0; at < output.size();) {
        if (output.compare(at, 2, "\x1b]") == 0) {
            const std::size_t end = output.find('\a', at);
            at = end == std::string::npos ? output.size() : end + 1;
        } else {
            kept += output[at++];
        }
    }
    return kept;
}

// The terminal is read whatever the show does, so a flood is taken in: up to
// the key queue's bound in order, past it refused with the bell, and the
// program's memory stays bounded however much comes.
TEST(TerminalFlood, KeysPastTheBoundAreRefusedWithABellInBoundedMemory)
{
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::chdir(std::filesystem::temp_directory_path().c_str()) != 0) {
            ::_exit(126);
        }
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        // AddressSanitizer holds freed memory back in a quarantine, which
        // would count as growth.
        ::setenv("ASAN_OPTIONS", "quarantine_size_mb=0", 1);
        ::execl(LAAMA_BINARY, LAAMA_BINARY, "--terminal", "--mute", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // Past both titles and a yes to the first question: the story show
    // plays its long pauses and takes no key meanwhile.
    ASSERT_EQ(::write(master, "xx\r", 3), 3);
    const std::string flood(1 << 16, 'x');
    long first_kib = 0;
    long most_kib = 0;
    std::size_t sent = 0;
    std::size_t sent_at_first_bell = 0;
    std::string output;
    // Memory is measured from the first bell, when the queue is full however
    // long it took to get there, for as much again as was sent until then.
    const auto give_up = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < give_up &&
           (first_kib == 0 || sent < std::max(2 * sent_at_first_bell, 3 * KeyQueue::most_waiting_codes))) {
        pollfd ends{master, POLLIN | POLLOUT, 0};
        ::poll(&ends, 1, 20);
        char bytes[1 << 16];
        for (ssize_t count = 0; (count = ::read(master, bytes, sizeof bytes)) > 0;) {
            output.append(bytes, static_cast<std::size_t>(count));
        }
        const ssize_t written = ::write(master, flood.data(), flood.size());
        sent += written > 0 ? static_cast<std::size_t>(written) : 0;
        const long kib = resident_kib(pid);
        if (first_kib == 0 && without_osc_strings(output).find('\a') != std::string::npos) {
            first_kib = kib;
            sent_at_first_bell = sent;
        }
        most_kib = std::max(most_kib, kib);
    }
    ::kill(pid, SIGTERM);
    // The terminal is read on until the program has gone, so that its last
    // drawing never waits for a reader.
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        pollfd ends{master, POLLIN, 0};
        ::poll(&ends, 1, 20);
        char bytes[1 << 16];
        while (::read(master, bytes, sizeof bytes) > 0) {
        }
    }
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_GT(sent, 2 * KeyQueue::most_waiting_codes) << "the flood was taken in";
    ASSERT_GT(first_kib, 0) << "the keys refused were never rung off: " << sent << " bytes sent";
    EXPECT_LT(most_kib - first_kib, 32 * 1024) << "resident KiB grew from " << first_kib << " to " << most_kib
                                               << " with " << sent << " bytes sent";
}

// A paste at the first title or in the chat, then Ctrl-C: the run ends with
// 130 however much was pasted before it.
TEST(TerminalFlood, CtrlCBehindAPasteEndsTheRun)
{
    SKIP_WITHOUT_TMUX();
    struct Case {
        const char* name;
        std::size_t paste_bytes;
        bool in_the_chat;
    };
    const Case cases[] = {
        {"title_16k", 16 * 1024, false},
        {"title_1m", 1024 * 1024, false},
        {"chat_16k", 16 * 1024, true},
        {"chat_1m", 1024 * 1024, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Any key at both titles, no to the story, yes to the chat, typed by
        // the script beside the keyboard.
        testing::TmuxSession session(std::string("paste_") + c.name, 80, 25, "",
                                     c.in_the_chat ? "Enter Enter Down Enter Enter\n" : "");
        if (c.in_the_chat) {
            ASSERT_TRUE(session.wait_for([&] { return std::filesystem::exists(session.directory() / "laama.cap"); }))
                << session.text();
        } else {
            ASSERT_TRUE(session.wait_for([&] { return session.text().find_first_not_of(" \n") != std::string::npos; }))
                << session.text();
        }
        const auto paste = session.directory() / "paste";
        std::ofstream(paste, std::ios::binary) << std::string(c.paste_bytes, 'x');
        session.tmux("load-buffer -b paste " + testing::quoted(paste.string()));
        session.tmux("paste-buffer -b paste -t show");
        session.send_keys("C-c");
        EXPECT_TRUE(session.wait_for_text("status=130", 60)) << session.text();
    }
}

}  // namespace
}  // namespace laama
