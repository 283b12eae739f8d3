// The real program on a pseudo-terminal whose far end plays an emulator
// that does, or does not, honour the request to grow.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <string>

namespace laama {
namespace {

using Clock = std::chrono::steady_clock;

// laama --terminal on a pseudo-terminal of the given size; the test is the emulator.
class PseudoTerminalRun {
public:
    // The child starts with the pseudo-terminal as its standard streams and the size already set.
    // It leaves only by exec or _exit, so it never runs on as a second copy of the test. When
    // forkpty fails, pid_ is -1 and started() is false.
    PseudoTerminalRun(unsigned short rows, unsigned short columns)
    {
        winsize size{};
        size.ws_row = rows;
        size.ws_col = columns;
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            // The exec comes after this change of directory, so LAAMA_BINARY has to be an absolute
            // path.
            if (::chdir(std::filesystem::temp_directory_path().c_str()) != 0) {
                ::_exit(127);
            }
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::unsetenv("COLORTERM");
            ::execl(LAAMA_BINARY, LAAMA_BINARY, "--terminal", "--mute", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // status_ stays negative until wait_for_exit() has reaped the child, so the kill is for a run
    // that a failed ASSERT left early. A reaped pid must not be signalled, as it may belong to
    // another process by then.
    ~PseudoTerminalRun()
    {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    // One object owns the pid and the descriptor; a copy would kill and close them twice.
    PseudoTerminalRun(const PseudoTerminalRun&) = delete;
    PseudoTerminalRun& operator=(const PseudoTerminalRun&) = delete;

    // Tells only that the fork worked. A program that could not be executed shows up later as exit
    // status 127.
    bool started() const { return pid_ > 0; }
    const std::string& output() const { return output_; }

    // Reads what the program writes until `done` holds, the program ends or 10 s pass.
    template <typename Done>
    bool read_until(Done done)
    {
        const auto give_up = Clock::now() + std::chrono::seconds(10);
        while (!done() && Clock::now() < give_up) {
            pollfd from_program{master_, POLLIN, 0};
            // The short poll lets the loop look at the deadline and at `done` even while the
            // program is silent.
            if (::poll(&from_program, 1, 50) > 0) {
                char bytes[4096];
                const ssize_t count = ::read(master_, bytes, sizeof bytes);
                // On Linux the read fails with EIO once the far end is closed, so -1 counts as the
                // end just as 0 does.
                if (count <= 0) {
                    break;  // the program closed its end
                }
                output_.append(bytes, static_cast<std::size_t>(count));
            }
        }
        // Asked once more, because the loop also ends on a closed terminal or the deadline.
        return done();
    }
    // Searches everything read since the start, so a sequence split over two reads is found, and
    // so is one that came before the call.
    bool read_until_seen(const std::string& wanted)
    {
        return read_until([&] { return output_.find(wanted) != std::string::npos; });
    }

    // Setting the size on the master end makes the kernel send SIGWINCH to the terminal's
    // foreground process group.
    void resize(unsigned short rows, unsigned short columns) const
    {
        winsize size{};
        size.ws_row = rows;
        size.ws_col = columns;
        ::ioctl(master_, TIOCSWINSZ, &size);
    }
    void type(const std::string& bytes) const
    {
        EXPECT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The condition never holds, so this reads until the program closes its end or the time is up.
    // Without the reading, a program with much left to write could block on a full terminal and
    // not exit.
    int wait_for_exit()
    {
        read_until([] { return false; });
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        // 256 stands for death by a signal; no real exit status goes above 255.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 256;
        return status_;
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    std::string output_;
};

// Saves the window title on xterm's title stack, then sets the show's own. The tests also wait for
// it as the sign that the start-up's questions are over.
const std::string title_pushed = "\x1b[22;0t\x1b]0;laama - any key goes on, Ctrl-C quits\x07";
const std::string title_popped = "\x1b[23;0t";

TEST(TerminalGrowRequest, AGrownTerminalShowsTheShowAndIsPutBackAtExit)
{
    // The sequence is CSI 8 ; rows ; columns t. Each side asked for is the larger of the
    // terminal's own and 25 or 80, so 10x200 asks for 25x200 and gets 10x200 back at exit.
    const struct {
        unsigned short rows, columns;
        const char* request;
        const char* restore;
    } cases[] = {
        {24, 80, "\x1b[8;25;80t", "\x1b[8;24;80t"},
        {25, 70, "\x1b[8;25;80t", "\x1b[8;25;70t"},
        {20, 60, "\x1b[8;25;80t", "\x1b[8;20;60t"},
        {10, 200, "\x1b[8;25;200t", "\x1b[8;10;200t"},
    };
    for (const auto& c : cases) {
        PseudoTerminalRun run(c.rows, c.columns);
        ASSERT_TRUE(run.started());
        // The + 1 skips the escape byte, so a failure prints readable text such as [8;25;80t.
        ASSERT_TRUE(run.read_until_seen(c.request)) << c.request + 1;
        // Plays the emulator that obeys: 20x60 becomes 25x80, and 10x200 becomes 25x200.
        run.resize(std::max<unsigned short>(c.rows, 25), std::max<unsigned short>(c.columns, 80));
        const std::size_t grown_at = run.output().size();
        // The first picture comes in thousands of bytes.
        EXPECT_TRUE(run.read_until([&] { return run.output().size() > grown_at + 2000; })) << c.request + 1;
        run.type("\x03");
        // 130 is 128 + 2, the shell's way of telling an end by SIGINT.
        EXPECT_EQ(run.wait_for_exit(), 130) << c.request + 1;
        const std::string& out = run.output();
        EXPECT_EQ(out.find("laama needs a terminal"), std::string::npos) << c.request + 1;
        EXPECT_NE(out.find(title_pushed), std::string::npos) << c.request + 1;
        const std::size_t restored_at = out.rfind(c.restore);
        ASSERT_NE(restored_at, std::string::npos) << c.request + 1;
        // Putting the size back counts only after the growth, hence the last match and its place
        // in the output.
        EXPECT_GT(restored_at, grown_at) << c.request + 1;
        EXPECT_NE(out.rfind(title_popped), std::string::npos) << c.request + 1;
    }
}

TEST(TerminalGrowRequest, ATerminalThatStaysSmallGetsTheMessageAndNoResizeAtExit)
{
    PseudoTerminalRun run(24, 80);
    ASSERT_TRUE(run.started());
    // The message is looked for in two pieces, so nothing is assumed about the bytes between its
    // lines. It gives columns before rows, the escape sequence rows before columns.
    ASSERT_TRUE(run.read_until_seen("laama needs a terminal of at least 80x25; this one is 80x24. The terminal did"));
    ASSERT_TRUE(run.read_until_seen("not grow when asked: make its window at least 80x25. Ctrl-C quits."));
    EXPECT_NE(run.output().find("\x1b[8;25;80t"), std::string::npos);
    run.type("\x03");
    EXPECT_EQ(run.wait_for_exit(), 130);
    EXPECT_EQ(run.output().find("\x1b[8;24;80t"), std::string::npos);
}

TEST(TerminalGrowRequest, ALargeEnoughTerminalIsNotAskedToChange)
{
    // Exactly the smallest size that is enough.
    PseudoTerminalRun run(25, 80);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.read_until_seen(title_pushed));
    // The result is not checked; this only lets the show draw for a while before Ctrl-C.
    run.read_until([&] { return run.output().size() > 2000; });
    run.type("\x03");
    EXPECT_EQ(run.wait_for_exit(), 130);
    EXPECT_FALSE(std::regex_search(run.output(), std::regex("\x1b\\[8;[0-9]*;[0-9]*t")));
}

TEST(TerminalCharacterWidths, ATerminalThatDrawsBlocksTwoCellsWideIsRefusedWithWhatToChange)
{
    const struct {
        const char* answer;
        int status;
    } cases[] = {
        {"\x1b[7;2R", 130},  // one cell: the show runs
        {"\x1b[7;3R", 2},
        {"", 130},  // no answer: the show runs
    };
    for (const auto& c : cases) {
        PseudoTerminalRun run(25, 80);
        ASSERT_TRUE(run.started());
        // A full block drawn from column 1, then a request for the cursor's position. The answer's
        // second number is the column: 2 after a block one cell wide, 3 after one of two cells.
        ASSERT_TRUE(run.read_until_seen("\r\xe2\x96\x88\x1b[6n"));
        run.type(c.answer);
        // A refused run ends by itself with status 2; the others need Ctrl-C.
        if (c.status == 130) {
            ASSERT_TRUE(run.read_until([&] { return run.output().size() > 2000; })) << c.answer + 1;
            run.type("\x03");
        }
        EXPECT_EQ(run.wait_for_exit(), c.status) << c.answer + 1;
        const bool refused = run.output().find("laama: the terminal draws the page's block and line characters two "
                                               "cells wide (ambiguous-width characters set to wide); set them to "
                                               "narrow in its settings or use --headless --keys FILE instead") !=
                             std::string::npos;
        EXPECT_EQ(refused, c.status == 2) << c.answer + 1;
        if (refused) {
            // Refused before anything of the terminal changed: nothing to put back either.
            for (const char* change : {"\x1b[3 q", "\x1b[2 q", "\x1b]12;rgb", "\x1b]112", "\x1b[22;0t", "\x1b[23;0t"}) {
                EXPECT_EQ(run.output().find(change), std::string::npos) << ::testing::PrintToString(change);
            }
        }
    }
}

TEST(TerminalCursorLook, ATerminalThatTellsItsCursorGetsExactlyThatBack)
{
    // The last palette question, then the request for device attributes, whose reply closes each
    // set of answers below.
    const std::string questions_end = "\x1b]4;255;?\x07\x1b[c";
    // Tries out the resets: default shape, ask for the shape, set a colour, reset it, ask for the
    // colour.
    const std::string probe = "\x1b[0 q\x1bP$q q\x1b\\\x1b]12;rgb:aa/aa/aa\x07\x1b]112\x07\x1b]12;?\x07\x1b[c";
    // In the first case shape 5 comes back as 1 after the reset, so 5 is set outright, while black
    // survives and the plain colour reset will do. In the second, shape 2 survives, so the default
    // is enough, but cccc comes back as aaaa and has to be set by value.
    const struct {
        const char* name;
        std::string answers;
        std::string probe_answers;
        std::string restore;
    } cases[] = {
        {"a blinking bar in black, which a reset gives back",
         "\x1bP1$r5 q\x1b\\\x1b]12;rgb:0000/0000/0000\x07\x1b[?64;1c", "\x1bP1$r1 q\x1b\\\x1b]12;rgb:0000/0000/0000\x1b\\\x1b[?64;1c",
         "\x1b[5 q\x1b]112\x07"},
        {"a reset ignored, a default that gives the shape back", "\x1bP1$r2 q\x1b\\\x1b]12;rgb:cccc/cccc/cccc\x07\x1b[?64;1c",
         "\x1bP1$r2 q\x1b\\\x1b]12;rgb:aaaa/aaaa/aaaa\x07\x1b[?64;1c", "\x1b[0 q\x1b]12;rgb:cccc/cccc/cccc\x07"},
    };
    for (const auto& c : cases) {
        PseudoTerminalRun run(25, 80);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.read_until_seen(questions_end)) << c.name;
        run.type(c.answers);
        // The probe goes out only after the first answers, so each set is typed when its questions
        // have been seen.
        ASSERT_TRUE(run.read_until_seen(probe)) << c.name;
        run.type(c.probe_answers);
        ASSERT_TRUE(run.read_until_seen(title_pushed)) << c.name;
        run.read_until([&] { return run.output().size() > 2000; });
        run.type("\x03");
        EXPECT_EQ(run.wait_for_exit(), 130) << c.name;
        const std::string& out = run.output();
        const std::size_t asked_at = out.find("\x1b[3 q\x1b]12;rgb:aa/aa/aa\x07");
        ASSERT_NE(asked_at, std::string::npos) << c.name;
        const std::size_t put_back_at = out.rfind(c.restore);
        ASSERT_NE(put_back_at, std::string::npos) << c.name;
        EXPECT_GT(put_back_at, asked_at) << c.name;
    }
}

// Nothing answers the questions here, so the cursor is put back with the terminal type's own
// strings.
TEST(TerminalCursorLook, TheShowsCursorIsAskedForAtTheStartAndTheTerminalsOwnPutBackAtTheEnd)
{
    PseudoTerminalRun run(25, 80);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.read_until_seen(title_pushed));
    run.read_until([&] { return run.output().size() > 2000; });
    run.type("\x03");
    EXPECT_EQ(run.wait_for_exit(), 130);
    // xterm-256color's Ss, Cs, Se and Cr.
    const std::string& out = run.output();
    const std::size_t asked_at = out.find("\x1b[3 q\x1b]12;rgb:aa/aa/aa\x07");
    ASSERT_NE(asked_at, std::string::npos);
    const std::size_t put_back_at = out.rfind("\x1b[2 q\x1b]112\x07");
    ASSERT_NE(put_back_at, std::string::npos);
    EXPECT_GT(put_back_at, asked_at);
    // The search starts one byte past the first match: the shape is asked for once in the whole
    // run.
    EXPECT_EQ(out.find("\x1b[3 q", asked_at + 1), std::string::npos);
}

}  // namespace
}  // namespace laama
