// The terminal front end's endings: signals, Ctrl-C and refusals leave the
// terminal's modes as they were.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "support/run_laama.h"
#include "terminal/terminal_checks.h"
#include "terminal/tmux_session.h"

namespace laama {
namespace {

using testing::expect_sane_modes;
using testing::first_question;
using testing::TmuxSession;

TEST(TerminalFrontEnd, SigtermEndsTheRunWithTheTerminalsModesRestoredAndTheLastScreenKept)
{
    SKIP_WITHOUT_TMUX();
    TmuxSession session("sigterm", 80, 25);
    ASSERT_TRUE(session.wait_for_text("·"));
    session.send_keys("Enter");
    session.send_keys("Enter");
    ASSERT_TRUE(session.wait_for_text(first_question));
    ASSERT_GT(session.program_pid(), 0);
    ::kill(session.program_pid(), SIGTERM);
    ASSERT_TRUE(session.wait_for_text("status=143")) << session.text();
    ASSERT_TRUE(session.wait_for_text("min = ")) << session.text();
    expect_sane_modes(session.text());
    EXPECT_EQ(session.show("#{cursor_flag}"), "1\n");
    // The shell's line comes in the terminal's own colours, below the page,
    // and the last screen is still there above it.
    std::string coloured = session.rows_with_colours();
    const auto status_at = coloured.find("status=143");
    ASSERT_NE(status_at, std::string::npos);
    std::string before = coloured.substr(0, status_at);
    before = before.substr(before.rfind('\n') + 1);
    for (const char* to_default : {"\x1b[39m", "\x1b[49m", "\x1b[0m", "\x1b[m"}) {
        for (auto at = before.find(to_default); at != std::string::npos; at = before.find(to_default)) {
            before.erase(at, std::string(to_default).size());
        }
    }
    EXPECT_EQ(before, "") << ::testing::PrintToString(coloured);
    EXPECT_NE(session.tmux("capture-pane -p -S - -t show").find(first_question), std::string::npos);
}

TEST(TerminalFrontEnd, EveryEndingAndCrashSignalRestoresTheTerminalsModes)
{
    SKIP_WITHOUT_TMUX();
    const struct {
        int signal_number;
        const char* status;
    } cases[] = {{SIGHUP, "status=129"},  {SIGINT, "status=130"},  {SIGQUIT, "status=131"},
                 {SIGUSR1, "status=138"}, {SIGUSR2, "status=140"}, {SIGALRM, "status=142"},
                 {SIGTERM, "status=143"}, {SIGXCPU, "status=152"}, {SIGSEGV, "status=139"},
                 {SIGABRT, "status=134"}};
    for (const auto& c : cases) {
        TmuxSession session("signal_" + std::to_string(c.signal_number), 80, 25, "TERM=tmux-256color");
        ASSERT_TRUE(session.wait_for_text("·"));
        ASSERT_GT(session.program_pid(), 0);
        session.record_output();
        ::kill(session.program_pid(), c.signal_number);
        ASSERT_TRUE(session.wait_for_text(c.status)) << session.text();
        ASSERT_TRUE(session.wait_for_text("min = ")) << session.text();
        SCOPED_TRACE(c.status);
        expect_sane_modes(session.text());
        EXPECT_EQ(session.show("#{cursor_flag}"), "1\n");
        // The cursor's shape and colour are the terminal's own again (tmux-256color's Se and Cr).
        EXPECT_NE(session.recorded_output().find("\x1b[2 q\x1b]112\x07"), std::string::npos)
            << ::testing::PrintToString(session.recorded_output());
    }
}

// strace delivers a SIGTERM on entering the Nth call of a kind: before the
// handlers, between them, while signals are held back, at raw mode.
TEST(TerminalFrontEnd, ASigtermAtAnyStageOfStartUpEndsWith143AndSaneModes)
{
    SKIP_WITHOUT_TMUX();
    if (!testing::strace_works()) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    const char* const stages[] = {
        "rt_sigaction:when=1", "rt_sigaction:when=4",   "rt_sigaction:when=30", "rt_sigprocmask:when=1",
        "ioctl:when=1",        "ioctl:when=3",          "ioctl:when=5",         "ioctl:when=7",
        "write:when=1",        "rt_sigprocmask:when=2",
    };
    for (std::size_t i = 0; i < std::size(stages); ++i) {
        const char* const stage = stages[i];
        std::string call(stage);
        call.insert(call.find(':'), ":signal=SIGTERM");
        // The environment runs in front of the program: strace, then laama
        // (whose leak check cannot work under a tracer).
        TmuxSession session("startup_" + std::to_string(i), 80, 25,
                            "ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e inject=" + call);
        SCOPED_TRACE(stage);
        ASSERT_TRUE(session.wait_for_text("min = ")) << session.text();
        EXPECT_NE(session.text().find("status=143"), std::string::npos) << session.text();
        expect_sane_modes(session.text());
    }
}

// Bit N-1 of SigCgt in /proc: the process catches signal N.
bool catches(int pid, int signal_number)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0) {
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1)) & 1;
        }
    }
    return false;
}

// A key script read from the terminal itself: Ctrl-C ends the start-up's
// read at once, and the terminal is left as it was.
TEST(TerminalFrontEnd, CtrlCWhileTheKeyScriptIsReadFromTheTerminalEndsWith130)
{
    SKIP_WITHOUT_TMUX();
    TmuxSession session("keys_from_terminal", 80, 25,
                        TmuxSession::Command{"sh -c 'echo $$ > pid; exec \"" LAAMA_BINARY
                                             "\" --headless --keys /dev/stdin'; echo status=$?; stty -a"});
    ASSERT_TRUE(session.wait_for([&] { return session.program_pid() > 0 && catches(session.program_pid(), SIGINT); }));
    session.send_keys("C-c");
    ASSERT_TRUE(session.wait_for_text("status=130")) << session.text();
    expect_sane_modes(session.text());
}

// A broken pipe shows as the failed write; the signal itself changes
// nothing. A SIGTERM sent after it is taken no sooner, so the run ends with
// the SIGTERM's status only when the SIGPIPE did not end it.
TEST(TerminalFrontEnd, SigpipeIsIgnored)
{
    SKIP_WITHOUT_TMUX();
    TmuxSession session("sigpipe", 80, 25);
    ASSERT_TRUE(session.wait_for_text("·"));
    ::kill(session.program_pid(), SIGPIPE);
    ::kill(session.program_pid(), SIGTERM);
    EXPECT_TRUE(session.wait_for_text("status=")) << session.text();
    EXPECT_NE(session.text().find("status=143"), std::string::npos) << session.text();
}

TEST(TerminalFrontEnd, WithoutATerminalItSaysWhatToUseAndExits2)
{
    testing::LaamaRun run("not_a_terminal");
    const auto result = run.run_raw("--terminal");  // stdin is /dev/null
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.error_output,
              "laama: standard input and output are not both a terminal; use --headless --keys FILE instead\n");
    EXPECT_EQ(testing::read_file(run.directory() / "stdout.txt"), "");
}

TEST(TerminalFrontEnd, ATerminalThatCannotShowThePageIsLeftUntouchedWithWhatItLacks)
{
    SKIP_WITHOUT_TMUX();
    const struct {
        const char* name;
        const char* environment;
        const char* message;
    } cases[] = {
        {"dumb", "TERM=dumb", "laama: the terminal 'dumb' can neither move the cursor nor set colours; use --headless --keys "
                      "FILE instead"},
        {"c_locale", "LC_ALL=C", "laama: the locale's character set is ANSI_X3.4-1968, not UTF-8, so the page's "
                                  "characters cannot be shown; run it in a UTF-8 locale (for example LANG=C.UTF-8) "
                                  "or use --headless --keys FILE instead"},
        {"unknown_type", "TERM=laama-no-such-terminal",
         "laama: the terminal type 'laama-no-such-terminal' is not known to terminfo: install its entry (the Debian "
         "package ncurses-term has many), set TERM to a known one (for example TERM=xterm-256color) or use "
         "--headless --keys FILE instead"},
        {"vt100", "TERM=vt100", "laama: the terminal 'vt100' has no colours in terminfo and the show needs at least 8: set "
                       "TERM to the colour terminal's name (for example TERM=xterm-256color) or use --headless "
                       "--keys FILE instead"},
    };
    for (const auto& c : cases) {
        TmuxSession session(c.name, 80, 25, c.environment);
        ASSERT_TRUE(session.wait_for_text("status=2")) << session.text();
        // Nothing drawn: only the one line, wrapped by the pane, then the shell.
        const std::string expected = std::string(c.message) + "\nstatus=2\n";
        EXPECT_EQ(session.tmux("capture-pane -p -J -t show").substr(0, expected.size()), expected);
    }
}

TEST(TerminalFrontEnd, CtrlCEndsTheRunWithStatus130)
{
    SKIP_WITHOUT_TMUX();
    TmuxSession session("ctrl_c", 80, 25);
    ASSERT_TRUE(session.wait_for_text("·"));
    session.send_keys("C-c");
    EXPECT_TRUE(session.wait_for_text("status=130")) << session.text();
    ASSERT_TRUE(session.wait_for_text("min = ")) << session.text();
    expect_sane_modes(session.text());
}

}  // namespace
}  // namespace laama
