#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "capture_lines.h"
#include "support/run_laama.h"

namespace laama {
namespace {

using testing::capture_lines;
using testing::LaamaRun;
using testing::read_file;

// Any key at both titles, no to the story, yes to the chat.
const std::string to_the_chat = R"("a" "b" Down Enter Enter )";
// Three typed lines, each long after its remark has been typed.
const std::string three_lines = R"(wait:30000 "hei" Enter wait:30000 "moi" Backspace "o" Enter wait:30000 "kolmas" Enter )";

// UTF-8 text padded with blanks to the 80 characters of a snapshot row.
std::string padded(const std::string& text)
{
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the two bytes of "ä"
    // count as one character. The text may have at most 80 characters: a negative difference would
    // turn into a huge size_t.
    const auto characters = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    return text + std::string(static_cast<std::size_t>(80 - characters), ' ');
}

// The lines typed after the remarks, in order.
std::vector<std::string> typed_lines(const std::vector<std::string>& lines)
{
    // A remark is a line that starts with "> ", and the line after it is what was typed. The bound
    // i + 1 copes with an empty capture and passes over a remark that ends the file, so four
    // remarks with the last one unanswered give three lines.
    std::vector<std::string> typed;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind("> ", 0) == 0) {
            typed.push_back(lines[i + 1]);
        }
    }
    return typed;
}

// The footer starts at the blank line before the last "Automatic Disconnect Completed!". The size
// of the list stands for "not found"; the ASSERT then leaves only this helper, and the calling
// test goes on.
void expect_footer(const std::vector<std::string>& lines)
{
    std::size_t start = lines.size();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i] == "Automatic Disconnect Completed!") {
            start = i - 1;
        }
    }
    ASSERT_LT(start, lines.size()) << "no footer";
    // Blank line, message and blank line are three of these, so three to six more lines may follow
    // up to the end of the capture.
    const std::size_t footer_lines = lines.size() - start;
    EXPECT_GE(footer_lines, 6u);
    EXPECT_LE(footer_lines, 9u);
    EXPECT_EQ(lines[start], "");
    EXPECT_EQ(lines[start + 2], "");
}

TEST(ChatRun, AChatEndedByEscLeavesAWholeCaptureAndPointsToIt)
{
    LaamaRun run("chat_esc");
    // The temporary stream closes the file at the end of this statement, so the old text is on
    // disk before the program starts. The new capture has to replace it, not be added after it.
    std::ofstream(run.directory() / "laama.cap") << "an earlier capture\n";
    const auto result =
        run.run(to_the_chat + three_lines + "wait:30000 Esc wait:30000 Enter wait:30000 Enter wait:30000 Enter");
    ASSERT_EQ(result.status, 0) << result.error_output;

    const auto lines = capture_lines(read_file(run.directory() / "laama.cap"));
    // The 6 is the shortest footer that expect_footer accepts, and four remarks with their typed
    // lines make the 8.
    ASSERT_GE(lines.size(), 5u + 8u + 6u);
    EXPECT_NE(lines[0], "an earlier capture");
    EXPECT_FALSE(lines[0].empty());
    EXPECT_NE(lines[0].rfind("> ", 0), 0u);
    const auto typed = typed_lines(lines);
    ASSERT_GE(typed.size(), 4u);
    EXPECT_EQ(typed[0], "hei");
    // Backspace takes nothing back: "moi", Backspace, "o" is kept as "moi.o", with a full stop
    // where the key was pressed.
    EXPECT_EQ(typed[1], "moi.o");
    EXPECT_EQ(typed[2], "kolmas");
    // Esc at the fourth remark leaves an empty typed line.
    EXPECT_EQ(typed[3], "");
    expect_footer(lines);

    const auto end_screen = result.snapshot("final");
    // The text of a snapshot has 29 lines: indexes 0 to 24 are the screen rows and 25 is the
    // cursor.
    ASSERT_EQ(end_screen.size(), 29u);
    EXPECT_EQ(end_screen[2], padded("Lue vittu tiedosto saatana laama.cap ja kuole nauruun!!!"));
    EXPECT_EQ(end_screen[25], "cursor 1 5");
}

// Typed as a new user would: 85 letters in one go, then Enter.
TEST(ChatRun, ALineTypedPastColumn79KeepsEveryLetter)
{
    // The alphabet repeats every 26 letters, so letter 79 (79 % 26 = 1) is "b" and the six letters
    // past the first 79 are "bcdefg". A letter lost or doubled at the break would show.
    std::string letters;
    for (int i = 0; i < 85; ++i) {
        letters += static_cast<char>('a' + i % 26);
    }
    LaamaRun run("chat_long_line");
    const auto result = run.run(to_the_chat + "wait:30000 \"" + letters + "\" Enter wait:30000 Esc wait:30000 Enter " +
                                "wait:30000 Enter wait:30000 Enter");
    ASSERT_EQ(result.status, 0) << result.error_output;
    const auto lines = capture_lines(read_file(run.directory() / "laama.cap"));
    const auto typed = typed_lines(lines);
    // The full line ends the exchange; the rest is typed into the next one.
    ASSERT_GE(typed.size(), 2u);
    EXPECT_EQ(typed[0], letters.substr(0, 79));
    EXPECT_EQ(typed[1], letters.substr(79));
}

// The set-up is a plain function pointer, so the lambdas given for it can't capture anything; they
// get the path of the capture instead.
struct FailureCase {
    const char* name;
    void (*set_up)(const std::filesystem::path& capture);
    const char* reason;
};

class ChatRunFailure : public ::testing::TestWithParam<FailureCase> {};

// The chat runs to its end and the end screen tells why nothing was kept.
TEST_P(ChatRunFailure, TheEndScreenSaysTheCaptureCouldNotBeWritten)
{
    const FailureCase& c = GetParam();
    LaamaRun run(std::string("chat_failure_") + c.name);
    // Runs after LaamaRun has given the directory and before the program starts, so the obstacle
    // is already there when the capture is to be written.
    c.set_up(run.directory() / "laama.cap");
    const auto result = run.run(to_the_chat + three_lines + "wait:30000 Esc wait:30000 Enter wait:30000 Enter");
    ASSERT_EQ(result.status, 0) << result.error_output;
    const auto end_screen = result.snapshot("final");
    ASSERT_EQ(end_screen.size(), 29u);
    EXPECT_EQ(end_screen[2], padded(std::string("voi vittu, laama.cap ei menny levylle: ") + c.reason));
    EXPECT_EQ(end_screen[25], "cursor 1 5");
}

INSTANTIATE_TEST_SUITE_P(
    Captures, ChatRunFailure,
    ::testing::Values(
        FailureCase{"DirectoryInTheWay", [](const auto& capture) { std::filesystem::create_directory(capture); },
                    "sen niminen hakemisto on tiellä"},
        FailureCase{"SymbolicLinkInTheWay",
                    [](const auto& capture) { std::filesystem::create_symlink("/dev/null", capture); },
                    "sen paikalla on joku linkki"},
        FailureCase{"HardLinkInTheWay",
                    [](const auto& capture) {
                        // A hard link needs an existing file, so "other" is written and closed
                        // first; laama.cap then becomes its second name.
                        std::ofstream(capture.parent_path() / "other") << "keep";
                        std::filesystem::create_hard_link(capture.parent_path() / "other", capture);
                    },
                    "filulla on toinenki nimi"},
        FailureCase{"FifoInTheWay", [](const auto& capture) { ::mkfifo(capture.c_str(), 0600); },
                    "se ei oo tavallinen filu"}),
    [](const auto& info) { return std::string(info.param.name); });

// Hours of program clock, ten minutes at a time.
std::string long_wait()
{
    // 100 waits of 600000 ms make 1000 minutes, over 16 hours of program clock. The blank after
    // each wait keeps it apart from the next.
    std::string waits;
    for (int i = 0; i < 100; ++i) {
        waits += "wait:600000 ";
    }
    return waits;
}

// A run on a script that ends in a very long wait, ended from outside as
// the capture's line of the fourth remark is written: strace, in front of
// the program, sends the signal as that write returns.
class RunEndedAtTheFourthRemark {
public:
    explicit RunEndedAtTheFourthRemark(const std::filesystem::path& directory) : directory_(directory)
    {
        std::ofstream(directory / "keys.txt") << to_the_chat + three_lines + long_wait();
    }

    // The index of the write that ends the fourth remark's line, from a run
    // with every write told; 0 when none did.
    int fourth_remark_write() const
    {
        run("strace -f -qq -s 4096 -e trace=write -o writes.txt");
        int index = 0;
        bool third_line_written = false;
        std::istringstream writes(read_file(directory_ / "writes.txt"));
        for (std::string line; std::getline(writes, line);) {
            if (line.find("write(") == std::string::npos) {
                continue;
            }
            ++index;
            if (line.find("\"kolmas\\r\\n\"") != std::string::npos) {
                third_line_written = true;
            } else if (third_line_written && line.find("\"> ") != std::string::npos) {
                return index;
            }
        }
        return 0;
    }

    // Runs it to SIGTERM; returns its status.
    int end_with_sigterm(int write) const { return run(testing::strace_sending("SIGTERM", "write", write)); }

    // Runs it until that write is done, held there by strace, then kills
    // it; returns the raw wait status of strace, which dies as it did.
    int end_with_sigkill(int write) const
    {
        const pid_t tracer = ::fork();
        if (tracer == 0) {
            if (::chdir(directory_.c_str()) != 0) {
                ::_exit(120);
            }
            const int out = ::open("output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            const std::string hold = "inject=write:delay_exit=60000000:when=" + std::to_string(write);
            ::execlp("strace", "strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=write", "-e", hold.c_str(),
                     LAAMA_BINARY, "--headless", "--keys", "keys.txt", static_cast<char*>(nullptr));
            ::_exit(121);
        }
        const bool held = wait_for_the_fourth_remark();
        // The program is the tracer's one child.
        std::istringstream children(read_file("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) +
                                              "/children"));
        pid_t laama = 0;
        children >> laama;
        ::kill(held && laama > 0 ? laama : tracer, SIGKILL);
        int status = 0;
        ::waitpid(tracer, &status, 0);
        return status;
    }

private:
    int run(const std::string& tracer) const
    {
        const std::string command = "cd '" + directory_.string() + "' && ASAN_OPTIONS=detect_leaks=0 " + tracer +
                                    " '" LAAMA_BINARY "' --headless --keys keys.txt >output.txt 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Until the capture holds the third typed line and a remark after it;
    // false after 30 s.
    bool wait_for_the_fourth_remark() const
    {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < give_up) {
            const std::string capture = read_file(directory_ / "laama.cap");
            const std::size_t third = capture.find("\r\nkolmas\r\n");
            if (third != std::string::npos && capture.find("\r\n> ", third + 8) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::filesystem::path directory_;
};

// Shared by both signals: the capture must end with a whole line, and the fourth remark must have
// been written without waiting for its answer. typed_lines leaves that remark out, which is why
// exactly three typed lines are expected.
void expect_lines_before_the_cut(const std::string& capture)
{
    ASSERT_GE(capture.size(), 2u);
    EXPECT_EQ(capture.substr(capture.size() - 2), "\r\n");
    const auto lines = capture_lines(capture);
    const auto typed = typed_lines(lines);
    ASSERT_EQ(typed.size(), 3u);
    EXPECT_EQ(typed[0], "hei");
    EXPECT_EQ(typed[1], "moi.o");
    EXPECT_EQ(typed[2], "kolmas");
    // The fourth remark, written as its exchange began, ends the file.
    EXPECT_EQ(lines.back().rfind("> ", 0), 0u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Automatic Disconnect Completed!"), 0);
}

TEST(ChatRun, AKilledChatKeepsEveryCompletedLine)
{
    if (!testing::strace_works()) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    LaamaRun run("chat_killed");
    const RunEndedAtTheFourthRemark laama(run.directory());
    const int write = laama.fourth_remark_write();
    ASSERT_GT(write, 0) << read_file(run.directory() / "laama.cap");
    const int status = laama.end_with_sigkill(write);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    expect_lines_before_the_cut(read_file(run.directory() / "laama.cap"));
}

TEST(ChatRun, SigtermEndsTheChatWithStatus143AndAClosedCapture)
{
    if (!testing::strace_works()) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    LaamaRun run("chat_terminated");
    const RunEndedAtTheFourthRemark laama(run.directory());
    const int write = laama.fourth_remark_write();
    ASSERT_GT(write, 0) << read_file(run.directory() / "laama.cap");
    EXPECT_EQ(laama.end_with_sigterm(write), 143);
    expect_lines_before_the_cut(read_file(run.directory() / "laama.cap"));
}

}  // namespace
}  // namespace laama
