// Programs that the window tests start: Xvfb, and laama on its display.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace laama::testing {

using namespace std::chrono_literals;

// Asks the shell: command -v exits with 0 when it finds the program, and its output is dropped.
inline bool have_program(const char* name)
{
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process; killed if still running at the end.
class Child {
public:
    // The first argument is the program, which execvp looks up on PATH; the environment adds to
    // the inherited one.
    Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
          const std::filesystem::path& directory, int output_fd = -1)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            // Done first, because output.txt and any relative names in the arguments are resolved
            // from this directory.
            if (::chdir(directory.c_str()) != 0) {
                ::_exit(127);
            }
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            // Appending lets children that run in one directory, as Xvfb and laama do, share the
            // log without overwriting each other.
            const int log = ::open("output.txt", O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            for (const auto& variable : environment) {
                ::putenv(const_cast<char*>(variable.c_str()));
            }
            std::vector<char*> argv;
            for (const auto& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            // With close-on-exec cleared, the descriptor stays open in the new program.
            if (output_fd >= 0) {
                ::fcntl(output_fd, F_SETFD, 0);
            }
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Child()
    {
        // Once status_ is set the child has been reaped, and its pid may belong to another
        // process.
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would kill and reap the same pid again. Moves are gone too, so a holder builds its
    // Child in place.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The exit status, or nullopt if it has not ended by then.
    std::optional<int> wait_for_exit(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!status_ && std::chrono::steady_clock::now() < end) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                // A death by signal is numbered as in a shell: SIGKILL, 9, gives 137.
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        return status_;
    }
    bool running() { return !wait_for_exit(0ms); }
    void signal(int number) const { ::kill(pid_, number); }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace laama::testing
