/*
 * Turns the argument list into an Options value or a one-line UsageError. getopt_long splits the
 * words, guided by a table in which the error messages also look up option names. parse_options
 * first reads the whole line, checking each value by itself, and then checks combinations, so
 * those checks do not depend on the order of the options. Parsing goes through getopt's global
 * variables, so two threads must not parse at once. storyboard_shape fills in the sheet's defaults
 * for both the last check here and the start of the run.
 */
#include "program/options.h"

#include <getopt.h>

#include <charconv>
#include <string_view>
#include <vector>

#include "output/printable.h"
#include "recording/storyboard.h"

namespace laama {

// The ranges and defaults in this text are written by hand, while the error messages build theirs
// from the constants. A changed constant needs this text changed too.
const char* const usage_text =
    "Usage: laama [--terminal | --window | --headless] [--keys FILE] [--snapshots DIR]\n"
    "             [--wav FILE] [--mute] [--cast FILE] [--storyboard FILE.png]\n"
    "             [--storyboard-width PX] [--storyboard-columns N] [--video FILE]\n"
    "       laama --door DROPFILE | --telnet [--capture-dir DIR] [--idle-limit MIN]\n"
    "             [--offer-download]\n"
    "\n"
    "  --terminal       show the screen in this terminal\n"
    "  --window         show the screen in a window that looks like a VGA screen\n"
    "  --headless       run without a screen on a virtual clock (needs --keys)\n"
    "  --keys FILE      play the keys of a key script (in a terminal or window the\n"
    "                   script types for you while the keyboard still works)\n"
    "  --snapshots DIR  headless: write the screen to DIR at every key taken\n"
    "  --wav FILE       record the speaker to a 16-bit mono 48000 Hz WAV file\n"
    "  --mute           no live sound\n"
    "  --cast FILE      record what a terminal is sent, as an asciicast v2 file\n"
    "  --storyboard FILE.png\n"
    "                   a PNG sheet of the run, a labelled tile for every scene\n"
    "  --storyboard-width PX\n"
    "                   the sheet's width in pixels, 320 to 8000 (1920)\n"
    "  --storyboard-columns N\n"
    "                   its columns of tiles, 1 to 32 (the width / 480)\n"
    "  --video FILE     record a video with sound: .mp4, .webm or .mkv (lossless)\n"
    "  --door DROPFILE  run as a BBS door for the caller of a door32.sys, DOOR.SYS\n"
    "                   or DORINFO drop file, on its socket or on standard I/O\n"
    "  --telnet         one telnet caller on the socket given as standard I/O\n"
    "  --capture-dir DIR\n"
    "                   door and telnet: each caller's capture is a file of its own\n"
    "                   in DIR (default: the current directory)\n"
    "  --idle-limit MIN door and telnet: end when no key came for MIN minutes (5)\n"
    "  --offer-download door and telnet: offer the capture by ZMODEM at the end (sz)\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and licence and exit\n"
    "\n"
    "An option's value may also follow an equals sign (--keys=FILE).\n"
    "Without a front-end option the window is used when a display is available,\n"
    "otherwise the terminal. Any key goes on, the top answer of each question is\n"
    "yes, Ctrl-C ends the show.\n";

const char* const version_text =
    "laama " LAAMA_VERSION "\n"
    "Copyright (C) 2026 the laama authors\n"
    "License GPLv2+: GNU GPL version 2 or later <https://gnu.org/licenses/old-licenses/gpl-2.0.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

namespace {

// Values of the options that have no one-letter form.
enum LongOnly : int {
    // Starting above every one-byte character keeps these values apart from 'h', 'V' and getopt's
    // own ':' and '?', as all of them meet in one switch.
    terminal = 256,
    window,
    headless,
    keys,
    snapshots,
    wav,
    mute,
    cast,
    storyboard,
    storyboard_width,
    storyboard_columns,
    video,
    door,
    telnet,
    capture_dir,
    idle_limit,
    offer_download
};

// A week: the longest wait for a key that makes sense for a node.
constexpr int most_idle_minutes = 7 * 24 * 60;

// With a null flag pointer getopt_long returns the last field, so --help and -h reach the same
// case. The all-zero entry ends the table for getopt_long; loops over the table here must skip it,
// as its name is null.
constexpr option long_options[] = {
    {"terminal", no_argument, nullptr, LongOnly::terminal},
    {"window", no_argument, nullptr, LongOnly::window},
    {"headless", no_argument, nullptr, LongOnly::headless},
    {"keys", required_argument, nullptr, LongOnly::keys},
    {"snapshots", required_argument, nullptr, LongOnly::snapshots},
    {"wav", required_argument, nullptr, LongOnly::wav},
    {"mute", no_argument, nullptr, LongOnly::mute},
    {"cast", required_argument, nullptr, LongOnly::cast},
    {"storyboard", required_argument, nullptr, LongOnly::storyboard},
    {"storyboard-width", required_argument, nullptr, LongOnly::storyboard_width},
    {"storyboard-columns", required_argument, nullptr, LongOnly::storyboard_columns},
    {"video", required_argument, nullptr, LongOnly::video},
    {"door", required_argument, nullptr, LongOnly::door},
    {"telnet", no_argument, nullptr, LongOnly::telnet},
    {"capture-dir", required_argument, nullptr, LongOnly::capture_dir},
    {"idle-limit", required_argument, nullptr, LongOnly::idle_limit},
    {"offer-download", no_argument, nullptr, LongOnly::offer_download},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Leading ':' reports a missing value apart from an unknown option.
constexpr char short_options[] = ":hV";

// Null means that the value belongs to no long option, which is how refusal() tells an unknown
// letter from a known option given a value it does not take.
const option* find_option(int value)
{
    for (const option& entry : long_options) {
        if (entry.name != nullptr && entry.val == value) {
            return &entry;
        }
    }
    return nullptr;
}

// Gives the long spelling whenever there is one, so -h is reported as --help. The cast to char is
// reached for values outside the table, which are single letters.
std::string name_of(int value)
{
    const option* entry = find_option(value);
    return entry != nullptr ? std::string("--") + entry->name : std::string("-") + static_cast<char>(value);
}

// The message for an option getopt_long refused: `option_value` is its
// optopt, `argument` the word it was in.
std::string refusal(int option_value, std::string_view argument)
{
    // For --mute=1 getopt_long leaves the value of --mute in optopt. An unknown letter leaves that
    // letter, and an unknown or ambiguous long option leaves 0, so the order of these tests sorts
    // out the three cases.
    if (find_option(option_value) != nullptr) {
        return name_of(option_value) + " takes no value";
    }
    if (option_value != 0) {
        return "unknown option '-" + std::string(1, static_cast<char>(option_value)) + "' (see laama --help)";
    }
    // What follows an equals sign is cut off before matching. For --st=x the name is --st, and the
    // message lists --storyboard, --storyboard-width and --storyboard-columns. The two dashes are
    // certain here, since a zero optopt comes from a long option.
    const std::string_view written = argument.substr(0, argument.find('='));
    std::string candidates;
    for (const option& entry : long_options) {
        if (entry.name != nullptr && std::string_view(entry.name).starts_with(written.substr(2))) {
            candidates += (candidates.empty() ? "--" : ", --") + std::string(entry.name);
        }
    }
    if (!candidates.empty()) {
        return "option '" + printable(written) + "' is ambiguous: " + candidates;
    }
    return "unknown option '" + printable(written) + "' (see laama --help)";
}

// A whole number from `least` to `most`, or the UsageError `refusal`.
int number_in(std::string_view text, int least, int most, const std::string& refusal)
{
    int number = 0;
    // from_chars skips no spaces and takes no plus sign. "12x" stops at the x, so the end test
    // refuses it, and a number too large for int sets the error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || end != text.data() + text.size() || number < least || number > most) {
        throw UsageError(refusal);
    }
    return number;
}

int idle_minutes(std::string_view text)
{
    // The upper limit comes to 10080 minutes. Zero is refused, so there is no way to ask for no
    // limit by that value.
    return number_in(text, 1, most_idle_minutes,
                     "--idle-limit takes whole minutes from 1 to " + std::to_string(most_idle_minutes));
}

}  // namespace

Options parse_options(int argc, const char* const* argv)
{
    // getopt_long permutes its array: give it a copy so the caller's stays as it was.
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        // The cast is sound because getopt_long reorders the pointers but does not write to the
        // characters. The strings themselves still belong to the caller and must outlive the
        // parse.
        arguments.push_back(const_cast<char*>(argv[i]));
    }
    // A null pointer ends the list, as it does in the argv that main receives.
    arguments.push_back(nullptr);

    Options options;
    bool front_end_given = false;
    // Naming the same front end twice is accepted. With --door FILE --telnet the second call
    // throws and names --telnet, the option that came later.
    auto choose = [&](FrontEndChoice choice, int value) {
        if (front_end_given && options.front_end != choice) {
            throw UsageError("choose one front end: " + name_of(value) + " conflicts with an earlier choice");
        }
        options.front_end = choice;
        front_end_given = true;
    };

    // Keeps getopt_long from printing messages of its own; each refusal is reported through
    // UsageError instead.
    opterr = 0;
    optind = 0;  // 0, not 1: glibc then starts afresh, as a second parse in one process needs
    for (int value; (value = getopt_long(argc, arguments.data(), short_options, long_options, nullptr)) != -1;) {
        // Done before the switch, so no case below has to deal with an empty value. It also
        // catches an empty word of its own, as in --keys "". Options without a value have a null
        // optarg.
        if (optarg != nullptr && *optarg == '\0') {
            throw UsageError(name_of(value) + " needs a value");  // --keys= names no file
        }
        switch (value) {
        case LongOnly::terminal: choose(FrontEndChoice::terminal, value); break;
        case LongOnly::window: choose(FrontEndChoice::window, value); break;
        case LongOnly::headless: choose(FrontEndChoice::headless, value); break;
        // The assignment copies the text. When an option is repeated, the last value wins: --keys
        // a --keys b plays b.
        case LongOnly::keys: options.keys_path = optarg; break;
        case LongOnly::snapshots: options.snapshots_dir = optarg; break;
        case LongOnly::wav: options.wav_path = optarg; break;
        case LongOnly::mute: options.mute = true; break;
        case LongOnly::cast: options.cast_path = optarg; break;
        case LongOnly::storyboard: options.storyboard_path = optarg; break;
        case LongOnly::storyboard_width:
            options.storyboard_width = number_in(optarg, storyboard_min_width, storyboard_max_width,
                                                 "--storyboard-width takes pixels from " +
                                                     std::to_string(storyboard_min_width) + " to " +
                                                     std::to_string(storyboard_max_width));
            break;
        case LongOnly::storyboard_columns:
            options.storyboard_columns = number_in(optarg, 1, storyboard_max_columns,
                                                   "--storyboard-columns takes a whole number from 1 to " +
                                                       std::to_string(storyboard_max_columns));
            break;
        case LongOnly::video: options.video_path = optarg; break;
        case LongOnly::door:
            choose(FrontEndChoice::door, value);
            options.drop_file = optarg;
            break;
        case LongOnly::telnet: choose(FrontEndChoice::telnet, value); break;
        case LongOnly::capture_dir: options.capture_dir = optarg; break;
        case LongOnly::idle_limit: options.idle_limit_minutes = idle_minutes(optarg); break;
        case LongOnly::offer_download: options.offer_download = true; break;
        case 'h': options.help = true; break;
        case 'V': options.version = true; break;
        // The leading colon in short_options brings a missing value here, with the option's value
        // in optopt.
        case ':': throw UsageError(name_of(optopt) + " needs a value");
        // Reached with '?'. After refusing a long option getopt_long has already stepped past its
        // word, so that word is at optind - 1. For a refused letter this may be another word, but
        // refusal() then answers from optopt alone.
        default: throw UsageError(refusal(optopt, arguments[optind - 1]));
        }
    }
    // getopt_long moves words that are not options to the end, so optind now points at the first
    // of them. In "laama foo --mute" the option is read first and foo is refused here.
    if (optind < argc) {
        throw UsageError("unexpected argument '" + printable(arguments[optind]) + "' (see laama --help)");
    }
    // Help and version skip the checks of combinations, so --headless --help works without a key
    // script. A bad option anywhere on the line has already thrown in the loop.
    if (options.help || options.version) {
        return options;
    }
    if (options.front_end == FrontEndChoice::headless && !options.keys_path) {
        throw UsageError("--headless needs --keys FILE");
    }
    // The front end is still automatic when none was named, so --snapshots alone is refused too.
    if (options.snapshots_dir && options.front_end != FrontEndChoice::headless) {
        throw UsageError("--snapshots works only with --headless");
    }
    const bool for_a_caller = options.front_end == FrontEndChoice::door || options.front_end == FrontEndChoice::telnet;
    // Presence is what counts, not the value: --idle-limit 5 without a caller is refused although
    // 5 is the default. The first offender in this order is the one reported.
    const std::pair<bool, const char*> for_callers_only[] = {{options.capture_dir.has_value(), "--capture-dir"},
                                                             {options.idle_limit_minutes.has_value(), "--idle-limit"},
                                                             {options.offer_download, "--offer-download"}};
    for (const auto& [given, name] : for_callers_only) {
        if (given && !for_a_caller) {
            throw UsageError(std::string(name) + " works only with --door or --telnet");
        }
    }
    for (const auto& [given, name] : {std::pair{options.storyboard_width.has_value(), "--storyboard-width"},
                                      std::pair{options.storyboard_columns.has_value(), "--storyboard-columns"}}) {
        if (given && !options.storyboard_path) {
            throw UsageError(std::string(name) + " works only with --storyboard");
        }
    }
    // Width and columns were each checked against their own range; this looks at the two together,
    // with defaults in place of what was not given. It therefore runs without --storyboard as
    // well, on the default shape.
    if (const auto problem = storyboard_shape_problem(storyboard_shape(options)); !problem.empty()) {
        throw UsageError(problem);
    }
    return options;
}

StoryboardShape storyboard_shape(const Options& options)
{
    // Zero columns stands for "not given". It cannot be mistaken for a user's choice, because
    // number_in accepts no column count below 1.
    return StoryboardShape{options.storyboard_width.value_or(storyboard_default_width),
                           options.storyboard_columns.value_or(0)};
}

}  // namespace laama
