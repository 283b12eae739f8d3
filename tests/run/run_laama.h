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
// clock in the chat, whose ticks (a pause and a poll each) keep a headless
// run busy for seconds until a signal ends it.
inline std::string keys_to_a_long_chat()
{
    std::string keys = R"("a" "b" Down Enter Enter )";
    for (int i = 0; i < 100; ++i) {
        keys += "wait:600000 ";
    }
    return keys;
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

    // Runs laama with these arguments and sends it SIGTERM a moment after
    // it catches SIGTERM (bit 14 of SigCgt), however slowly it starts.
    RunResult run_until_terminated(const std::string& arguments) const
    {
        const std::string command = "cd '" + directory_.string() + "' && ('" LAAMA_BINARY "' " + arguments +
                                    " </dev/null >stdout.txt 2>stderr.txt & pid=$!; "
                                    "until [ $(( 0x$(sed -n 's/^SigCgt:[[:space:]]*//p' /proc/$pid/status"
                                    " 2>/dev/null || echo 0) & 0x4000 )) -ne 0 ] || ! kill -0 $pid 2>/dev/null;"
                                    " do sleep 0.01; done; sleep 0.3; kill -TERM $pid; wait $pid)";
        return result_of(std::system(command.c_str()));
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
