#include "program/options.h"

#include <string_view>

namespace laama {

const char* const usage_text =
    "Usage: laama [--terminal | --window | --headless] [--keys FILE] [--snapshots DIR]\n"
    "             [--wav FILE] [--mute]\n"
    "\n"
    "  --terminal       show the screen in this terminal\n"
    "  --window         show the screen in a window that looks like a VGA screen\n"
    "  --headless       run without a screen on a virtual clock (needs --keys)\n"
    "  --keys FILE      play the keys of a key script (in a terminal or window the\n"
    "                   script types for you while the keyboard still works)\n"
    "  --snapshots DIR  headless: write the screen to DIR at every key taken\n"
    "  --wav FILE       record the speaker to a 16-bit mono 48000 Hz WAV file\n"
    "  --mute           no live sound\n"
    "  --help, --version\n"
    "\n"
    "Without a front-end option the window is used when a display is available,\n"
    "otherwise the terminal. Ctrl-C ends the show.\n";

Options parse_options(int argc, const char* const* argv)
{
    Options options;
    bool front_end_given = false;
    auto choose = [&](FrontEndChoice choice, std::string_view name) {
        if (front_end_given && options.front_end != choice) {
            throw UsageError("choose one front end: " + std::string(name) + " conflicts with an earlier choice");
        }
        options.front_end = choice;
        front_end_given = true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        auto value = [&](std::optional<std::string>& target) {
            if (i + 1 >= argc) {
                throw UsageError(std::string(argument) + " needs a value");
            }
            target = argv[++i];
        };
        if (argument == "--terminal") {
            choose(FrontEndChoice::terminal, argument);
        } else if (argument == "--window") {
            choose(FrontEndChoice::window, argument);
        } else if (argument == "--headless") {
            choose(FrontEndChoice::headless, argument);
        } else if (argument == "--keys") {
            value(options.keys_path);
        } else if (argument == "--snapshots") {
            value(options.snapshots_dir);
        } else if (argument == "--wav") {
            value(options.wav_path);
        } else if (argument == "--mute") {
            options.mute = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else {
            throw UsageError("unknown option '" + std::string(argument) + "' (see laama --help)");
        }
    }
    if (options.help || options.version) {
        return options;
    }
    if (options.front_end == FrontEndChoice::headless && !options.keys_path) {
        throw UsageError("--headless needs --keys FILE");
    }
    if (options.snapshots_dir && options.front_end != FrontEndChoice::headless) {
        throw UsageError("--snapshots works only with --headless");
    }
    return options;
}

}  // namespace laama
