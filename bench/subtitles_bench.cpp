// Subtitles beside the show: 50 scripted headless runs through the story
// and the chat, each with and without --subtitles en. Prints how many of
// their snapshots (pages and texts but for the subtitle lines), captures,
// exit statuses and end times are the same bytes, how many snapshots carry
// subtitles, and what the subtitles cost in wall time.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_laama.h"

namespace {

using laama::testing::read_file;

constexpr int runs = 50;

// A run through both titles, yes to the story (a board chosen after some
// wrong keys), yes to the chat, some exchanges typed at their own pace
// (with early Enters, Backspaces, arrows and the chat's own words), Esc
// and the Enters the rest of the pass asks for.
std::string key_script(std::mt19937& random)
{
    // Both bounds are included. The trailing space ends the token, so the pieces can simply be
    // strung together.
    auto pause = [&](int least, int most) {
        return "wait:" + std::to_string(std::uniform_int_distribution(least, most)(random)) + " ";
    };
    auto chance = [&](int percent) { return std::uniform_int_distribution(1, 100)(random) <= percent; };
    const char* const words[] = {"\"moi\"", "\"joo...\"", "\"hee\"", "\"ai joo...\"", "\"KUNKKU\"", "\"vittu...\"",
                                 "\"mitä?\"", "\"2400 baud\"", "Backspace", "Up", "Left", "\"x\""};
    std::string keys = pause(30, 4000) + "Space " + pause(30, 4000) + "Space " + pause(200, 2000) + "Enter ";
    keys += pause(100, 3000) + "Space ";
    for (int line = 0; line < 11; ++line) {
        keys += pause(20, 3000) + "Space ";
    }
    // Drawn afresh each round: 40 % of the scripts have at least one wrong key, 16 % at least two,
    // with no fixed upper limit.
    while (chance(40)) {
        keys += pause(50, 800) + (chance(50) ? "\"0\" " : "Enter ");
    }
    keys += pause(100, 2000) + "\"" + std::to_string(std::uniform_int_distribution(1, 5)(random)) + "\" ";
    for (int line = 0; line < 21; ++line) {
        keys += pause(20, 3000) + "Space ";
    }
    keys += pause(200, 2000) + "Enter ";
    const int exchanges = std::uniform_int_distribution(3, 25)(random);
    for (int exchange = 0; exchange < exchanges; ++exchange) {
        keys += pause(100, 5000);
        // The count is drawn once, before the loop counts it down. A draw of 0 leaves a bare
        // Enter, an exchange with an empty line.
        for (int word = std::uniform_int_distribution(0, 3)(random); word > 0; --word) {
            // The distribution includes its upper bound, hence the - 1: the 12 entries have the
            // indexes 0 to 11. The std::string is needed because two plain character pointers
            // cannot be added.
            keys += words[std::uniform_int_distribution<std::size_t>(0, std::size(words) - 1)(random)] + std::string(" ");
        }
        keys += "Enter ";
    }
    keys += pause(100, 3000) + "Esc ";
    for (int more = 0; more < 4; ++more) {
        keys += pause(1000, 4000) + "Enter ";
    }
    return keys;
}

// A status of -1 stands for a child that did not exit by itself, such as one ended by a signal.
struct Run {
    int status = -1;
    double wall_ms = 0;
};

// Starts the program in `directory` and waits for it. The paths are relative to that directory, so
// both runs of a pair read the one keys.txt above them and write their snapshots apart. The child
// changes directory before execv, so LAAMA_BINARY has to be an absolute path.
Run run_laama(const std::filesystem::path& directory, bool subtitles)
{
    std::vector<std::string> words{LAAMA_BINARY, "--headless", "--keys", "../keys.txt", "--snapshots", "snapshots"};
    if (subtitles) {
        words.insert(words.end(), {"--subtitles", "en", "--subtitles-file", "subtitles.vtt"});
    }
    // These pointers point into the strings of `words`, so the list must be complete by now: a
    // later insert could move the strings and leave the pointers dangling. execv needs the null
    // pointer at the end.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // Taken before the fork, so the time covers starting the process as well as the show itself.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        // In the child, a failure must end in _exit, not exit: exit would flush its copy of the
        // parent's buffered output and print it twice.
        if (::chdir(directory.c_str()) != 0 || !std::freopen("/dev/null", "w", stderr)) {
            ::_exit(127);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int raw = 0;
    ::waitpid(child, &raw, 0);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()};
}

// Each kept line gets its newline back, so the result can match the plain run's text byte for byte
// if that text ends in a newline.
std::string without_subtitle_lines(const std::string& text)
{
    std::string kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 looks at the start of the line alone, so a line with "subtitle "
        // further in is kept.
        if (line.rfind("subtitle ", 0) != 0) {
            kept += line + "\n";
        }
    }
    return kept;
}

}  // namespace

int main()
{
    const auto base = std::filesystem::temp_directory_path() / ("laama_subtitles_bench_" + std::to_string(::getpid()));
    // A fixed seed, so the same build plays the same 50 scripts each time and its figures can be
    // compared from one day to the next.
    std::mt19937 random(1995);
    long snapshots = 0;
    long same_snapshots = 0;
    long with_subtitles = 0;
    long subtitle_lines = 0;
    int same_captures = 0;
    int same_statuses = 0;
    int same_end_times = 0;
    double plain_ms = 0;
    double subtitled_ms = 0;
    std::set<std::string> distinct_lines;
    for (int run = 0; run < runs; ++run) {
        const auto directory = base / std::to_string(run);
        std::filesystem::create_directories(directory / "plain");
        std::filesystem::create_directories(directory / "subtitled");
        // The unnamed stream is closed at the end of this statement, so the script is on disk
        // before the first program opens it.
        std::ofstream(directory / "keys.txt") << key_script(random);
        // One after the other, not side by side, so that the two wall times do not compete for the
        // processor.
        const Run plain = run_laama(directory / "plain", false);
        const Run subtitled = run_laama(directory / "subtitled", true);
        plain_ms += plain.wall_ms;
        subtitled_ms += subtitled.wall_ms;
        same_statuses += plain.status == subtitled.status;
        // The second condition keeps two empty results from counting as the same capture.
        same_captures += read_file(directory / "plain/laama.cap") == read_file(directory / "subtitled/laama.cap") &&
                         !read_file(directory / "plain/laama.cap").empty();
        for (const auto& entry : std::filesystem::directory_iterator(directory / "plain/snapshots")) {
            const auto name = entry.path().filename();
            const std::string a = read_file(entry.path());
            const std::string b = read_file(directory / "subtitled/snapshots" / name);
            // A page is compared whole: subtitles may add lines to the text snapshots but must
            // leave the page itself untouched.
            if (name.extension() == ".page") {
                same_snapshots += a == b;
                ++snapshots;
                continue;
            }
            ++snapshots;
            // The plain text is not filtered, and must hold no subtitle line of its own. The
            // newline in the search string ties the match to the start of a line.
            same_snapshots += a == without_subtitle_lines(b) && a.find("\nsubtitle ") == std::string::npos;
            if (b.find("\nsubtitle ") != std::string::npos) {
                ++with_subtitles;
            }
            std::istringstream lines(b);
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("subtitle ", 0) == 0) {
                    ++subtitle_lines;
                    distinct_lines.insert(line);
                }
                // The newline added to the searched line keeps a shorter number from matching the
                // start of a longer one: "time 12" is not found in "time 120".
                if (name == "final.txt" && line.rfind("time ", 0) == 0) {
                    same_end_times += a.find(line + "\n") != std::string::npos;
                }
            }
        }
    }
    std::filesystem::remove_all(base);
    std::printf("runs with and without --subtitles en: %d\n", runs);
    std::printf("snapshot files (.page and .txt) the same bytes, the .txt but for its subtitle lines: %ld of %ld\n",
                same_snapshots, snapshots);
    std::printf("captures the same bytes: %d of %d\n", same_captures, runs);
    std::printf("exit statuses the same: %d of %d; end times the same: %d of %d\n", same_statuses, runs,
                same_end_times, runs);
    // Half of the files counted are taken to be .txt, which holds as long as every .txt snapshot
    // has its .page beside it.
    std::printf(".txt snapshots with subtitles: %ld of %ld (%ld subtitle lines, %zu different)\n", with_subtitles,
                snapshots / 2, subtitle_lines, distinct_lines.size());
    std::printf("wall time of a headless run: %.1f ms without subtitles, %.1f ms with them (mean of %d)\n",
                plain_ms / runs, subtitled_ms / runs, runs);
    return 0;
}
