// Recordings of a headless run of the whole show (docs/show.keys): wall
// time of each against the run's program time, and the files' sizes.
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the program once through the shell inside `directory`, so a relative file name in
// `arguments` lands there, and returns the wall time, the shell's own start included. A run that
// fails ends the whole benchmark, so callers only get times of runs that succeeded.
double run_seconds(const fs::path& directory, const std::string& arguments)
{
    // The quotes keep paths with spaces whole; `arguments` stays unquoted so that the shell splits
    // it into option and file name.
    const std::string command = "cd '" + directory.string() + "' && '" LAAMA_BINARY "' --headless --keys '" +
                                LAAMA_SOURCE_DIR "/docs/show.keys' " + arguments + " >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The shell passes on the status of the last command it ran, so a failed cd ends up here too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "recording_bench: laama %s failed\n", arguments.c_str());
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main()
{
    const fs::path directory = fs::temp_directory_path() / ("laama_recording_bench_" + std::to_string(::getpid()));
    fs::create_directories(directory);
    // This run comes first because its final snapshot supplies the program time that every ratio
    // below is divided by.
    const double plain = run_seconds(directory, "--snapshots shots");
    std::ifstream final_snapshot(directory / "shots" / "final.txt");
    std::string line;
    double program_seconds = 0;
    while (std::getline(final_snapshot, line)) {
        // The number starts after the five characters of "time " and is taken as milliseconds:
        // "time 90000" gives 90 s. If several lines match, the last one counts.
        if (line.rfind("time ", 0) == 0) {
            program_seconds = std::stod(line.substr(5)) / 1000;
        }
    }
    std::printf("whole show: %.3f s of program time, %.3f s wall without recordings\n", program_seconds, plain);
    // The goals: wall time against program time, and size (0: none).
    struct Recording {
        const char* what;
        const char* option;
        const char* file;
        // A share of program time: 0.02 allows 1.8 s of wall time for a 90 s show.
        double most_wall_per_program;
        double most_mib;
    } const recordings[] = {
        {"storyboard", "--storyboard", "show.png", 0, 0},
        {"cast", "--cast", "show.cast", 0, 0},
        {"video .mp4", "--video", "show.mp4", 0.02, 0},
        {"video .webm", "--video", "show.webm", 0.03, 0},
        {"video .mkv", "--video", "show.mkv", 0.05, 40},
    };
    for (const auto& recording : recordings) {
        const double wall = run_seconds(directory, std::string(recording.option) + " " + recording.file);
        const double ratio = wall / program_seconds;
        const double mib = static_cast<double>(fs::file_size(directory / recording.file)) / (1024 * 1024);
        std::printf("%-12s %7.3f s wall, wall/program %.4f", recording.what, wall, ratio);
        if (recording.most_wall_per_program > 0) {
            std::printf(" (goal at most %.2f: %s)", recording.most_wall_per_program,
                        ratio <= recording.most_wall_per_program ? "met" : "missed");
        }
        std::printf(", %8.2f MiB", mib);
        if (recording.most_mib > 0) {
            // The limit is in decimal megabytes while the size printed above is in MiB: 40 means
            // 40,000,000 bytes, so a file shown as 39.00 MiB (40,894,464 bytes) misses it.
            std::printf(" (goal at most %.0f MB: %s)", recording.most_mib,
                        mib * 1024 * 1024 <= recording.most_mib * 1e6 ? "met" : "missed");
        }
        std::printf("\n");
    }
    fs::remove_all(directory);
}
