// The telnet service under load: 100 callers (or the number given) at
// once through systemd-socket-activate, as laama-telnet.socket runs them,
// each a short chat (both titles, no to the story, one typed line, Esc).
// Checks that every run ended well and left a complete capture of its own
// caller's line and nobody else's, which that caller's end screen names;
// prints for each caller the time from connecting to the first title
// drawn whole, the largest Private_Dirty sampled while it ran
// (/proc/PID/smaps_rollup) and its CPU time, then their median and
// largest.
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ansi/terminal_output.h"
#include "support/ansi_bbs_screen.h"
#include "support/telnet_client.h"
#include "support/telnet_service.h"
#include "support/run_laama.h"
#include "text/cp437.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using laama::testing::AnsiBbsScreen;
using laama::testing::TelnetClient;
using Clock = std::chrono::steady_clock;

constexpr int default_callers = 100;
// A peak between two samples goes unseen, and what a process uses after its last sample is missing
// from its figures.
constexpr auto sample_every = 100ms;

using Rows = std::vector<std::string>;

// The console's screens before key codes 1 (first title), 2 (second
// title), 3 (first question), 5 (Down taken) and 6 (second question), and
// the chat's frame before code 7, from a headless run of the same keys.
std::map<int, Rows> console_screens()
{
    // The keys take the codes in order: "a" is 1, "b" is 2, Down is 3 and 4, the two Enters are 5
    // and 6, and "m" is 7. That is why 4 is not in the list below.
    laama::testing::LaamaRun run("telnet_bench_reference");
    const auto result = run.run(R"("a" "b" Down Enter Enter "m")");
    std::map<int, Rows> screens;
    for (const int code : {1, 2, 3, 5, 6, 7}) {
        char name[8];
        std::snprintf(name, sizeof name, "%04d", code);
        auto rows = result.snapshot(name);
        // Makes sure that rows 1 to 25 can be indexed in shows(), even if the snapshot had fewer
        // lines.
        rows.resize(25);
        // A code page 437 caller gets the look-alikes of the control range's glyphs.
        for (auto& row : rows) {
            std::string shown = laama::utf8_to_cp437(row).value_or(row);
            // The byte goes through std::uint8_t because char may be signed, and the bytes above
            // 127 would then arrive as negative numbers.
            for (char& c : shown) {
                c = static_cast<char>(laama::ansi_bbs_byte(static_cast<std::uint8_t>(c)));
            }
            row = laama::cp437_to_utf8(shown);
        }
        screens[code] = rows;
    }
    return screens;
}

// One caller's record. `word` is set before the threads start, and the rest is filled in by that
// caller's own thread; main reads it after the join, so no lock is needed. An empty `failure`
// means that the call went through.
struct Caller {
    std::string word;  // typed into the chat: only this caller's capture may hold it
    int local_port = 0;
    double first_picture_ms = -1;
    std::string end_screen_name;  // the capture the end screen named
    std::string failure;
};

// Waits until the wanted rows match the console's. `which` holds row numbers from 1, and an empty
// list means all 25. The screen builds up from what each call feeds it, so one caller must use the
// same AnsiBbsScreen throughout.
bool shows(TelnetClient& client, AnsiBbsScreen& screen, const Rows& rows, const std::vector<int>& which = {})
{
    return client.wait_for(
        [&] {
            screen.feed(client.take_new_data());
            for (int row = 1; row <= 25; ++row) {
                if ((which.empty() || std::find(which.begin(), which.end(), row) != which.end()) &&
                    screen.row_text(row) != rows[static_cast<std::size_t>(row - 1)]) {
                    return false;
                }
            }
            return true;
        },
        120s);
}

// Runs on a thread of its own for each caller. A step that fails leaves its reason in `failure`
// and returns, so the other calls go on and main reports it in the table.
void call(int port, const std::map<int, Rows>& console, Caller& caller)
{
    TelnetClient client(port, {.type = "ANSI"});
    if (!client.connected()) {
        caller.failure = "could not connect";
        return;
    }
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(client.file_descriptor(), reinterpret_cast<sockaddr*>(&local), &length);
    // The port comes in network byte order. It is the link between this caller and the "Connection
    // from" line in the service's log, by which pid_by_port() finds the process.
    caller.local_port = ntohs(local.sin_port);
    AnsiBbsScreen screen;
    if (!shows(client, screen, console.at(1))) {
        caller.failure = "the first title was never drawn whole";
        return;
    }
    caller.first_picture_ms = std::chrono::duration<double, std::milli>(Clock::now() - client.connected_at()).count();
    // Each key is sent after the screen it answers has been drawn. The first entry waits for the
    // title that is already there and so passes at once. Down before the first Enter moves the
    // choice to no; the second Enter takes the answer offered for the chat.
    for (const auto& [code, key] : std::vector<std::pair<int, std::string>>{
             {1, "a"}, {2, "b"}, {3, laama::testing::telnet_down}, {5, laama::testing::telnet_enter},
             {6, laama::testing::telnet_enter}}) {
        if (!shows(client, screen, console.at(code))) {
            caller.failure = "the screen before key code " + std::to_string(code) + " was never drawn";
            return;
        }
        client.send(key);
    }
    // Five rows are enough to know the frame, and text in the other rows cannot make the
    // comparison fail.
    if (!shows(client, screen, console.at(7), {1, 2, 13, 24, 25})) {
        caller.failure = "the chat's frame was never drawn";
        return;
    }
    // One string for each key, since Enter's string comes from the telnet helper and need not be a
    // single byte.
    std::vector<std::string> keys;
    for (const char c : caller.word) {
        keys.emplace_back(1, c);
    }
    keys.push_back(laama::testing::telnet_enter);
    client.type(keys, 150ms);
    client.send(laama::testing::telnet_esc);
    // Enter is sent again each round to answer whatever the show still asks after Esc. The bound
    // of 300 rounds, a second of pumping each, keeps a show that hangs from holding up the bench
    // for ever.
    for (int second = 0; second < 300 && !client.hung_up(); ++second) {
        client.pump(1s);
        client.send(laama::testing::telnet_enter);
    }
    if (!client.hung_up()) {
        caller.failure = "the show never ended";
        return;
    }
    // Nothing has been fed to the screen since the chat's frame, so all that came later, the end
    // screen included, has to be drawn before row 3 is read.
    screen.feed(client.take_new_data());
    const std::string before = "Lue vittu tiedosto saatana ", after = " ja kuole nauruun!!!";
    const std::string end_line = screen.row_text(3);
    // The name is what stands between the two texts. `before` is 27 bytes long, so with a name of
    // 9 bytes `after` is found at 36 and the name is substr(27, 9).
    if (const auto end = end_line.find(after); end_line.starts_with(before) && end != std::string::npos) {
        caller.end_screen_name = end_line.substr(before.size(), end - before.size());
    } else {
        caller.failure = "the end screen named no capture: " + end_line;
    }
}

struct ProcessFigures {
    long private_dirty_kib = 0;  // the largest sample
    double cpu_ms = 0;           // at the last sample
};

// A file that cannot be opened gives an empty string, which is how cpu_times() and
// private_dirty_kib() notice that a process is gone.
std::string read_text(const fs::path& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// User and system time of a process, and of its children it has waited for.
struct CpuTimes {
    double own_ms = 0, children_ms = 0;
};
std::optional<CpuTimes> cpu_times(int pid)
{
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    // The second field is the program's name in parentheses, which may itself hold spaces or
    // parentheses. Splitting starts after the last ")" so that such a name cannot shift the
    // fields.
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(name_end + 2));
    std::vector<std::string> field;
    for (std::string word; fields >> word;) {
        field.push_back(word);
    }
    if (field.size() < 15) {
        return std::nullopt;
    }
    // Fields 14 to 17 of the line: utime, stime, cutime, cstime (field 3 is first here).
    const double tick_ms = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    // Field n of the line is at index n - 3, so utime, field 14, is field[11]. With 100 ticks a
    // second a tick is 10 ms, and 7 ticks of utime and 3 of stime make 100 ms.
    return CpuTimes{(std::stod(field[11]) + std::stod(field[12])) * tick_ms,
                    (std::stod(field[13]) + std::stod(field[14])) * tick_ms};
}

std::optional<long> private_dirty_kib(int pid)
{
    std::istringstream lines(read_text("/proc/" + std::to_string(pid) + "/smaps_rollup"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Private_Dirty:", 0) == 0) {
            // The label with its colon is 14 characters long. stol skips the blanks before the
            // number and stops at the unit after it.
            return std::stol(line.substr(14));
        }
    }
    return std::nullopt;
}

// Which laama the service started for which caller, by the caller's port.
std::map<int, int> pid_by_port(const std::string& log)
{
    std::map<int, int> pids;
    std::istringstream lines(log);
    // Carries the port from a "Connection from" line to the "Spawned" line that follows it. The
    // pairing depends on the log having the two in that order for each caller, with no other
    // connection between them.
    int port = 0;
    for (std::string line; std::getline(lines, line);) {
        int a, b, c, d, from_port, pid;
        if (std::sscanf(line.c_str(), "Connection from %d.%d.%d.%d:%d", &a, &b, &c, &d, &from_port) == 5) {
            port = from_port;
        } else if (const auto at = line.find(" as PID "); line.rfind("Spawned ", 0) == 0 && at != std::string::npos &&
                                                           std::sscanf(line.c_str() + at, " as PID %d", &pid) == 1) {
            pids[port] = pid;
        }
    }
    return pids;
}

// Takes its values by copy, so the caller's order survives the sort. With an even count it gives
// the upper of the two middle values: the third of four.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for an argument that is not a number, so the range check below turns that away
    // too.
    const int callers = argc > 1 ? std::atoi(argv[1]) : default_callers;
    if (callers < 1 || callers > 1000) {
        std::fprintf(stderr, "usage: telnet_bench [CALLERS]  (1 to 1000, default %d)\n", default_callers);
        return 2;
    }
    if (const auto why = laama::testing::telnet_service_unavailable(LAAMA_BINARY)) {
        std::fprintf(stderr, "telnet_bench: the telnet service cannot run here: %s\n", why->c_str());
        return 1;
    }
    // Made before the service starts, so the reference run takes no time from the callers. The
    // threads then share the map for reading only.
    const auto console = console_screens();
    laama::testing::TelnetService service(LAAMA_BINARY, "bench");
    if (!service.listening()) {
        std::fprintf(stderr, "telnet_bench: systemd-socket-activate did not listen:\n%s", service.log().c_str());
        return 1;
    }

    // Has its full size from the start and must keep it: the threads hold references to its
    // elements.
    std::vector<Caller> results(static_cast<std::size_t>(callers));
    for (int i = 0; i < callers; ++i) {
        char word[16];
        // The zeros keep caller 1's word out of caller 10's capture, where an unpadded "soittaja1"
        // would be found as part of "soittaja10".
        std::snprintf(word, sizeof word, "soittaja%03d", i + 1);
        results[static_cast<std::size_t>(i)].word = word;
    }
    // Belongs to the sampler thread until it is joined; main may read it after that without a
    // lock.
    std::map<int, ProcessFigures> figures;
    std::atomic<bool> calling{true};
    std::thread sampler([&] {
        while (calling) {
            // The whole log is read again each round to pick up processes started since the last
            // one. A process that has gone gives no values, so its last figures stand.
            for (const auto& [port, pid] : pid_by_port(service.log())) {
                ProcessFigures& process = figures[pid];
                if (const auto dirty = private_dirty_kib(pid)) {
                    process.private_dirty_kib = std::max(process.private_dirty_kib, *dirty);
                }
                if (const auto times = cpu_times(pid)) {
                    // CPU time grows as the process runs, so the newest sample simply replaces the
                    // one before.
                    process.cpu_ms = times->own_ms;
                }
            }
            std::this_thread::sleep_for(sample_every);
        }
    });
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (auto& caller : results) {
        // std::thread copies its arguments, so without std::ref the call would not write to the
        // record in `results`.
        threads.emplace_back(call, service.port(), std::cref(console), std::ref(caller));
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const double wall_s = std::chrono::duration<double>(Clock::now() - start).count();
    // Cleared once all calls are over. The sampler may still finish its round and its sleep, so
    // the join has to come before `figures` is read; the wall time was taken earlier and leaves
    // this out.
    calling = false;
    sampler.join();

    int failures = 0;
    // A caller sees the connection close, which need not mean that its process has been reaped, so
    // the exits get up to 30 s more.
    if (!service.wait_for_exits(callers, 30s)) {
        std::printf("only %zu of %d runs ended\n", service.exit_statuses().size(), callers);
        ++failures;
    }
    const auto statuses = service.exit_statuses();
    const auto not_zero = std::count_if(statuses.begin(), statuses.end(), [](int status) { return status != 0; });
    if (not_zero > 0) {
        std::printf("%td runs ended with a status other than 0\n", not_zero);
        ++failures;
    }
    // Has to be read between the exits and the stop: children are counted once they have been
    // waited for, and the entry in /proc goes away with the service.
    const auto service_cpu = cpu_times(service.pid());
    service.stop();

    // Every capture complete (its footer written) and holding its own caller's line alone.
    std::vector<std::string> captures;
    std::map<std::string, std::string> capture_named;
    for (const auto& entry : fs::directory_iterator(service.capture_dir())) {
        captures.push_back(laama::testing::read_file(entry.path()));
        capture_named[entry.path().filename().string()] = captures.back();
    }
    // Each end screen names the capture holding that caller's own line.
    for (const auto& caller : results) {
        const auto named = capture_named.find(caller.end_screen_name);
        // A caller whose call failed is passed over here, because its failure is counted once in
        // the table below.
        if (caller.failure.empty() && (named == capture_named.end() || named->second.find(caller.word) == std::string::npos)) {
            std::printf("%s's end screen names %s, not their capture\n", caller.word.c_str(),
                        caller.end_screen_name.c_str());
            ++failures;
        }
    }
    if (captures.size() != static_cast<std::size_t>(callers)) {
        std::printf("%zu captures for %d callers\n", captures.size(), callers);
        ++failures;
    }
    for (const auto& caller : results) {
        const auto holding = std::count_if(captures.begin(), captures.end(), [&](const std::string& capture) {
            return capture.find(caller.word) != std::string::npos;
        });
        if (holding != 1) {
            std::printf("%s is in %td captures\n", caller.word.c_str(), holding);
            ++failures;
        }
    }
    for (const auto& capture : captures) {
        if (capture.find("Automatic Disconnect Completed!") == std::string::npos) {
            std::printf("a capture has no footer\n");
            ++failures;
        }
        // The other direction of the check above. If one of two captures held both callers' lines
        // and the other none, there would still be two captures and each word in one of them; the
        // counts of 2 and 0 here show the mix-up.
        const auto words = std::count_if(results.begin(), results.end(), [&](const Caller& caller) {
            return capture.find(caller.word) != std::string::npos;
        });
        if (words != 1) {
            std::printf("a capture holds %td callers' lines\n", words);
            ++failures;
        }
    }

    const auto pids = pid_by_port(service.log());
    std::printf("telnet service, %d caller%s at once, each a short chat (laama --telnet behind "
                "systemd-socket-activate)\n",
                callers, callers == 1 ? "" : "s");
    std::printf("caller     pid  first picture  Private_Dirty      CPU\n");
    std::vector<double> first_pictures, dirty, cpu;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const Caller& caller = results[i];
        const auto pid = pids.find(caller.local_port);
        // Joins port, process and figures. A caller whose port is not in the log is shown with pid
        // 0 and zeros.
        const ProcessFigures process = pid == pids.end() ? ProcessFigures{} : figures[pid->second];
        std::printf("%6zu %7d  %10.1f ms  %9ld KiB  %5.0f ms  %s\n", i + 1, pid == pids.end() ? 0 : pid->second,
                    caller.first_picture_ms, process.private_dirty_kib, process.cpu_ms, caller.failure.c_str());
        if (!caller.failure.empty()) {
            ++failures;
        }
        // The -1 of a caller who never saw the title is left out, as it would pull the median
        // down. Memory and CPU below take every caller in, with zeros where nothing was sampled.
        if (caller.first_picture_ms >= 0) {
            first_pictures.push_back(caller.first_picture_ms);
        }
        dirty.push_back(static_cast<double>(process.private_dirty_kib));
        cpu.push_back(process.cpu_ms);
    }
    const auto largest = [](const std::vector<double>& values) {
        return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    };
    std::printf("connect to first picture:    median %7.1f ms, max %7.1f ms\n", median(first_pictures),
                largest(first_pictures));
    std::printf("Private_Dirty per caller:    median %7.0f KiB, max %7.0f KiB (largest of samples every %lld ms)\n",
                median(dirty), largest(dirty), static_cast<long long>(sample_every.count()));
    std::printf("CPU per caller:              median %7.0f ms, max %7.0f ms (at the last sample)\n", median(cpu),
                largest(cpu));
    // Taken from the reaped children, this covers each run to its end, so it can be more than the
    // sum of the sampled CPU column.
    if (service_cpu) {
        std::printf("CPU of all %d runs:          %7.2f s (as systemd-socket-activate reaped them), %.1f ms a caller\n",
                    callers, service_cpu->children_ms / 1000, service_cpu->children_ms / callers);
    }
    std::printf("wall time of the calls:      %7.1f s\n", wall_s);
    // `failures` counts every kind of trouble, so a bad exit status or a failed call also leads to
    // "see above" and to exit status 1.
    std::printf("captures: %s\n", failures == 0 ? "every one complete and of its own caller alone" : "see above");
    return failures == 0 ? 0 : 1;
}
