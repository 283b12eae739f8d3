// Runs the real program headless in a fresh directory.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace laama::testing {

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// `count` characters of UTF-8 text from character `first` (from 0).
inline std::string characters(const std::string& text, std::size_t first, std::size_t count)
{
    auto advance = [&text](std::size_t at, std::size_t n) {
        while (n-- > 0 && at < text.size()) {
            ++at;
            while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
                ++at;
            }
        }
        return at;
    };
    const std::size_t begin = advance(0, first);
    return text.substr(begin, advance(begin, count) - begin);
}

// Both titles, no to the story, yes to the chat, then hours of program
// clock in the chat.
inline std::string keys_to_a_long_chat()
{
    std::string keys = R"("a" "b" Down Enter Enter )";
    for (int i = 0; i < 100; ++i) {
        keys += "wait:600000 ";
    }
    return keys;
}

// strace can run the program here and send it a signal at a call it makes.
inline bool strace_works() { return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0; }

// The strace in front of the program that sends it `signal` as its
// `when`th call of `call` returns (of those that `filter`, such as -P FILE,
// lets through); the sanitizers' leak check cannot work under a tracer.
inline std::string strace_sending(const std::string& signal, const std::string& call, int when,
                                  const std::string& filter = "")
{
    return "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null " + filter + " -e trace=" + call +
           " -e inject=" + call + ":signal=" + signal + ":when=" + std::to_string(when) + " ";
}

struct RunResult {
    int status = -1;
    std::string error_output;
    std::filesystem::path directory;
    std::filesystem::path snapshots() const { return directory / "snapshots"; }
    // Lines of a snapshot's text: 25 screen rows, then cursor, window, attr, time.
    std::vector<std::string> snapshot(const std::string& name) const
    {
        return lines_of(read_file(snapshots() / (name + ".txt")));
    }
};

// A directory of its own for every run, removed when the test ends.
class LaamaRun {
public:
    explicit LaamaRun(const std::string& name)
        : directory_(std::filesystem::temp_directory_path() / ("laama_run_" + name + "_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
    }
    ~LaamaRun() { std::filesystem::remove_all(directory_); }
    LaamaRun(const LaamaRun&) = delete;
    LaamaRun& operator=(const LaamaRun&) = delete;

    const std::filesystem::path& directory() const { return directory_; }

    // Runs laama --headless with this key script and any extra arguments.
    RunResult run(const std::string& key_script, const std::string& extra_arguments = "") const
    {
        std::ofstream(directory_ / "keys.txt", std::ios::binary) << key_script;
        return run_raw("--headless --keys keys.txt --snapshots snapshots " + extra_arguments);
    }

    // Runs laama with these arguments and sends it SIGTERM as it creates
    // the chat's capture, laama.cap: in the middle of the show, however
    // fast the run goes. Needs strace_works().
    RunResult run_until_terminated(const std::string& arguments) const
    {
        const std::string command = "cd '" + directory_.string() + "' && rm -f laama.cap && " +
                                    strace_sending("SIGTERM", "openat", 1, "-P laama.cap") + "'" LAAMA_BINARY "' " +
                                    arguments + " </dev/null >stdout.txt 2>stderr.txt";
        return result_of(std::system(command.c_str()));
    }

    // Runs laama with these arguments and `tracer` (strace_sending) in front.
    RunResult run_traced(const std::string& tracer, const std::string& arguments) const
    {
        const std::string command = "cd '" + directory_.string() + "' && " + tracer + "'" LAAMA_BINARY "' " +
                                    arguments + " </dev/null >stdout.txt 2>stderr.txt";
        return result_of(std::system(command.c_str()));
    }

    // Runs laama with these arguments under strace and counts the calls of
    // this kind up to the first whose file's path holds `path_part`, for
    // strace_sending; 0 when there is none.
    int calls_until(const std::string& call, const std::string& path_part, const std::string& arguments) const
    {
        const std::string command = "cd '" + directory_.string() +
                                    "' && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -o calls.txt -e trace=" + call +
                                    " '" LAAMA_BINARY "' " + arguments + " </dev/null >stdout.txt 2>stderr.txt";
        if (std::system(command.c_str()) == -1) {
            return 0;
        }
        int count = 0;
        for (const auto& line : lines_of(read_file(directory_ / "calls.txt"))) {
            if (line.find(call + "(") != std::string::npos) {
                ++count;
                if (line.find(path_part) != std::string::npos) {
                    return count;
                }
            }
        }
        return 0;
    }

    RunResult run_raw(const std::string& arguments) const
    {
        const std::string command = "cd '" + directory_.string() + "' && '" LAAMA_BINARY "' " + arguments +
                                    " </dev/null >stdout.txt 2>stderr.txt";
        return result_of(std::system(command.c_str()));
    }

private:
    RunResult result_of(int raw) const
    {
        RunResult result;
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.error_output = read_file(directory_ / "stderr.txt");
        result.directory = directory_;
        return result;
    }

    std::filesystem::path directory_;
};

}  // namespace laama::testing
