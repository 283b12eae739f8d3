#include "door/zmodem_send.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace laama {

namespace {

// Longest the caller's client may take to answer the request for binary
// transmission.
constexpr auto binary_answer_limit = std::chrono::seconds(2);

// False when the far end has closed or the write failed.
bool write_fully(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A copy of the file in a directory only this process can reach, removed
// with it; path() is empty when it could not be made.
class PrivateCopy {
public:
    PrivateCopy(int fd, const std::string& name)
    {
        // The telnet service's umask leaves new files no permissions at all; sz must read this one.
        const mode_t umask_before = ::umask(0077);
        make(fd, name);
        ::umask(umask_before);
    }

    ~PrivateCopy()
    {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    void make(int fd, const std::string& name)
    {
        std::string directory = (std::filesystem::temp_directory_path() / "laama-XXXXXX").string();
        if (::mkdtemp(directory.data()) == nullptr) {
            return;
        }
        directory_ = directory;
        const std::filesystem::path path = directory_ / std::filesystem::path(name).filename();
        const int copy = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (copy < 0) {
            return;
        }
        const bool copied = copy_from_start(fd, copy);
        if (::close(copy) == 0 && copied) {
            path_ = path;
        } else {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }

    static bool copy_from_start(int from, int to)
    {
        char bytes[8192];
        for (off_t offset = 0;;) {
            const ssize_t count = ::pread(from, bytes, sizeof bytes, offset);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                return count == 0;
            }
            offset += count;
            if (!write_fully(to, std::string_view(bytes, static_cast<std::size_t>(count)))) {
                return false;
            }
        }
    }

    std::filesystem::path directory_;
    std::filesystem::path path_;
};

// sz, on the far ends of two pipes; stopped and waited for when it goes.
class Sender {
public:
    Sender(const std::filesystem::path& program, const std::filesystem::path& file, bool escape_controls)
    {
        int to_sz[2];
        int from_sz[2];
        if (::pipe2(to_sz, O_CLOEXEC) != 0) {
            return;
        }
        if (::pipe2(from_sz, O_CLOEXEC) != 0) {
            ::close(to_sz[0]);
            ::close(to_sz[1]);
            return;
        }
        input_ = to_sz[1];
        output_ = from_sz[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_sz[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, from_sz[1], STDOUT_FILENO);
        // Its progress is no business of the BBS's log.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The door ignores SIGPIPE; sz must not, so that it ends once the door has gone.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        std::vector<std::string> words = {program.string()};
        if (escape_controls) {
            words.emplace_back("--escape");
        }
        words.insert(words.end(), {"--", file.string()});
        std::vector<char*> argv;
        for (auto& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_sz[0]);
        ::close(from_sz[1]);
    }

    ~Sender()
    {
        for (const int fd : {input_, output_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        if (pid_ > 0) {
            int status = 0;
            // Where signals are refused (the telnet service), sz ends by
            // itself on its closed pipes, or with the service.
            if (::waitpid(pid_, &status, WNOHANG) == 0 && ::kill(pid_, SIGTERM) == 0) {
                ::waitpid(pid_, &status, 0);
            }
        }
    }

    // A copy would close the same descriptor and wait for the same child a second time.
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    bool running() const { return pid_ > 0 && input_ >= 0 && output_ >= 0; }
    int output() const { return output_; }

    // False when sz has closed its end.
    bool write_all(std::string_view bytes) const { return write_fully(input_, bytes); }

private:
    int input_ = -1;   // sz's standard input
    int output_ = -1;  // sz's standard output
    pid_t pid_ = -1;
};

// Asks a telnet caller for binary transmission and waits for the answers;
// true when it is on both ways.
bool ask_for_binary(DoorLine& line, const ExitRequest& stop)
{
    TelnetDecoder& telnet = *line.telnet();
    line.send_protocol(telnet.request_binary());
    const auto gives_up_at = std::chrono::steady_clock::now() + binary_answer_limit;
    std::string ignored;
    while (!telnet.binary_settled() && !line.hung_up() && !stop.requested()) {
        // Past the limit, answers that came meanwhile still count.
        const auto left = std::max(gives_up_at - std::chrono::steady_clock::now(),
                                   std::chrono::steady_clock::duration::zero());
        line.receive(std::chrono::duration_cast<std::chrono::microseconds>(left).count(), ignored);
        if (left == left.zero()) {
            break;
        }
    }
    return telnet.binary();
}

void relay(DoorLine& line, const Sender& sz, const ExitRequest& stop)
{
    for (;;) {
        pollfd fds[] = {{sz.output(), POLLIN, 0}, {line.input_fd(), POLLIN, 0}};
        if (::poll(fds, 2, 1000) < 0 && errno != EINTR) {
            return;
        }
        if (stop.requested()) {
            return;
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char bytes[8192];
            const ssize_t count = ::read(sz.output(), bytes, sizeof bytes);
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
        if (line.hung_up()) {
            return;
        }
    }
}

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

void send_by_zmodem(DoorLine& line, const std::filesystem::path& sender, int fd, const std::string& name,
                    const ExitRequest& stop)
{
    const PrivateCopy copy(fd, name);
    if (copy.path().empty()) {
        return;
    }
    const bool binary = line.telnet() == nullptr || ask_for_binary(line, stop);
    if (!line.hung_up() && !stop.requested()) {
        const Sender sz(sender, copy.path(), !binary);
        if (sz.running()) {
            relay(line, sz, stop);
        }
    }
    if (TelnetDecoder* telnet = line.telnet(); telnet != nullptr && !line.hung_up()) {
        line.send_protocol(telnet->end_binary());
    }
}

}  // namespace laama
