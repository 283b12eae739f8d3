// What every recording of a headless run keeps to: the same bytes from the same
// script, its path checked before the run, an old file kept on failure.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "modules/video_module.h"
#include "run/recorded_run.h"
#include "support/run_laama.h"

namespace laama {
namespace {

using testing::LaamaRun;
using testing::command_output;
using testing::ffmpeg_available;
using testing::read_file;
using testing::titles_and_question;

// The name becomes part of the test's name and of the run's directory, so it has to be unique and
// made of letters, digits or underscores.
struct RepeatedOutput {
    const char* name;
    const char* option;
    const char* file;
};

class RepeatedOutputs : public ::testing::TestWithParam<RepeatedOutput> {};

// Nothing in a headless run's outputs comes from the wall clock, the
// machine or chance.
TEST_P(RepeatedOutputs, TheSameScriptGivesTheSameBytes)
{
    const auto& output = GetParam();
    // The condition looks at the option, not the name, so the three video formats are skipped
    // together while the other outputs are still tested.
    if (std::string(output.option) == "--video" && (!video_recording_built() || !ffmpeg_available())) {
        GTEST_SKIP() << "no video support or no ffmpeg";
    }
    std::string files[2];
    for (int i = 0; i < 2; ++i) {
        // Each round has a directory of its own, such as repeated_cast_0 and repeated_cast_1, so a
        // directory name that found its way into the output would also make the bytes differ.
        LaamaRun run(std::string("repeated_") + output.name + "_" + std::to_string(i));
        const auto result = run.run(titles_and_question, std::string(output.option) + " " + output.file);
        // Status 3 is the expected end here: the script runs out at the first question, before the
        // show is over.
        ASSERT_EQ(result.status, 3) << result.error_output;
        files[i] = read_file(run.directory() / output.file);
    }
    // Two empty files would compare equal, so the comparison below means something only after this
    // check.
    ASSERT_FALSE(files[0].empty());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files, binary video included,
    // when they differ.
    EXPECT_TRUE(files[0] == files[1]) << output.file << " differs between two runs of one script";
}

INSTANTIATE_TEST_SUITE_P(Recording, RepeatedOutputs,
                         ::testing::Values(RepeatedOutput{"cast", "--cast", "run.cast"},
                                           RepeatedOutput{"storyboard", "--storyboard", "run.png"},
                                           RepeatedOutput{"wav", "--wav", "run.wav"},
                                           RepeatedOutput{"mp4", "--video", "run.mp4"},
                                           RepeatedOutput{"webm", "--video", "run.webm"},
                                           RepeatedOutput{"mkv", "--video", "run.mkv"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CastStart {
    const char* name;
    const char* source_date_epoch;  // null: not set
    // Kept as text because it is searched for in the cast's header as it is written there.
    const char* timestamp;
};

class CastStarts : public ::testing::TestWithParam<CastStart> {};

TEST_P(CastStarts, AHeadlessCastStartsAtTheProgramClocksStartNotTheWallClock)
{
    const auto& start = GetParam();
    // The program inherits the variable from this process. The null case removes it explicitly, so
    // a value set around the test suite cannot reach the program.
    if (start.source_date_epoch != nullptr) {
        ::setenv("SOURCE_DATE_EPOCH", start.source_date_epoch, 1);
    } else {
        ::unsetenv("SOURCE_DATE_EPOCH");
    }
    LaamaRun run(std::string("cast_start_") + start.name);
    const auto result = run.run(titles_and_question, "--cast run.cast");
    ::unsetenv("SOURCE_DATE_EPOCH");
    // The variable is removed before this check, since a failing ASSERT returns at once and would
    // leave it set for later tests.
    ASSERT_EQ(result.status, 3) << result.error_output;
    const auto header = testing::lines_of(read_file(run.directory() / "run.cast")).at(0);
    // The comma after the number is part of the search: without it, 1767225600 would also match a
    // longer number that begins with the same digits.
    EXPECT_NE(header.find(std::string(", \"timestamp\": ") + start.timestamp + ", "), std::string::npos) << header;
}

// A value that is not a number counts as none at all: "tomorrow" gives the same timestamp, 0, as
// leaving the variable unset.
INSTANTIATE_TEST_SUITE_P(Recording, CastStarts,
                         ::testing::Values(CastStart{"unset", nullptr, "0"},
                                           CastStart{"set", "1767225600", "1767225600"},
                                           CastStart{"malformed", "tomorrow", "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RecordingOption {
    const char* name;
    const char* option;
    const char* path;
};

class RecordingPaths : public ::testing::TestWithParam<RecordingOption> {};

TEST_P(RecordingPaths, AnUnwritablePathIsRefusedBeforeTheRunAndAnOldFileStays)
{
    const auto& recording = GetParam();
    LaamaRun run(std::string("recording_path_") + recording.name);
    // A directory in the output's place makes the path unwritable even for root, whom permission
    // bits would not stop.
    std::filesystem::create_directories(run.directory() / recording.path);
    const auto refused = run.run(titles_and_question, std::string(recording.option) + " " + recording.path);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(std::count(refused.error_output.begin(), refused.error_output.end(), '\n'), 1) << refused.error_output;
    EXPECT_NE(refused.error_output.find("in_the_way"), std::string::npos) << refused.error_output;
    // A run that reaches its end leaves final.txt among its snapshots, so its absence shows that
    // the refusal came first.
    EXPECT_FALSE(std::filesystem::exists(refused.snapshots() / "final.txt"));
}

INSTANTIATE_TEST_SUITE_P(Recording, RecordingPaths,
                         ::testing::Values(RecordingOption{"cast", "--cast", "in_the_way"},
                                           RecordingOption{"storyboard", "--storyboard", "in_the_way.png"},
                                           RecordingOption{"video", "--video", "in_the_way"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputPaths, AnEscapeOrLineEndInAPathIsQuotedInTheOneLineThatRefusesIt)
{
    LaamaRun run("output_path_quoting");
    std::ofstream(run.directory() / "keys.txt") << titles_and_question;
    std::ofstream(run.directory() / "a_file") << "in the way";
    // The path is built by the shell: printf turns \033 into an escape byte and \n into a line
    // feed, and the double quotes keep the result one argument. The x after the line feed matters,
    // because command substitution strips line feeds at the end.
    for (const std::string option : {"--wav", "--cast", "--storyboard", "--video", "--snapshots", "--keys"}) {
        // The video and the storyboard get an ending that suits them, so that the parent is the
        // reason for the refusal and not the file's extension.
        const std::string extension = option == "--video" ? ".mkv" : option == "--storyboard" ? ".png" : "";
        // The parent is a file, so the path cannot work.
        const std::string path = "\"$(printf 'a_file/\\033[2J\\nx" + extension + "')\"";
        // When --keys is the option under test, the usual script is left out so that the option
        // appears once.
        const std::string keys = option == "--keys" ? "" : " --keys keys.txt";
        const auto refused = run.run_raw("--headless" + keys + " " + option + " " + path);
        EXPECT_EQ(refused.status, 2) << option;
        EXPECT_EQ(std::count(refused.error_output.begin(), refused.error_output.end(), '\n'), 1)
            << option << ": " << refused.error_output;
        // The escape byte has to come out as the four characters \x1B and the line feed as \x0A;
        // printed raw, the first could clear the reader's terminal and the second would split the
        // message.
        EXPECT_NE(refused.error_output.find("a_file/\\x1B[2J\\x0Ax"), std::string::npos)
            << option << ": " << refused.error_output;
    }
}

TEST(OutputPaths, EveryOutputIsCheckedBeforeTheRunByOneRule)
{
    LaamaRun run("output_path_rule");
    std::ofstream(run.directory() / "keys.txt") << titles_and_question;
    // A plain open for writing waits on a FIFO until a reader comes, so a check that opened these
    // the usual way would hang. The three names give each option an ending it accepts.
    for (const char* name : {"no_reader", "no_reader.png", "no_reader.mkv"}) {
        ASSERT_EQ(::mkfifo((run.directory() / name).c_str(), 0600), 0) << name;
    }
    // The last two name the folder that every case passes to --snapshots. "./shots.png" is another
    // spelling of the same path, so comparing the two arguments as text would not find the clash.
    const std::pair<const char*, const char*> refusals[] = {
        {"a FIFO without a reader for --wav", "--wav no_reader"},
        {"a FIFO without a reader for --storyboard", "--storyboard no_reader.png"},
        {"a FIFO without a reader for --cast", "--cast no_reader"},
        {"a FIFO without a reader for --video", "--video no_reader.mkv"},
        {"--wav naming the snapshot folder", "--wav shots.png"},
        {"--storyboard naming the snapshot folder", "--storyboard ./shots.png"},
    };
    for (const auto& [what, arguments] : refusals) {
        // Clears what an earlier case may have left, so that the check for final.txt speaks of
        // this case alone.
        std::filesystem::remove_all(run.directory() / "shots.png");
        const auto refused = run.run_raw(std::string("--headless --keys keys.txt ") + arguments +
                                         " --snapshots shots.png");
        EXPECT_EQ(refused.status, 2) << what << ": " << refused.error_output;
        EXPECT_EQ(std::count(refused.error_output.begin(), refused.error_output.end(), '\n'), 1)
            << what << ": " << refused.error_output;
        // A complaint about the file's ending would also give status 2 and one line, but for the
        // wrong reason.
        EXPECT_EQ(refused.error_output.find("must end in"), std::string::npos) << what << ": " << refused.error_output;
        EXPECT_FALSE(std::filesystem::exists(run.directory() / "shots.png" / "final.txt")) << what;
    }
}

struct FullDiskCase {
    const char* name;
    const char* option;
    const char* file;
    // The system's text for the error, which has to follow the output's path directly and end the
    // line.
    const char* reason;
};

class RecordingOnAFullDisk : public ::testing::TestWithParam<FullDiskCase> {};

// The output's folder is a tmpfs of 1 MiB with 8 KiB left, in a mount
// namespace of the run's own.
TEST_P(RecordingOnAFullDisk, TheShowGoesOnTheOldFileStaysAndOneLineSaysWhy)
{
    const auto& c = GetParam();
    // The program's own video support is enough here: the test never opens the video, so ffmpeg
    // need not be installed.
    if (std::string(c.option) == "--video" && !video_recording_built()) {
        GTEST_SKIP() << "no video support";
    }
    // The first form works for root, the second maps an ordinary user to root in a user namespace.
    // The test is skipped only if both fail.
    if (std::system("unshare -m true 2>/dev/null") != 0 && std::system("unshare -rm true 2>/dev/null") != 0) {
        GTEST_SKIP() << "no mount namespace for a small tmpfs here";
    }
    LaamaRun run(std::string("full_disk_") + c.name);
    std::filesystem::create_directories(run.directory() / "disk");
    std::ofstream(run.directory() / "keys.txt") << "wait:20000 Space wait:1000 Space wait:1000 Down Enter "
                                                   "wait:1000 Down Enter";
    // The sizes add up in pages of 4096 bytes: 1 MiB is 256 pages, the old file takes one and the
    // filler 253, since 1036288 / 4096 = 253, which leaves 2 pages or 8 KiB. Snapshots and
    // stderr.txt lie outside the small disk, so only the output under test runs out of room. The
    // status is saved at once because cat and ls would replace it.
    std::ofstream(run.directory() / "full_disk.sh")
        << "mount -t tmpfs -o size=1m none disk || exit 99\n"
        << "printf old > disk/" << c.file << " && head -c 1036288 /dev/zero > disk/fill\n"
        << "'" LAAMA_BINARY "' --headless --keys keys.txt --snapshots snapshots " << c.option << " disk/" << c.file
        << " 2>stderr.txt\n"
        << "status=$?\n"
        << "cat disk/" << c.file << " > old_after; ls -A disk > listing\n"
        << "exit $status\n";
    const std::string command = "cd '" + run.directory().string() +
                                "' && { unshare -m sh full_disk.sh 2>/dev/null || unshare -rm sh full_disk.sh; }";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    // Status 1 tells an output that failed during the run from one refused beforehand, which gives
    // 2. A mount that failed would show as 99.
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::string errors = read_file(run.directory() / "stderr.txt");
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find(std::string("disk/") + c.file + ": " + c.reason + "\n"), std::string::npos) << errors;
    // Read from a copy made inside the namespace, because the tmpfs and its files are gone once
    // the script has ended.
    EXPECT_EQ(read_file(run.directory() / "old_after"), "old");
    // ls -A also lists names that begin with a dot, so a hidden temporary file left on the disk
    // would appear here.
    EXPECT_EQ(read_file(run.directory() / "listing"), "fill\n" + std::string(c.file) + "\n");
    EXPECT_EQ(testing::lines_of(read_file(run.directory() / "snapshots" / "final.txt")).at(25), "cursor 1 1")
        << "the show ran to its end";
}

INSTANTIATE_TEST_SUITE_P(Recording, RecordingOnAFullDisk,
                         ::testing::Values(FullDiskCase{"video", "--video", "out.mkv", "No space left on device"},
                                           FullDiskCase{"mp4", "--video", "out.mp4", "No space left on device"},
                                           FullDiskCase{"webm", "--video", "out.webm", "No space left on device"},
                                           FullDiskCase{"storyboard", "--storyboard", "out.png", "No space left on device"},
                                           FullDiskCase{"cast", "--cast", "out.cast", "No space left on device"},
                                           FullDiskCase{"wav", "--wav", "out.wav", "No space left on device"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Recording, SigtermWhileTheOutputsAreFinishedEndsTheFinishingAndKeepsTheOldFile)
{
    if (!testing::strace_works()) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    LaamaRun run("recording_sigterm_finishing");
    // Twenty minutes of program clock at the first question: a WAV that
    // takes a while to render once the show has ended. The signal comes with
    // the first bytes written to its temporary file, whose write is found in
    // a run traced beforehand (the sanitizers write to pipes of their own).
    std::string keys = "Space Space";
    for (int i = 0; i < 2; ++i) {
        keys += " wait:600000 Up";
    }
    std::ofstream(run.directory() / "keys.txt") << keys;
    const std::string arguments = "--headless --keys keys.txt --wav out.wav";
    // The count comes from a first, complete run with the same arguments. It can be used for the
    // second run only as long as both make the same write calls up to that point.
    const int first_wav_write = run.calls_until("write", "/.out.wav.", arguments);
    ASSERT_GT(first_wav_write, 0) << read_file(run.directory() / "calls.txt");
    // Written after the first run, which has the same --wav out.wav and would have replaced it.
    std::ofstream(run.directory() / "out.wav") << "old";
    const auto result = run.run_traced(testing::strace_sending("SIGTERM", "write", first_wav_write), arguments);
    // 143 is 128 + 15, the usual status for an end by SIGTERM.
    EXPECT_EQ(result.status, 143);
    EXPECT_EQ(read_file(run.directory() / "out.wav"), "old");
    for (const auto& entry : std::filesystem::directory_iterator(run.directory())) {
        // rfind with position 0 asks whether the name begins with ".out.wav". The kept out.wav has
        // no leading dot and passes; a temporary file would not.
        EXPECT_NE(entry.path().filename().string().rfind(".out.wav", 0), 0u) << entry.path();
    }
    EXPECT_NE(result.error_output.find("out.wav"), std::string::npos) << result.error_output;
}

TEST(Recording, SigtermLeavesCompleteRecordingsOfWhatWasRecorded)
{
    if (!video_recording_built() || !ffmpeg_available()) {
        GTEST_SKIP() << "no video support or no ffmpeg";
    }
    if (!testing::strace_works()) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    LaamaRun run("recording_sigterm");
    std::ofstream(run.directory() / "keys.txt") << testing::keys_to_a_long_chat();
    // Unlike a signal during the finishing, one during the show lets the recordings be completed,
    // so this older file has to be replaced.
    std::ofstream(run.directory() / "run.mp4") << "an older video";
    const auto result = run.run_until_terminated("--headless --keys keys.txt --video run.mp4 --cast run.cast --storyboard run.png");
    EXPECT_EQ(result.status, 143) << result.error_output;
    const std::string probe = command_output("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" +
                                             (run.directory() / "run.mp4").string() + "'");
    // ffprobe prints one line for each stream, here the picture and then the sound. The older text
    // file is no video and would give no such lines.
    EXPECT_EQ(probe, "h264\naac\n");
    const auto cast = testing::lines_of(read_file(run.directory() / "run.cast"));
    // At least the header and one event; a cast with a header alone would record nothing of the
    // show.
    ASSERT_GE(cast.size(), 2u);
    EXPECT_EQ(cast.front().rfind("{\"version\": 2, \"width\": 80, \"height\": 25", 0), 0u) << cast.front();
    // Each event is a JSON array on a line of its own, so a closing bracket at the very end shows
    // that the last one was not cut off.
    EXPECT_EQ(cast.back().back(), ']');
    png_image image{};
    // libpng's simplified interface wants the structure zeroed and the version set before the
    // first call, which otherwise fails.
    image.version = PNG_IMAGE_VERSION;
    // Reads only the header, so this shows that the file begins as a valid PNG without decoding
    // its pixels. The result is nonzero on success.
    EXPECT_NE(png_image_begin_read_from_file(&image, (run.directory() / "run.png").c_str()), 0);
    // The read is never finished, so what libpng allocated for it has to be released here.
    png_image_free(&image);
    for (const auto& entry : std::filesystem::directory_iterator(run.directory())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace laama
