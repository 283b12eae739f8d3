// The real program in a tmux pane on a private tmux server.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace laama::testing {

inline std::string run_command(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, count);
        }
        ::pclose(pipe);
    }
    return output;
}

inline bool tmux_available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

inline std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// One pane running `laama --terminal` in a directory of its own, with
// these environment settings and, when one is given, this key script as
// --keys, then any more arguments. When the program ends the pane's shell prints "status=N" where
// the cursor stands, then the terminal's modes, and stays.
class TmuxSession {
public:
    TmuxSession(const std::string& name, int columns, int rows, const std::string& environment = "",
                const std::string& key_script = "", const std::string& more_arguments = "")
        : server_("laama_" + name + "_" + std::to_string(::getpid())),
          directory_(std::filesystem::temp_directory_path() / server_)
    {
        make_directory();
        std::string arguments;
        if (!key_script.empty()) {
            std::ofstream(directory_ / "keys.txt") << key_script;
            arguments = " --keys keys.txt";
        }
        // The inner shell writes its process id and becomes laama.
        // A UTF-8 locale unless the test's own settings say otherwise.
        const std::string program = "echo $$ > pid; exec env LC_ALL=C.UTF-8 " + environment + " '" LAAMA_BINARY
                                    "' --terminal" +
                                    arguments + (more_arguments.empty() ? "" : " " + more_arguments);
        start(columns, rows, "sh -c " + quoted(program) + "; echo status=$?; stty -a; exec sleep 600");
    }
    // Any shell command in the pane instead of laama, for the programs that
    // reach the show another way; the pane stays when it ends.
    struct Command {
        std::string shell;
    };
    TmuxSession(const std::string& name, int columns, int rows, const Command& command)
        : server_("laama_" + name + "_" + std::to_string(::getpid())),
          directory_(std::filesystem::temp_directory_path() / server_)
    {
        make_directory();
        start(columns, rows, command.shell + "; echo status=$?; exec sleep 600");
    }
    ~TmuxSession()
    {
        tmux("kill-server");
        std::filesystem::remove_all(directory_);
    }
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    const std::filesystem::path& directory() const { return directory_; }

    std::string tmux(const std::string& command) const
    {
        return run_command("tmux -u -L " + server_ + " -f /dev/null " + command + " 2>/dev/null");
    }

    // The pane's rows as UTF-8, trailing blanks kept.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> lines;
        std::istringstream text(tmux("capture-pane -p -N -t show"));
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // The pane with its colours as escape sequences.
    std::string rows_with_colours() const { return tmux("capture-pane -p -e -t show"); }
    std::string text() const { return tmux("capture-pane -p -t show"); }
    std::string show(const std::string& format) const { return tmux("display-message -p -t show " + quoted(format)); }
    void send_keys(const std::string& keys) const { tmux("send-keys -t show " + keys); }
    // From now on the bytes the pane's program writes go to a file as well.
    void record_output() const
    {
        tmux("pipe-pane -O -t show " + quoted("cat > " + quoted((directory_ / "output").string())));
    }
    std::string recorded_output() const
    {
        std::ifstream file(directory_ / "output", std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    void resize(int columns, int rows) const
    {
        tmux("resize-window -t show -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    }

    int program_pid() const
    {
        std::ifstream file(directory_ / "pid");
        int pid = 0;
        file >> pid;
        return pid;
    }

    // Polls the pane until `done` holds or `seconds` pass.
    bool wait_for(const std::function<bool()>& done, double seconds = 15) const
    {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < give_up) {
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return done();
    }
    bool wait_for_text(const std::string& wanted, double seconds = 15) const
    {
        return wait_for([&] { return text().find(wanted) != std::string::npos; }, seconds);
    }

private:
    void make_directory() const
    {
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
    }
    void start(int columns, int rows, const std::string& pane_command) const
    {
        const std::string pane = "cd " + quoted(directory_.string()) + " && " + pane_command;
        tmux("new-session -d -s show -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
             quoted(pane));
        tmux("set-option -g escape-time 0");
    }

    std::string server_;
    std::filesystem::path directory_;
};

}  // namespace laama::testing
