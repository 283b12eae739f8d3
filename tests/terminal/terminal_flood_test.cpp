// The real program on a pseudo-terminal flooded with keys faster than the
// show takes them.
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

namespace laama {
namespace {

using Clock = std::chrono::steady_clock;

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

TEST(TerminalFlood, KeysFasterThanTheShowTakesThemWaitInTheSenderNotInMemory)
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
    std::size_t received = 0;
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(4)) {
        pollfd ends{master, POLLIN | POLLOUT, 0};
        ::poll(&ends, 1, 20);
        char output[1 << 16];
        for (ssize_t count; (count = ::read(master, output, sizeof output)) > 0;) {
            received += static_cast<std::size_t>(count);
        }
        const ssize_t written = ::write(master, flood.data(), flood.size());
        sent += written > 0 ? static_cast<std::size_t>(written) : 0;
        const long kib = resident_kib(pid);
        // Measured from the first refusal after the program has drawn on:
        // it is running its show and takes no more keys, however long it
        // took to get there.
        if (first_kib == 0 && received > 0 && written < static_cast<ssize_t>(flood.size())) {
            first_kib = kib;
        }
        most_kib = std::max(most_kib, kib);
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_GT(sent, 0u) << "the flood was taken at all";
    ASSERT_GT(first_kib, 0) << "the flood never waited in the sender: " << sent << " bytes taken";
    EXPECT_LT(most_kib - first_kib, 32 * 1024) << "resident KiB grew from " << first_kib << " to " << most_kib
                                               << " with " << sent << " bytes sent";
}

}  // namespace
}  // namespace laama
