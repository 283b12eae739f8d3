#include "program/program.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "console/console_state.h"
#include "console/front_end.h"
#include "console/program_clock.h"
#include "console/speaker.h"
#include "door/door_start.h"
#include "headless/headless_front_end.h"
#include "output/output_file.h"
#include "output/printable.h"
#include "modules/sdl_module.h"
#include "modules/video_module.h"
#include "sound/sound_output.h"
#include "terminal/terminal_front_end.h"
#include "program/options.h"
#include "recording/cast.h"
#include "recording/recorded_front_end.h"
#include "recording/recorder.h"
#include "recording/storyboard.h"
#include "run/key_script.h"
#include "run/key_script_player.h"
#include "run/run_show.h"
#include "subtitles/catalogue.h"
#include "subtitles/subtitle_watcher.h"

namespace laama {

namespace {

// Signals whose default action ends the process, apart from the crash
// signals: each ends the run through the exit path with 128 + N.
std::vector<int> ending_signals()
{
    std::vector<int> signals{SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,  SIGALRM,
                             SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR, SIGSTKFLT};
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        signals.push_back(signal_number);
    }
    return signals;
}

// Signals of a fault in the program itself: the display is put back with
// async-signal-safe calls and the signal ends the process as it would have.
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

extern "C" void on_ending_signal(int signal_number) { signal_exit_request().request(signal_number); }

extern "C" void on_crash_signal(int signal_number)
{
    if (FrontEnd* const front_end = console_run().front_end) {
        front_end->restore_from_signal();
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// The program's signal dispositions, the previous ones put back at the end.
// A write to a pipe whose reader went away fails like any other write
// instead of ending the process. The ending signals and resizes are held
// back in this thread until release_held_signals(), so that the threads
// devices start meanwhile inherit them held back and every one reaches
// this thread, where it wakes the wait that is in progress.
class SignalHandlers {
public:
    SignalHandlers()
    {
        sigset_t ending{};
        sigemptyset(&ending);
        for (const int signal_number : ending_signals()) {
            install(signal_number, on_ending_signal);
            sigaddset(&ending, signal_number);
        }
        for (const int signal_number : crash_signals) {
            install(signal_number, on_crash_signal);
        }
        install(SIGPIPE, SIG_IGN);
        // A resize too: the terminal's wait takes it, and only inside ppoll.
        sigaddset(&ending, SIGWINCH);
        pthread_sigmask(SIG_BLOCK, &ending, &mask_before_);
    }
    ~SignalHandlers()
    {
        release_held_signals();
        for (auto it = previous_.rbegin(); it != previous_.rend(); ++it) {
            sigaction(it->first, &it->second, nullptr);
        }
    }
    SignalHandlers(const SignalHandlers&) = delete;
    SignalHandlers& operator=(const SignalHandlers&) = delete;

    // A signal that came while held back is handled now.
    void release_held_signals() { pthread_sigmask(SIG_SETMASK, &mask_before_, nullptr); }

private:
    void install(int signal_number, void (*handler)(int))
    {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        struct sigaction previous {};
        sigaction(signal_number, &action, &previous);
        previous_.emplace_back(signal_number, previous);
    }

    std::vector<std::pair<int, struct sigaction>> previous_;
    sigset_t mask_before_{};
};

// Whether the environment names a display (DISPLAY, WAYLAND_DISPLAY), so
// that a window is worth trying.
bool display_named()
{
    const auto is_set = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value != nullptr && *value != '\0';
    };
    return is_set("DISPLAY") || is_set("WAYLAND_DISPLAY");
}

std::unique_ptr<FrontEnd> choose_front_end(const Options& options, const MonotonicClock& clock,
                                           ExitRequest& exit_request, const std::function<TerminalTap()>& terminal_tap)
{
    switch (options.front_end) {
    case FrontEndChoice::headless: {
        std::optional<std::filesystem::path> snapshot_dir;
        if (options.snapshots_dir) {
            snapshot_dir = *options.snapshots_dir;
        }
        return make_headless_front_end(std::move(snapshot_dir));
    }
    case FrontEndChoice::terminal:
        return make_terminal_front_end(clock, exit_request, terminal_tap());
    case FrontEndChoice::window:
        if (!window_front_end_built()) {
            throw FrontEndUnavailable("--window: this build has no window support (SDL2 was missing when it was built); use --terminal");
        }
        return make_window_front_end(clock, exit_request);
    case FrontEndChoice::automatic:
        if (window_front_end_built() && display_named()) {
            try {
                return make_window_front_end(clock, exit_request);
            } catch (const FrontEndUnavailable&) {
                // No usable display after all: the terminal will do.
            }
        }
        return make_terminal_front_end(clock, exit_request, terminal_tap());
    case FrontEndChoice::door:
    case FrontEndChoice::telnet:
        break;  // started by start_door, which also gives the caller's capture its home
    }
    return nullptr;
}

DoorRequest door_request(const Options& options)
{
    DoorRequest request;
    if (options.drop_file) {
        request.drop_file = *options.drop_file;
    }
    if (options.capture_dir) {
        request.capture_dir = *options.capture_dir;
    }
    if (options.idle_limit_minutes) {
        request.idle_limit_us = *options.idle_limit_minutes * 60 * Micros{1'000'000};
    }
    request.offer_download = options.offer_download;
    return request;
}

// Refuses, before anything runs, output paths that cannot work.
void check_output_paths(const Options& options)
{
    if (options.video_path) {
        if (const auto problem = video_path_problem(*options.video_path); !problem.empty()) {
            throw UsageError(problem);
        }
    }
    if (options.storyboard_path) {
        if (const auto problem = storyboard_path_problem(*options.storyboard_path); !problem.empty()) {
            throw UsageError(problem);
        }
    }
    const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
        {"--wav", &options.wav_path},
        {"--cast", &options.cast_path},
        {"--storyboard", &options.storyboard_path},
        {"--video", &options.video_path},
        {"--subtitles-file", &options.subtitles_file},
        {"--snapshots", &options.snapshots_dir}};
    for (auto output = std::begin(outputs); output != std::end(outputs); ++output) {
        const auto& [option, path] = *output;
        if (!*path) {
            continue;
        }
        if (options.keys_path && same_file(**path, *options.keys_path)) {
            throw UsageError(std::string(option) + " " + printable_path(**path) + " names the key script");
        }
        for (auto other = std::begin(outputs); other != output; ++other) {
            if (*other->second && same_file(**path, **other->second)) {
                throw UsageError(std::string(option) + " " + printable_path(**path) + " names the file of " + other->first);
            }
        }
        if (path == &options.snapshots_dir) {
            prepare_output_directory(**path);
        } else {
            prepare_output_file(**path);
        }
    }
    if (options.capture_dir) {
        prepare_output_directory(*options.capture_dir);
    }
}

}  // namespace

int run_program(int argc, char** argv, void (*show)())
{
    Options options;
    try {
        options = parse_options(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "laama: " << error.what() << '\n';
        return 2;
    }
    if (options.help) {
        std::cout << usage_text;
        return 0;
    }
    if (options.version) {
        std::cout << version_text;
        return 0;
    }

    // Before any file, device or terminal mode is touched: from here on a
    // signal ends the run through the exit path.
    SignalHandlers signal_handlers;
    const MonotonicClock program_clock;
    const bool headless = options.front_end == FrontEndChoice::headless;
    // A door's sound would play at the BBS, not for the caller.
    const bool for_a_caller = options.front_end == FrontEndChoice::door || options.front_end == FrontEndChoice::telnet;
    std::vector<DosFileHome> dos_file_homes;
    std::optional<KeyScriptPlayer> script;
    std::vector<std::unique_ptr<SpeakerSink>> sinks;
    std::unique_ptr<FrontEnd> front_end;
    RecordedFrontEnd* recorded_front_end = nullptr;
    std::optional<SubtitleWatcher> subtitles;
    try {
        if (options.keys_path) {
            script.emplace(load_key_script(*options.keys_path));
        }
        check_output_paths(options);
        if (options.subtitles) {
            std::optional<std::filesystem::path> file;
            if (options.subtitles_file) {
                file = *options.subtitles_file;
            }
            subtitles.emplace(*find_catalogue(*options.subtitles), std::move(file));
        }
        if (options.wav_path) {
            sinks.push_back(make_wav_recorder(*options.wav_path));
        }
        if (!headless && !for_a_caller && !options.mute) {
            if (auto audio = make_live_audio(program_clock)) {
                sinks.push_back(std::move(audio));
            }
        }
        std::vector<std::unique_ptr<Recorder>> recorders;
        if (options.storyboard_path) {
            recorders.push_back(make_storyboard_recorder(*options.storyboard_path, storyboard_shape(options)));
        }
        if (options.video_path) {
            auto video = make_video_recording(*options.video_path);
            recorders.push_back(std::move(video.pictures));
            sinks.push_back(std::move(video.sound));
        }
        // Last, so that the terminal is raw only once nothing else can fail.
        std::unique_ptr<CastRecorder> terminal_cast;
        if (for_a_caller) {
            DoorStart door = start_door(door_request(options), program_clock, signal_exit_request());
            if (!door.front_end) {
                return door.status;
            }
            front_end = std::move(door.front_end);
            dos_file_homes = std::move(door.dos_file_homes);
        } else {
            front_end = choose_front_end(options, program_clock, signal_exit_request(), [&]() -> TerminalTap {
                if (!options.cast_path) {
                    return {};
                }
                const char* term = std::getenv("TERM");
                terminal_cast = make_terminal_cast(*options.cast_path, term != nullptr ? term : "");
                return [cast = terminal_cast.get()](Micros at, std::string_view bytes) { cast->sent(at, bytes); };
            });
        }
        if (options.cast_path) {
            const std::int64_t start_time = cast_start_time(front_end->has_virtual_clock());
            recorders.push_back(terminal_cast ? std::move(terminal_cast) : make_painted_cast(*options.cast_path, start_time, options.subtitles.has_value()));
        }
        if (!recorders.empty()) {
            auto recorded =
                std::make_unique<RecordedFrontEnd>(std::move(front_end), std::move(recorders), signal_exit_request());
            recorded_front_end = recorded.get();
            front_end = std::move(recorded);
        }
    } catch (const std::exception& error) {
        std::cerr << "laama: " << error.what() << '\n';
        return 2;
    }
    signal_handlers.release_held_signals();

    ShowSetup setup{.front_end = *front_end,
                    .exit_request = signal_exit_request(),
                    .key_source = script ? &*script : nullptr,
                    .end_when_keys_used_up = headless,
                    .dos_file_homes = std::move(dos_file_homes),
                    .watcher = subtitles ? &*subtitles : nullptr};
    for (const auto& sink : sinks) {
        setup.speaker_sinks.push_back(sink.get());
    }
    ShowEnd end = run_show(setup, show);
    auto& output_failures = end.output_failures;
    if (recorded_front_end != nullptr) {
        const auto& failures = recorded_front_end->failures();
        output_failures.insert(output_failures.end(), failures.begin(), failures.end());
    }
    int status = end.status;
    if (status == 3) {
        std::cerr << "laama: the key script was used up at " << end.end_time / 1000 << " ms of program clock\n";
    }
    for (const std::string& failure : output_failures) {
        std::cerr << "laama: " << failure << '\n';
    }
    // A signal's status stands; otherwise an output not written whole is 1.
    if (!output_failures.empty() && status < 128) {
        status = 1;
    }
    return status;
}

}  // namespace laama
