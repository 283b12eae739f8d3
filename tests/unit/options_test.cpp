/*
 * Checks how a command line becomes an Options value, and the exact words with which a bad one is
 * refused. Command lines are written as plain strings; parse turns one into an argument array like
 * that of main and hands it to parse_options, and refusal_of runs the same path but returns the
 * text of the UsageError. The tests of accepted lines look at single fields, while the table at
 * the end compares whole messages. The storyboard's shape goes one step further, through
 * storyboard_shape, which works on the parsed options.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "program/options.h"
#include "recording/storyboard.h"

namespace laama {
namespace {

// Splits a command line at spaces; "laama" comes first.
Options parse(const std::string& command_line)
{
    // Words are split at white space with no quoting, so a test cannot pass a value with a space
    // or an empty word. An empty value is written as '--keys=' instead.
    std::vector<std::string> words{"laama"};
    std::istringstream stream(command_line);
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    // The pointers are collected only once all words are stored, because a growing vector moves
    // its strings and would leave earlier pointers dangling.
    std::vector<const char*> argv;
    for (const auto& word : words) {
        argv.push_back(word.c_str());
    }
    // As in main, a null pointer closes the array without being counted: '--mute' gives a count of
    // 2 and three entries.
    argv.push_back(nullptr);
    return parse_options(static_cast<int>(words.size()), argv.data());
}

// Only a UsageError is turned into text; an exception of another type escapes and fails the test.
// A line that parses gives '(accepted)', which matches none of the expected messages.
std::string refusal_of(const std::string& command_line)
{
    try {
        parse(command_line);
    } catch (const UsageError& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(Options, ValuesComeAsTheNextWordOrAfterAnEqualsSign)
{
    // The four lines say the same thing with spaces, with equals signs, in another order and with
    // shortened names. A shortened name has to fit one option only: '--head' and '--wa' do, while
    // '--he' and '--w' are refused in the table below.
    for (const char* command_line : {"--headless --keys k.txt --snapshots s --wav w.wav",
                                     "--headless --keys=k.txt --snapshots=s --wav=w.wav",
                                     "--wav w.wav --snapshots=s --headless --keys k.txt",
                                     "--head --ke=k.txt --sn s --wa w.wav"}) {
        const Options options = parse(command_line);
        EXPECT_EQ(options.front_end, FrontEndChoice::headless) << command_line;
        EXPECT_EQ(options.keys_path, "k.txt") << command_line;
        EXPECT_EQ(options.snapshots_dir, "s") << command_line;
        EXPECT_EQ(options.wav_path, "w.wav") << command_line;
        EXPECT_FALSE(options.mute) << command_line;
    }
}

// The word after an option that needs a value is taken as it is, even with leading dashes. Here
// '--mute' becomes the path of the keys and does not silence anything.
TEST(Options, AValueMayLookLikeAnOption)
{
    EXPECT_EQ(parse("--terminal --keys --mute").keys_path, "--mute");
    EXPECT_FALSE(parse("--terminal --keys --mute").mute);
}

TEST(Options, FlagsAndFrontEnds)
{
    EXPECT_EQ(parse("").front_end, FrontEndChoice::automatic);
    EXPECT_EQ(parse("--terminal").front_end, FrontEndChoice::terminal);
    // Naming the same front end twice is no conflict; only a different second choice is refused.
    EXPECT_EQ(parse("--window --window").front_end, FrontEndChoice::window);
    EXPECT_TRUE(parse("--mute").mute);
    // A bare '--' ends the options, and with nothing after it the line is still valid.
    EXPECT_TRUE(parse("--mute --").mute);
    // Help is granted even where the rest of the line would be refused: '--headless' without
    // '--keys' is an error on its own. In '-Vh' two short options share one dash, and both are
    // read.
    for (const char* command_line : {"-h", "--help", "--hel", "--headless --help", "-Vh"}) {
        EXPECT_TRUE(parse(command_line).help) << command_line;
    }
    // The same holds for the version: '--snapshots' without '--headless' does not stand in its
    // way.
    for (const char* command_line : {"-V", "--version", "--ver", "--snapshots x --version"}) {
        EXPECT_TRUE(parse(command_line).version) << command_line;
    }
}

TEST(Options, DoorAndTelnetRunsForOneCaller)
{
    const Options door = parse("--door /bbs/node3/door32.sys --capture-dir=/var/lib/laama --idle-limit 10");
    EXPECT_EQ(door.front_end, FrontEndChoice::door);
    EXPECT_EQ(door.drop_file, "/bbs/node3/door32.sys");
    EXPECT_EQ(door.capture_dir, "/var/lib/laama");
    EXPECT_EQ(door.idle_limit_minutes, 10);

    EXPECT_FALSE(door.offer_download);
    // '--cap' is the shortest form that works for the capture directory, since '--ca' also fits
    // '--cast'.
    const Options telnet = parse("--telnet --cap c --idle=1 --offer");
    EXPECT_EQ(telnet.front_end, FrontEndChoice::telnet);
    EXPECT_EQ(telnet.drop_file, std::nullopt);
    EXPECT_EQ(telnet.capture_dir, "c");
    EXPECT_EQ(telnet.idle_limit_minutes, 1);
    EXPECT_TRUE(telnet.offer_download);

    // Options that were not given stay empty instead of holding a default number or path, so later
    // code can tell the two apart.
    const Options defaults = parse("--telnet");
    EXPECT_EQ(defaults.capture_dir, std::nullopt);
    EXPECT_EQ(defaults.idle_limit_minutes, std::nullopt);
}

TEST(Options, TheStoryboardsShapeDefaultsToASheetAsWideAsAFullHdScreen)
{
    // Zero columns means that no number was chosen. It cannot be mistaken for a choice, as
    // '--storyboard-columns 0' is refused.
    const StoryboardShape defaults = storyboard_shape(parse("--headless --keys k --storyboard s.png"));
    EXPECT_EQ(defaults.width, 1920);
    EXPECT_EQ(defaults.columns, 0);
    const StoryboardShape chosen =
        storyboard_shape(parse("--storyboard s.png --storyboard-width=3840 --storyboard-col 6"));
    EXPECT_EQ(chosen.width, 3840);
    EXPECT_EQ(chosen.columns, 6);
    // Eleven is the most columns the default width takes, as twelve is refused below. 1920 / 12 is
    // exactly 160, yet the message calls such tiles narrower than 160 pixels, so part of the
    // sheet's width does not go to the tiles.
    EXPECT_EQ(storyboard_shape(parse("--storyboard s.png --storyboard-columns 11")).columns, 11);
}

TEST(Options, RefusalsNameTheProblem)
{
    // Messages give an option's full name even if it was shortened ('--snap' is reported as
    // '--snapshots') and leave out a value attached to an unknown one. In a conflict the later
    // front end is named. An unknown letter wins over help, as '-hx' shows. Numbers are tried just
    // outside their ranges: 0 and 10081 minutes, 319 and 8001 pixels, 0 and 33 columns.
    // '--storyboard' written in full is accepted although two longer names begin with it, whereas
    // '--sto' is ambiguous.
    const struct {
        const char* command_line;
        const char* message;
    } cases[] = {
        {"--frobnicate", "unknown option '--frobnicate' (see laama --help)"},
        {"--frobnicate=3", "unknown option '--frobnicate' (see laama --help)"},
        {"-x", "unknown option '-x' (see laama --help)"},
        {"--mute -hx", "unknown option '-x' (see laama --help)"},
        {"--keys", "--keys needs a value"},
        {"--keys=", "--keys needs a value"},
        {"--headless --keys k --wav=", "--wav needs a value"},
        {"--terminal --snap", "--snapshots needs a value"},
        {"--mute=yes", "--mute takes no value"},
        {"--help=me", "--help takes no value"},
        {"--w", "option '--w' is ambiguous: --window, --wav"},
        {"--he", "option '--he' is ambiguous: --headless, --help"},
        {"--terminal extra", "unexpected argument 'extra' (see laama --help)"},
        {"--terminal -- --mute", "unexpected argument '--mute' (see laama --help)"},
        {"--headless", "--headless needs --keys FILE"},
        {"--terminal --keys k --snapshots x", "--snapshots works only with --headless"},
        {"--headless --window --keys k", "choose one front end: --window conflicts with an earlier choice"},
        {"--door", "--door needs a value"},
        {"--door d.sys --telnet", "choose one front end: --telnet conflicts with an earlier choice"},
        {"--telnet --door d.sys", "choose one front end: --door conflicts with an earlier choice"},
        {"--door d.sys --window", "choose one front end: --window conflicts with an earlier choice"},
        {"--terminal --door d.sys", "choose one front end: --door conflicts with an earlier choice"},
        {"--telnet --headless --keys k", "choose one front end: --headless conflicts with an earlier choice"},
        {"--door d.sys --snapshots s", "--snapshots works only with --headless"},
        {"--capture-dir c", "--capture-dir works only with --door or --telnet"},
        {"--terminal --idle-limit 5", "--idle-limit works only with --door or --telnet"},
        {"--telnet --idle-limit 0", "--idle-limit takes whole minutes from 1 to 10080"},
        {"--telnet --idle-limit 10081", "--idle-limit takes whole minutes from 1 to 10080"},
        {"--telnet --idle-limit 2.5", "--idle-limit takes whole minutes from 1 to 10080"},
        {"--telnet --idle-limit=-3", "--idle-limit takes whole minutes from 1 to 10080"},
        {"--telnet --idle-limit x", "--idle-limit takes whole minutes from 1 to 10080"},
        {"--telnet=yes", "--telnet takes no value"},
        {"--ca x", "option '--ca' is ambiguous: --cast, --capture-dir"},
        {"--window --offer-download", "--offer-download works only with --door or --telnet"},
        {"--storyboard-width 1280", "--storyboard-width works only with --storyboard"},
        {"--headless --keys k --storyboard-columns=3", "--storyboard-columns works only with --storyboard"},
        {"--storyboard s.png --storyboard-width 319", "--storyboard-width takes pixels from 320 to 8000"},
        {"--storyboard s.png --storyboard-width 8001", "--storyboard-width takes pixels from 320 to 8000"},
        {"--storyboard s.png --storyboard-width 1920px", "--storyboard-width takes pixels from 320 to 8000"},
        {"--storyboard s.png --storyboard-columns 0", "--storyboard-columns takes a whole number from 1 to 32"},
        {"--storyboard s.png --storyboard-columns 33", "--storyboard-columns takes a whole number from 1 to 32"},
        {"--storyboard s.png --storyboard-columns four", "--storyboard-columns takes a whole number from 1 to 32"},
        {"--storyboard s.png --storyboard-columns 12",
         "--storyboard-columns 12 makes tiles narrower than 160 pixels in a sheet 1920 pixels wide"},
        {"--storyboard-columns 25 --storyboard-width 4000 --storyboard s.png",
         "--storyboard-columns 25 makes tiles narrower than 160 pixels in a sheet 4000 pixels wide"},
        {"--sto s.png", "option '--sto' is ambiguous: --storyboard, --storyboard-width, --storyboard-columns"},
    };
    for (const auto& c : cases) {
        // The whole text is compared, so the order in which an ambiguous name lists its candidates
        // is fixed here too.
        EXPECT_EQ(refusal_of(c.command_line), c.message) << c.command_line;
    }
}

}  // namespace
}  // namespace laama
