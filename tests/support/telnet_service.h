// The telnet service as systemd runs it, without systemd: systemd-socket-
// activate listens on a free port of 127.0.0.1 and starts `laama --telnet`
// for each connection with the socket as standard input and output, as
// laama-telnet@.service does.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace laama::testing {

inline const char* const socket_activate = "/usr/bin/systemd-socket-activate";

// Why the service cannot run here, or nothing when it can.
inline std::optional<std::string> telnet_service_unavailable(const std::string& laama)
{
    if (::access(socket_activate, X_OK) != 0) {
        return std::string(socket_activate) + " is missing (Debian package systemd)";
    }
    std::string said;
    const std::string command = "timeout 10 '" + laama + "' --telnet </dev/null 2>&1 >/dev/null";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            said.append(buffer, count);
        }
        ::pclose(pipe);
    }
    if (said.find("unknown option '--telnet'") != std::string::npos) {
        return "this laama has no --telnet yet (it says: " + said.substr(0, said.find('\n')) + ")";
    }
    return std::nullopt;
}

class TelnetService {
public:
    // `arguments` follow --telnet; captures go to capture_dir().
    TelnetService(const std::string& laama, const std::string& name, const std::vector<std::string>& arguments = {})
        : directory_(std::filesystem::temp_directory_path() / ("laama_telnet_" + name + "_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(capture_dir());
        for (int attempt = 0; attempt < 5 && !listening(); ++attempt) {
            start(laama, arguments);
        }
    }
    ~TelnetService()
    {
        stop();
        std::filesystem::remove_all(directory_);
    }
    TelnetService(const TelnetService&) = delete;
    TelnetService& operator=(const TelnetService&) = delete;

    bool listening() const { return port_ != 0; }
    int port() const { return port_; }
    // systemd-socket-activate's own process id.
    pid_t pid() const { return pid_; }
    std::filesystem::path capture_dir() const { return directory_ / "captures"; }
    // What systemd-socket-activate and every laama it started wrote to standard error.
    std::string log() const
    {
        std::ifstream file(directory_ / "service.log");
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The exit statuses of the runs that have ended, in the order they ended.
    std::vector<int> exit_statuses() const
    {
        std::vector<int> statuses;
        const std::string text = log();
        static const std::regex died("Child [0-9]+ died with code ([0-9]+)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), died); it != std::sregex_iterator(); ++it) {
            statuses.push_back(std::stoi((*it)[1]));
        }
        return statuses;
    }
    bool wait_for_exits(std::size_t count, std::chrono::milliseconds timeout) const
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (exit_statuses().size() < count && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return exit_statuses().size() >= count;
    }
    // The process ids of the laama runs started so far.
    std::vector<int> spawned_pids() const
    {
        std::vector<int> pids;
        const std::string text = log();
        static const std::regex spawned("Spawned .* as PID ([0-9]+)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), spawned); it != std::sregex_iterator(); ++it) {
            pids.push_back(std::stoi((*it)[1]));
        }
        return pids;
    }

    void stop()
    {
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    // A port that was free a moment ago; should another take it first, the
    // listener fails and the next attempt picks again.
    static int free_port()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        ::close(fd);
        return port;
    }

    void start(const std::string& laama, const std::vector<std::string>& arguments)
    {
        stop();
        const int port = free_port();
        const std::string listen = "127.0.0.1:" + std::to_string(port);
        std::vector<std::string> words = {socket_activate, "--inetd", "--accept", "--listen", listen};
        // The children get a bare environment but for these.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                words.push_back("--setenv=" + std::string(name) + "=" + value);
            }
        }
        words.insert(words.end(), {laama, "--telnet", "--capture-dir", capture_dir().string()});
        words.insert(words.end(), arguments.begin(), arguments.end());
        const std::string log_path = (directory_ / "service.log").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Its own process group: stopping the service ends every run it started.
            ::setpgid(0, 0);
            if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(log_path.c_str(), "w", stderr) ||
                !std::freopen("/dev/null", "w", stdout) || ::chdir(directory_.c_str()) != 0) {
                ::_exit(127);
            }
            std::vector<char*> argv;
            for (auto& word : words) {
                argv.push_back(word.data());
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::setpgid(pid_, pid_);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (log().find("Listening on " + listen) != std::string::npos) {
                port_ = port;
                return;
            }
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::filesystem::path directory_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace laama::testing
