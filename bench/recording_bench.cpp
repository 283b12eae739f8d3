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

double run_seconds(const fs::path& directory, const std::string& arguments)
{
    const std::string command = "cd '" + directory.string() + "' && '" LAAMA_BINARY "' --headless --keys '" +
                                LAAMA_SOURCE_DIR "/docs/show.keys' " + arguments + " >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    const double plain = run_seconds(directory, "--snapshots shots");
    std::ifstream final_snapshot(directory / "shots" / "final.txt");
    std::string line;
    double program_seconds = 0;
    while (std::getline(final_snapshot, line)) {
        if (line.rfind("time ", 0) == 0) {
            program_seconds = std::stod(line.substr(5)) / 1000;
        }
    }
    std::printf("whole show: %.3f s of program time, %.3f s wall without recordings\n", program_seconds, plain);
    struct Recording {
        const char* what;
        const char* option;
        const char* file;
    } const recordings[] = {
        {"storyboard", "--storyboard", "show.png"}, {"cast", "--cast", "show.cast"},
        {"video .mp4", "--video", "show.mp4"},      {"video .webm", "--video", "show.webm"},
        {"video .mkv", "--video", "show.mkv"},
    };
    for (const auto& recording : recordings) {
        const double wall = run_seconds(directory, std::string(recording.option) + " " + recording.file);
        std::printf("%-12s %7.3f s wall, wall/program %.4f, %9.1f KiB\n", recording.what, wall, wall / program_seconds,
                    static_cast<double>(fs::file_size(directory / recording.file)) / 1024);
    }
    fs::remove_all(directory);
}
