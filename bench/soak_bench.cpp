// A long headless chat against a short one: wall time and peak memory of
// 1,000 and 10,000 exchanges (each a remark and a typed line), beside a
// chat of none, so the time per exchange and any growth of memory show.
// Each chat runs five times: the median wall time, the largest peak.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Run {
    double seconds = 0;
    long peak_kib = 0;
    std::uintmax_t script_bytes = 0;
};

constexpr const char* exchange_keys = "wait:4000 \"x\" Enter\n";

// Both titles, yes to the chat, `exchanges` lines typed each after its
// remark, then Esc and the Enters that close the chat; then `unused`
// exchanges more, which the program reads but never reaches.
void write_script(const fs::path& path, int exchanges, int unused)
{
    std::ofstream script(path);
    script << "\"a\" \"b\" Down Enter Enter\n";
    for (int exchange = 0; exchange < exchanges; ++exchange) {
        script << exchange_keys;
    }
    script << "wait:4000 Esc wait:4000 Enter wait:4000 Enter wait:4000 Enter\n";
    for (int exchange = 0; exchange < unused; ++exchange) {
        script << exchange_keys;
    }
}

constexpr int runs_per_chat = 5;

Run run_chat_once(const fs::path& directory, int exchanges, int unused)
{
    const fs::path script = directory / ("chat" + std::to_string(exchanges) + "_" + std::to_string(unused) + ".keys");
    write_script(script, exchanges, unused);
    Run run;
    run.script_bytes = fs::file_size(script);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(directory.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout)) {
            ::_exit(127);
        }
        ::execl(LAAMA_BINARY, LAAMA_BINARY, "--headless", "--keys", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "soak_bench: the chat of %d exchanges failed\n", exchanges);
        std::exit(1);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_kib = usage.ru_maxrss;
    return run;
}

Run run_chat(const fs::path& directory, int exchanges, int unused = 0)
{
    std::array<Run, runs_per_chat> runs;
    for (auto& run : runs) {
        run = run_chat_once(directory, exchanges, unused);
    }
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    Run median = runs[runs_per_chat / 2];
    for (const auto& run : runs) {
        median.peak_kib = std::max(median.peak_kib, run.peak_kib);
    }
    return median;
}

}  // namespace

int main()
{
    const fs::path directory = fs::temp_directory_path() / ("laama_soak_bench_" + std::to_string(::getpid()));
    fs::create_directories(directory);
    const Run none = run_chat(directory, 0);
    const Run thousand = run_chat(directory, 1'000);
    const Run ten_thousand = run_chat(directory, 10'000);
    // The key script is read whole: a short chat with as long a script
    // tells what memory the script takes from what the chat does.
    const Run thousand_long_script = run_chat(directory, 1'000, 9'000);
    fs::remove_all(directory);

    std::printf("headless chat, wall time and peak memory (ru_maxrss) of the program\n");
    for (const auto& [exchanges, run] : {std::pair{0, none}, std::pair{1'000, thousand}, std::pair{10'000, ten_thousand}}) {
        std::printf("%6d exchanges: %7.3f s  %7ld KiB peak  (key script %ju bytes)\n", exchanges, run.seconds,
                    run.peak_kib, run.script_bytes);
    }
    std::printf("time of 10,000 / 1,000 exchanges, start-up taken off: %.2f  (linear: about 10)\n",
                (ten_thousand.seconds - none.seconds) / (thousand.seconds - none.seconds));
    std::printf("  1000 exchanges of a 10,000-exchange key script:  %7ld KiB peak\n", thousand_long_script.peak_kib);
    std::printf("peak memory of 10,000 / 1,000 exchanges:               %.3f  (flat: about 1)\n",
                double(ten_thousand.peak_kib) / double(thousand.peak_kib));
    std::printf("  with key scripts of the same length:                 %.3f\n",
                double(ten_thousand.peak_kib) / double(thousand_long_script.peak_kib));
    return 0;
}
