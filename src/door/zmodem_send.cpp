/*
 * Finds lrzsz's sz and runs it for one file, passing bytes between it and the caller. Sender
 * starts the child with one end of a socket pair as its standard input and output and keeps the
 * other end. send_by_zmodem polls that end together with the line's input: what sz writes goes to
 * line.send, and what line.receive yields goes to write_all. Whichever way the loop returns,
 * Sender's destructor closes the socket and reaps the child.
 */
#include "door/zmodem_send.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace laama {

namespace {

// sz, on the far end of a socket pair; stopped and waited for when it goes.
class Sender {
public:
    // Does not throw when the socket pair or the spawn fails; fd_ or pid_ then stays -1, and
    // callers must ask running() before using the rest.
    Sender(const std::filesystem::path& program, const std::filesystem::path& file)
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            return;
        }
        fd_ = pair[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Both ends of the pair are close-on-exec, but a descriptor made by dup2 is not, so the
        // child keeps only these copies. One socket serves both directions.
        posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
        // Its progress is no business of the BBS's log.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::string name = program.string();
        std::string end_of_options = "--";
        std::string path = file.string();
        char* const argv[] = {name.data(), end_of_options.data(), path.data(), nullptr};
        if (::posix_spawn(&pid_, name.c_str(), &actions, nullptr, argv, environ) != 0) {
            // posix_spawn leaves the pid unspecified on failure; -1 keeps the destructor from
            // waiting for or signalling some unrelated process.
            pid_ = -1;
        }
        // The parent must also drop its copy of pair[1]. While it stayed open, reading fd_ would
        // give no end of file after sz exits.
        posix_spawn_file_actions_destroy(&actions);
        ::close(pair[1]);
    }

    ~Sender()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        // A child that has already exited is reaped by the first waitpid and gets no signal. A
        // result of 0 means it is still running, so it is told to stop and then waited for, which
        // leaves no zombie.
        if (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == 0) {
                ::kill(pid_, SIGTERM);
                ::waitpid(pid_, &status, 0);
            }
        }
    }

    // A copy would close the same descriptor and wait for the same child a second time.
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    bool running() const { return pid_ > 0 && fd_ >= 0; }
    int fd() const { return fd_; }

    // False when sz has closed its end.
    bool write_all(std::string_view bytes) const
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            // A socket may take fewer bytes than offered, so the loop goes on with the rest. Empty
            // input writes nothing and counts as success.
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

private:
    int fd_ = -1;
    pid_t pid_ = -1;
};

}  // namespace

std::optional<std::filesystem::path> find_zmodem_sender()
{
    const char* path = std::getenv("PATH");
    std::string_view directories = path != nullptr ? path : "/usr/bin:/bin";
    while (!directories.empty()) {
        const std::size_t colon = directories.find(':');
        const std::string_view directory = directories.substr(0, colon);
        if (!directory.empty()) {
            const std::filesystem::path candidate = std::filesystem::path(directory) / "sz";
            if (::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        // With "/usr/bin:/bin" the first colon is at 8, so 9 characters go and "/bin" is left; the
        // last entry has no colon and takes the whole remainder with it. Empty entries are skipped
        // rather than read as the current directory.
        directories.remove_prefix(colon == std::string_view::npos ? directories.size() : colon + 1);
    }
    return std::nullopt;
}

void send_by_zmodem(DoorLine& line, const std::filesystem::path& sender, const std::filesystem::path& file,
                    const ExitRequest& stop)
{
    const Sender sz(sender, file);
    if (!sz.running()) {
        return;
    }
    for (;;) {
        // The array is built anew each round, so no old revents carry over. The timeout of 1000 ms
        // lets a stop request be noticed while both sides are silent, and a poll interrupted by a
        // signal goes on to that check too.
        pollfd fds[] = {{sz.fd(), POLLIN, 0}, {line.input_fd(), POLLIN, 0}};
        if (::poll(fds, 2, 1000) < 0 && errno != EINTR) {
            return;
        }
        if (stop.requested()) {
            return;
        }
        // A hangup is handled by reading as well: output still buffered when sz exits is passed on
        // first, and only the read that returns 0 ends the transfer.
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char bytes[8192];
            const ssize_t count = ::read(sz.fd(), bytes, sizeof bytes);
            if (count <= 0) {
                return;  // sz is done
            }
            line.send(std::string_view(bytes, static_cast<std::size_t>(count)), &stop);
        }
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            std::string data;
            line.receive(0, data);
            if (!sz.write_all(data)) {
                return;
            }
        }
        // Looked at last, so that bytes received in this round have already been handed to sz.
        if (line.hung_up()) {
            return;
        }
    }
}

}  // namespace laama
