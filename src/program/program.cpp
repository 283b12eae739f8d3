/*
 * Carries a run from the command line to its exit status. run_program parses, answers help and
 * version, puts the signal handlers in place and hands over to start_and_run, which brings up the
 * key script, the outputs and the front end, runs the show and turns its end into a status. Errors
 * thrown while parsing or starting become one line on standard error and status 2; outputs that
 * fail later are collected as text and reported after the show. Whatever start_and_run made is
 * destroyed before the signal handlers are put back.
 */
#include "program/program.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "chat/capture.h"
#include "console/console_state.h"
#include "console/front_end.h"
#include "console/program_clock.h"
#include "console/speaker.h"
#include "door/door_start.h"
#include "headless/headless_front_end.h"
#include "headless/snapshot.h"
#include "output/output_file.h"
#include "output/printable.h"
#include "modules/sdl_module.h"
#include "modules/video_module.h"
#include "sound/sound_output.h"
#include "terminal/terminal_front_end.h"
#include "program/options.h"
#include "program/signals.h"
#include "recording/cast.h"
#include "recording/recorded_front_end.h"
#include "recording/recorder.h"
#include "recording/storyboard.h"
#include "run/key_script.h"
#include "run/key_script_player.h"
#include "run/run_show.h"

namespace laama {

namespace {

// Whether the environment names a display (DISPLAY, WAYLAND_DISPLAY), so
// that a window is worth trying.
bool display_named()
{
    const auto is_set = [](const char* variable) {
        const char* value = std::getenv(variable);
        // A variable that is set but empty counts as not set.
        return value != nullptr && *value != '\0';
    };
    return is_set("DISPLAY") || is_set("WAYLAND_DISPLAY");
}

// terminal_tap is called just where a terminal front end is made, because calling it may create
// the cast file. Door and telnet yield null, so the caller must start those itself.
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
        // A window asked for by name is an error when it cannot be had; the automatic choice below
        // falls back to the terminal instead.
        if (!window_front_end_built()) {
            throw FrontEndUnavailable("--window: this build has no window support (SDL2 was missing when it was built); use --terminal");
        }
        return make_window_front_end(clock, exit_request);
    case FrontEndChoice::automatic:
        if (window_front_end_built() && display_named()) {
            // Only FrontEndUnavailable leads to the terminal. Any other exception passes through
            // and ends the start-up.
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

// Options that were not given leave their fields as DoorRequest sets them, so the defaults for a
// caller are kept there and not here.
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
        // Minutes to microseconds: 5 becomes 300,000,000. The int part of the product stays small,
        // at most 10080 * 60 = 604,800, before Micros takes over.
        request.idle_limit_us = *options.idle_limit_minutes * 60 * Micros{1'000'000};
    }
    request.offer_download = options.offer_download;
    return request;
}

using NamedOutput = std::pair<const char*, const std::optional<std::string>*>;

// The snapshots replace files of their names in their folder, and the run
// removes an earlier run's: no other file of the run may have one.
void refuse_snapshot_names(const Options& options, std::span<const NamedOutput> outputs)
{
    // The caller must have made sure that --snapshots was given, as the optional is read without a
    // test.
    const std::filesystem::path folder = *options.snapshots_dir;
    const auto refuse_if_snapshot_name = [&](const char* option, const std::filesystem::path& path) {
        const std::filesystem::path name = path.filename();
        // Both tests are needed: a snapshot's name in some other folder does no harm, and
        // same_file also sees through a different spelling of the folder.
        if (is_snapshot_file_name(name.string()) && same_file(path, folder / name)) {
            throw UsageError(std::string(option) + " " + printable_path(path) + " has the name of a snapshot in --snapshots " +
                             printable_path(folder));
        }
    };
    // The key script is read, not written, but a snapshot of that name would replace it just the
    // same.
    if (options.keys_path) {
        refuse_if_snapshot_name("--keys", *options.keys_path);
    }
    for (const auto& [option, path] : outputs) {
        // Comparing addresses picks out the --snapshots entry, which names the folder itself. This
        // works because the table points into the same Options object.
        if (*path && path != &options.snapshots_dir) {
            refuse_if_snapshot_name(option, **path);
        }
    }
}

// Refuses, before anything runs, output paths that cannot work.
void check_output_paths(const Options& options)
{
    // These two checks come before the loop below, which may already make missing directories.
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
    const NamedOutput outputs[] = {
        {"--wav", &options.wav_path},
        {"--cast", &options.cast_path},
        {"--storyboard", &options.storyboard_path},
        {"--video", &options.video_path},
        {"--snapshots", &options.snapshots_dir}};
    if (options.snapshots_dir) {
        refuse_snapshot_names(options, outputs);
    }
    for (auto output = std::begin(outputs); output != std::end(outputs); ++output) {
        const auto& [option, path] = *output;
        if (!*path) {
            continue;
        }
        if (options.keys_path && same_file(**path, *options.keys_path)) {
            throw UsageError(std::string(option) + " " + printable_path(**path) + " names the key script");
        }
        // Looks back at earlier entries, so each pair is compared once and the later one in the
        // table is blamed. With --wav a --cast a the message says that --cast names the file of
        // --wav.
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

// The start-up and the run, with the signal handlers in place; everything
// they made is gone when it returns.
int start_and_run(const Options& options, const SignalHandlers& signal_handlers, void (*show)())
{
    const MonotonicClock program_clock;
    const bool headless = options.front_end == FrontEndChoice::headless;
    // A door's sound would play at the BBS, not for the caller.
    const bool for_a_caller = options.front_end == FrontEndChoice::door || options.front_end == FrontEndChoice::telnet;
    // Declared outside the try block because the show uses them after it. They are destroyed in
    // reverse order, so the front end goes before the sinks, the script and the clock it was
    // given.
    std::vector<DosFileHome> dos_file_homes;
    std::optional<KeyScriptPlayer> script;
    std::vector<std::unique_ptr<SpeakerSink>> sinks;
    std::unique_ptr<FrontEnd> front_end;
    RecordedFrontEnd* recorded_front_end = nullptr;
    try {
        if (options.keys_path) {
            script.emplace(load_key_script(*options.keys_path,
                                           [&](int fd) { signal_handlers.wait_readable(fd); }));
        }
        // Must come before the first recorder is made: it refuses an output that names the key
        // script or another output, before either could be overwritten.
        check_output_paths(options);
        if (options.wav_path) {
            sinks.push_back(make_wav_recorder(*options.wav_path));
        }
        if (!headless && !for_a_caller && !options.mute) {
            // A null result means no live sound, and the run goes on without it.
            if (auto audio = make_live_audio(program_clock)) {
                sinks.push_back(std::move(audio));
            }
        }
        std::vector<std::unique_ptr<Recorder>> recorders;
        if (options.storyboard_path) {
            recorders.push_back(make_storyboard_recorder(*options.storyboard_path, storyboard_shape(options)));
        }
        if (options.video_path) {
            // One recording is fed from two sides: its pictures through the recorders, its sound
            // as one more speaker sink.
            auto video = make_video_recording(*options.video_path);
            recorders.push_back(std::move(video.pictures));
            sinks.push_back(std::move(video.sound));
        }
        // Last, so that the terminal is raw only once nothing else can fail.
        std::unique_ptr<CastRecorder> terminal_cast;
        if (for_a_caller) {
            DoorStart door = start_door(door_request(options), program_clock, signal_exit_request());
            // Without a front end there is no show to run, and the door's own status becomes the
            // exit status.
            if (!door.front_end) {
                return door.status;
            }
            front_end = std::move(door.front_end);
            door.capture_home.dos_name = capture_file_name;
            dos_file_homes.push_back(std::move(door.capture_home));
        } else {
            // Runs during choose_front_end, and only if that settles on a terminal. The tap keeps
            // a plain pointer to the cast, which stays valid when ownership moves into the
            // recorders below, since moving a unique_ptr does not move the object.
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
            // terminal_cast is null when the show is not in a terminal of its own, or is for a
            // caller; the cast is then painted from the screen.
            recorders.push_back(terminal_cast ? std::move(terminal_cast) : make_painted_cast(*options.cast_path, start_time));
        }
        if (!recorders.empty()) {
            auto recorded =
                std::make_unique<RecordedFrontEnd>(std::move(front_end), std::move(recorders), signal_exit_request());
            // The wrapper takes over the real front end and the recorders. The plain pointer is
            // kept to ask for failures after the show; front_end still owns the object.
            recorded_front_end = recorded.get();
            front_end = std::move(recorded);
        }
    } catch (const StartUpInterrupted& interrupted) {
        // The shell's convention for a run ended by a signal: SIGINT, number 2, gives 130. No
        // message is printed.
        return 128 + interrupted.signal_number();
    } catch (const std::exception& error) {
        std::cerr << "laama: " << error.what() << '\n';
        return 2;
    }
    signal_handlers.release_held_signals();

    // The setup borrows the front end, script and sinks, so their owners above must live until
    // run_show returns. Ending with the last key is for headless runs; elsewhere the keyboard can
    // carry on.
    ShowSetup setup{.front_end = *front_end,
                    .exit_request = signal_exit_request(),
                    .key_source = script ? &*script : nullptr,
                    .end_when_keys_used_up = headless,
                    .dos_file_homes = std::move(dos_file_homes)};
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
    // Status 3 says that the script ran out before the show ended. The time is in microseconds, so
    // 2,500,000 is printed as 2500 ms.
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
    // Help wins when both were asked for.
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
    // Kept apart from the next statement so that everything the run made is gone before the
    // handlers are put back.
    const int status = start_and_run(options, signal_handlers, show);
    return signal_handlers.put_back(status);
}

}  // namespace laama
