/*
 * Starts the built program as a child process and judges it from outside, by its exit status,
 * standard error and the files it leaves. Most tests feed it a key script and then read numbered
 * snapshots plus "final". A snapshot has 29 lines: 25 screen rows at indexes 0 to 24, then the
 * cursor at 25, the attribute at 27 and the time at 28. Times come from the program clock that the
 * script's waits move, so they are compared exactly. The signal tests instead depend on when a
 * signal arrives, which strace or a shell loop controls.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/run_laama.h"

namespace laama {
namespace {

using testing::LaamaRun;
using testing::read_file;

// Rows are compared whole, so a blank row has to be all 80 spaces and not an empty string.
const std::string blank_row(80, ' ');

// The size assertion guards the fixed indexes below it. When it fails it leaves only this helper,
// and the calling test goes on. The time line is checked by its prefix alone, because its value
// depends on the caller's script.
void expect_blank_end_screen(const testing::RunResult& result)
{
    const auto final_screen = result.snapshot("final");
    ASSERT_EQ(final_screen.size(), 29u);
    for (int row = 0; row < 25; ++row) {
        EXPECT_EQ(final_screen[row], blank_row) << "row " << row + 1;
    }
    EXPECT_EQ(final_screen[25], "cursor 1 1");
    EXPECT_EQ(final_screen[28].rfind("time ", 0), 0u) << final_screen[28];
    EXPECT_EQ(final_screen[27], "attr 0x07");
    // The page file is held to its size only; what the screen shows is checked through the text
    // rows above.
    EXPECT_EQ(read_file(result.snapshots() / "final.page").size(), 4096u);
}

TEST(ProgramFlow, NoToBothQuestionsEndsOnABlankScreen)
{
    LaamaRun run("no_no");
    // One Enter for each title, then Down Enter at each question: Down moves from yes to no, and
    // Enter alone would accept yes.
    const auto result = run.run("Enter Enter Down Enter Down Enter");
    EXPECT_EQ(result.status, 0) << result.error_output;
    expect_blank_end_screen(result);
    // The capture comes from the chat, and a no to the second question means that no chat takes
    // place.
    EXPECT_FALSE(std::filesystem::exists(run.directory() / "laama.cap"));
}

TEST(ProgramFlow, TheQuestionsStandInTheFrame)
{
    LaamaRun run("questions");
    const auto result = run.run("Enter Enter Down Enter Down Enter");
    ASSERT_EQ(result.status, 0) << result.error_output;
    // Snapshots are numbered in the order they are taken, so one more or one fewer before a
    // question shifts the names used here.
    const auto first = result.snapshot("0003");
    // The length counts characters, not bytes: this text is 40 characters long, though its ä and Ä
    // take two bytes each in UTF-8.
    EXPECT_EQ(testing::characters(first[10], 17, 40), "hAlUaTk0 t1eTäÄ m1tEn kAnNu pErUstEtAaN?");
    EXPECT_EQ(testing::characters(first[13], 31, 3), "███");
    // The cursor line counts from 1 while the vector counts from 0, so row 14 here is index 13,
    // the row of the blocks checked above.
    EXPECT_EQ(first[25], "cursor 35 14");
    const auto second = result.snapshot("0006");
    EXPECT_EQ(testing::characters(second[10], 10, 54), "hAlUaTk0 t1eTäÄ m1lTä tUnTuiSi oLlA oMaN kAnNuN sYs0b?");
}

TEST(ProgramFlow, AnArrowKeyAtTheFirstTitleSkipsTheSecondTitleHold)
{
    LaamaRun run("arrow");
    // An arrow key is two codes, 0 and then a scan code. The 0 ends the first hold and the scan
    // code is left for the second, so this script needs one key fewer than the others before its
    // first Down.
    const auto result = run.run("Up Down Enter Down Enter");
    EXPECT_EQ(result.status, 0) << result.error_output;
    // The scan code ends the second hold at once: no stirring time passed.
    EXPECT_EQ(result.snapshot("0002")[28], "time 45");
    expect_blank_end_screen(result);
}

TEST(ProgramFlow, TitlesAreHeldUntilAKeyComes)
{
    LaamaRun run("hold");
    // Each wait delays the key after it, and the title's snapshot carries the time at which that
    // key came: 1500, then 1500 + 700 = 2200. A hold that ended without its key would show a
    // smaller time.
    const auto result = run.run("wait:1500 Enter wait:700 Enter Down Enter Down Enter");
    EXPECT_EQ(result.status, 0) << result.error_output;
    EXPECT_EQ(result.snapshot("0001")[28], "time 1500");
    EXPECT_EQ(result.snapshot("0002")[28], "time 2200");  // 700 ms after the first was taken
}

TEST(ProgramFlow, TheSameScriptGivesTheSameSnapshotsEveryTime)
{
    const std::string script = "wait:321 Enter wait:45 \"x\" Enter Enter Esc wait:3000 Enter Esc";
    LaamaRun first("same_1");
    LaamaRun second("same_2");
    const auto a = first.run(script);
    const auto b = second.run(script);
    // The two statuses need only agree; which status this script ends with does not matter here.
    EXPECT_EQ(a.status, b.status);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(a.snapshots())) {
        names.push_back(entry.path().filename().string());
    }
    // Without this, a run that wrote no snapshots would pass, as the loop below would compare
    // nothing.
    EXPECT_FALSE(names.empty());
    for (const auto& name : names) {
        EXPECT_EQ(read_file(a.snapshots() / name), read_file(b.snapshots() / name)) << name;
    }
}

TEST(ProgramFlow, AUsedUpScriptEndsWithStatus3AndAFinalSnapshot)
{
    LaamaRun run("used_up");
    // These two keys get past the titles only, so the script runs dry at the first question. The
    // final snapshot must still show that question's blocks.
    const auto result = run.run("Enter Enter");
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.error_output.find("key script was used up"), std::string::npos) << result.error_output;
    EXPECT_EQ(testing::lines_of(result.error_output).size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(result.snapshots() / "final.txt"));
    EXPECT_EQ(testing::characters(result.snapshot("final")[13], 31, 3), "███");
}

TEST(ProgramFlow, BadCommandLinesAreRefusedWithOneLineAndStatus2)
{
    // Each case gives the content of keys.txt, the arguments, and the whole of standard error,
    // newline included. In the first, Bogus follows two blanks on the second line, hence 2:3. The
    // clashing output names are spelled differently on purpose, such as out and ./out, so
    // comparing the arguments as plain text would not find them.
    const struct {
        const char* script;
        const char* arguments;
        const char* message;
    } cases[] = {
        {"Enter\n  Bogus", "--headless --keys keys.txt", "laama: keys.txt:2:3: unknown key name 'Bogus'\n"},
        {"", "--headless --keys missing.txt",
         "laama: missing.txt: cannot read the key script: No such file or directory\n"},
        {"", "--headless --keys . --snapshots snapshots", "laama: .: cannot read the key script: Is a directory\n"},
        {"", "--headless --keys /dev/zero --snapshots snapshots",
         "laama: /dev/zero: the key script is larger than 1 MiB\n"},
        {"Enter", "--headless --keys keys.txt --snapshots snapshots --wav ./keys.txt",
         "laama: --wav ./keys.txt names the key script\n"},
        {"Enter", "--headless --keys keys.txt --snapshots snapshots --wav out --cast ./out",
         "laama: --cast ./out names the file of --wav\n"},
        {"Enter", "--headless --keys keys.txt --snapshots snapshots --wav snapshots/final.txt",
         "laama: --wav snapshots/final.txt has the name of a snapshot in --snapshots snapshots\n"},
        {"Enter", "--headless --keys keys.txt --snapshots snapshots/ --cast snapshots/0001.txt",
         "laama: --cast snapshots/0001.txt has the name of a snapshot in --snapshots snapshots/\n"},
        {"Enter", "--headless --keys keys.txt --snapshots snapshots --wav ./snapshots/0012.page",
         "laama: --wav ./snapshots/0012.page has the name of a snapshot in --snapshots snapshots\n"},
        {"\"moi\nEnter", "--headless --keys keys.txt --snapshots snapshots",
         "laama: keys.txt:1:1: unterminated text: no closing quote on its line\n"},
        {"", "--headless", "laama: --headless needs --keys FILE\n"},
        {"", "--frobnicate", "laama: unknown option '--frobnicate' (see laama --help)\n"},
        {"", "--keys", "laama: --keys needs a value\n"},
        {"", "--terminal --keys keys.txt --snapshots x", "laama: --snapshots works only with --headless\n"},
        {"", "--headless --window --keys keys.txt", "laama: choose one front end: --window conflicts with an earlier choice\n"},
    };
    for (const auto& c : cases) {
        LaamaRun run("bad");
        // Written for every case, even those whose arguments name another script or none; an empty
        // script gives an empty file.
        std::ofstream(run.directory() / "keys.txt") << c.script;
        const auto result = run.run_raw(c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_EQ(result.error_output, c.message) << c.arguments;
        // A refusal has to come before any output is made, so not even the snapshot directory may
        // be there.
        EXPECT_FALSE(std::filesystem::exists(run.directory() / "snapshots")) << c.arguments;
    }
}

TEST(ProgramFlow, HelpAndVersionGoToStandardOutputWithStatus0)
{
    for (const char* arguments : {"--version", "-V", "--help", "-h"}) {
        LaamaRun run("about");
        const auto result = run.run_raw(arguments);
        EXPECT_EQ(result.status, 0) << arguments;
        EXPECT_EQ(result.error_output, "") << arguments;
        const auto lines = testing::lines_of(read_file(run.directory() / "stdout.txt"));
        ASSERT_GE(lines.size(), 3u) << arguments;
        // Picks out -V by its second character and --version by its third. For -h the third is the
        // terminating null, so the index stays within the string.
        if (arguments[1] == 'V' || arguments[2] == 'v') {
            EXPECT_EQ(lines[0], "laama " LAAMA_VERSION);
            EXPECT_TRUE(lines[1].starts_with("Copyright (C) ")) << lines[1];
            EXPECT_TRUE(lines[2].starts_with("License GPLv2+")) << lines[2];
        } else {
            EXPECT_TRUE(lines[0].starts_with("Usage: laama ")) << lines[0];
        }
    }
}

TEST(ProgramFlow, SigtermEndsTheRunWithStatus143AndAFinalSnapshot)
{
    if (!testing::strace_works()) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    LaamaRun run("sigterm");
    std::ofstream(run.directory() / "keys.txt") << testing::keys_to_a_long_chat();
    const auto result = run.run_until_terminated("--headless --keys keys.txt --snapshots snapshots");
    // 143 is 128 + 15, the shell's convention for a process ended by SIGTERM.
    EXPECT_EQ(result.status, 143) << result.error_output;
    const auto final_screen = result.snapshot("final");
    ASSERT_EQ(final_screen.size(), 29u);
    EXPECT_EQ(final_screen[28].rfind("time ", 0), 0u) << final_screen[28];
}

// A FIFO as the key script waits for a writer; an ending signal ends that
// wait at once, with its status.
TEST(ProgramFlow, ASignalWhileTheKeyScriptIsAwaitedEndsTheStartWithItsStatus)
{
    LaamaRun run("keys_fifo");
    // Opening a FIFO for reading blocks until someone opens it for writing. Nothing here ever
    // does, so only the signal can end the wait.
    ASSERT_EQ(::mkfifo((run.directory() / "keys.fifo").c_str(), 0600), 0);
    for (const char* arguments : {"--headless --keys keys.fifo", "--keys keys.fifo"}) {
        // SIGTERM once the program catches it (bit 15 of SigCgt); a start
        // that cannot be cut short is killed after a minute.
        const std::string command = "cd '" + run.directory().string() + "' && (timeout -s KILL 60 '" LAAMA_BINARY
                                    "' " + std::string(arguments) +
                                    " </dev/null >stdout.txt 2>stderr.txt & pid=$!; "
                                    "until [ $(( 0x$(sed -n 's/^SigCgt:[[:space:]]*//p' /proc/$pid/status"
                                    " 2>/dev/null || echo 0) & 0x4000 )) -ne 0 ] || ! kill -0 $pid 2>/dev/null;"
                                    " do sleep 0.01; done; kill -TERM $pid; wait $pid)";
        // The lowest bit of the SigCgt mask stands for signal 1, so signal 15 is 1 << 14 = 0x4000.
        // The loop also stops once the process is gone, so a start that fails early cannot hang
        // the test.
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << arguments;
        EXPECT_EQ(WEXITSTATUS(raw), 143) << arguments;
        // The interrupted wait must not be reported as a key script that could not be read.
        EXPECT_EQ(read_file(run.directory() / "stderr.txt"), "") << arguments;
    }
}

// strace sends SIGTERM at each change of a signal's disposition, from the
// first handler put in place to the last put back: every one decides the
// status, also those after the show has ended.
TEST(ProgramFlow, AnEndingSignalAtAnyChangeOfTheHandlersGivesItsStatus)
{
    if (!testing::strace_works()) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    LaamaRun run("late_signal");
    std::ofstream(run.directory() / "keys.txt") << "Enter Enter Down Enter Down Enter";
    const std::string program = "'" LAAMA_BINARY "' --headless --keys keys.txt --cast run.cast";
    const std::string in_directory = "cd '" + run.directory().string() + "' && ";
    // A first run without any signal lists the rt_sigaction calls, one to a line, to learn how
    // many there are. Leak detection is off because LeakSanitizer does not work under a tracer.
    ASSERT_EQ(std::system((in_directory + "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=rt_sigaction -o calls.txt " +
                           program + " >/dev/null 2>&1").c_str()),
              0);
    const auto calls = static_cast<int>(testing::lines_of(read_file(run.directory() / "calls.txt")).size());
    // A trace that came out empty or short would leave the loop below with little or nothing to
    // check.
    ASSERT_GT(calls, 40);
    // Runs the whole program once per call, counting from 1 as strace's "when" does. This relies
    // on the same script making the same calls in each run.
    for (int when = 1; when <= calls; ++when) {
        const int raw = std::system((in_directory + testing::strace_sending("SIGTERM", "rt_sigaction", when) + program +
                                     " >/dev/null 2>&1").c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 143) << "at rt_sigaction " << when << " of " << calls;
    }
}

}  // namespace
}  // namespace laama
