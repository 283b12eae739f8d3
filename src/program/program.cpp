#include "program/program.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include "console/console_state.h"
#include "headless/headless_front_end.h"
#include "sound/sound_output.h"
#include "terminal/terminal_front_end.h"
#include "window/window_front_end.h"
#include "program/options.h"

namespace laama {

namespace {

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

extern "C" void on_ending_signal(int signal_number) { request_exit(signal_number); }

extern "C" void on_crash_signal(int signal_number)
{
    if (const auto& front_end = console().front_end) {
        front_end->restore_from_signal();
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Installs the program's signal handlers and puts the previous ones back.
class SignalHandlers {
public:
    SignalHandlers()
    {
        std::size_t i = 0;
        for (const int signal_number : ending_signals) {
            install(signal_number, on_ending_signal, previous_[i++]);
        }
        for (const int signal_number : crash_signals) {
            install(signal_number, on_crash_signal, previous_[i++]);
        }
    }
    ~SignalHandlers()
    {
        std::size_t i = 0;
        for (const int signal_number : ending_signals) {
            sigaction(signal_number, &previous_[i++], nullptr);
        }
        for (const int signal_number : crash_signals) {
            sigaction(signal_number, &previous_[i++], nullptr);
        }
    }
    SignalHandlers(const SignalHandlers&) = delete;
    SignalHandlers& operator=(const SignalHandlers&) = delete;

private:
    static void install(int signal_number, void (*handler)(int), struct sigaction& previous)
    {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, &previous);
    }

    struct sigaction previous_[std::size(ending_signals) + std::size(crash_signals)] {};
};

bool display_available()
{
    const char* x_display = std::getenv("DISPLAY");
    const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
    return (x_display != nullptr && *x_display != '\0') ||
           (wayland_display != nullptr && *wayland_display != '\0');
}

std::unique_ptr<FrontEnd> choose_front_end(const Options& options)
{
    switch (options.front_end) {
    case FrontEndChoice::headless: {
        std::optional<std::filesystem::path> snapshot_dir;
        if (options.snapshots_dir) {
            snapshot_dir = *options.snapshots_dir;
            std::error_code error;
            std::filesystem::create_directories(*snapshot_dir, error);
            if (error || !std::filesystem::is_directory(*snapshot_dir)) {
                throw UsageError("cannot create the snapshot directory " + *options.snapshots_dir +
                                 (error ? ": " + error.message() : std::string()));
            }
        }
        return make_headless_front_end(std::move(snapshot_dir));
    }
    case FrontEndChoice::terminal:
        return make_terminal_front_end();
    case FrontEndChoice::window:
        if (!window_front_end_built()) {
            throw FrontEndUnavailable("--window: this build has no window support (SDL2 was missing when it was built); use --terminal");
        }
        return make_window_front_end();
    case FrontEndChoice::automatic:
        if (window_front_end_built() && display_available()) {
            try {
                return make_window_front_end();
            } catch (const FrontEndUnavailable&) {
                // No usable display after all: the terminal will do.
            }
        }
        return make_terminal_front_end();
    }
    return nullptr;
}

void run_exit_handlers()
{
    auto& handlers = console().exit_handlers;
    while (!handlers.empty()) {
        auto handler = std::move(handlers.back());
        handlers.pop_back();
        handler();
    }
}

}  // namespace

int run_program(int argc, char** argv, void (*show)())
{
    Options options;
    std::optional<KeyScript> script;
    std::unique_ptr<FrontEnd> front_end;
    std::vector<std::unique_ptr<SpeakerSink>> sinks;
    try {
        options = parse_options(argc, argv);
        if (options.help) {
            std::cout << usage_text;
            return 0;
        }
        if (options.version) {
            std::cout << version_text;
            return 0;
        }
        if (options.keys_path) {
            script = load_key_script(*options.keys_path);
        }
        if (options.wav_path) {
            sinks.push_back(make_wav_recorder(*options.wav_path));
        }
        front_end = choose_front_end(options);
    } catch (const std::exception& error) {
        std::cerr << "laama: " << error.what() << '\n';
        return 2;
    }
    const bool headless = options.front_end == FrontEndChoice::headless;
    if (!headless && !options.mute) {
        if (auto audio = make_live_audio()) {
            sinks.push_back(std::move(audio));
        }
    }

    SignalHandlers signal_handlers;
    attach_console(std::move(front_end), std::move(script), headless);
    for (auto& sink : sinks) {
        console().speaker.add_sink(std::move(sink));
    }
    int status = 0;
    try {
        show();
    } catch (const ProgramExit& exit) {
        status = exit.status;
    }
    auto& state = console();
    run_exit_handlers();
    const Micros end_time = state.front_end->now();
    state.speaker.finish(end_time);
    state.front_end->finish(current_screen(), status);
    detach_console();
    if (status == 3) {
        std::cerr << "laama: the key script was used up at " << end_time / 1000 << " ms of program clock\n";
    }
    return status;
}

}  // namespace laama
