// How a run in the real window ends: the window closed, Ctrl-C typed in
// it, the display lost, a signal at any stage of start-up.
#include <gtest/gtest.h>

#ifdef LAAMA_HAVE_WINDOW

#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/run_laama.h"
#include "window/child_process.h"
#include "window/real_window.h"

namespace laama {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::RealWindow;
using testing::read_file;

// The X server goes away under a chat: the run ends as for a hangup, at
// once, with the capture's lines kept.
TEST_F(RealWindow, LosingTheDisplayEndsAsAHangupAndKeepsTheCapture)
{
    start_laama(R"("a" "b" Down Enter Enter wait:200 "hei" Enter wait:200 "moi" Enter)");
    ASSERT_TRUE(wait_for_window());
    const auto capture = run_.directory() / "laama.cap";
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (read_file(capture).find("moi\r\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(read_file(capture).find("hei\r\nmoi\r\n"), std::string::npos) << read_file(capture);

    x_.close_display(display_);
    display_ = nullptr;
    xvfb_->signal(SIGKILL);
    ASSERT_TRUE(xvfb_->wait_for_exit(5s));
    // The script still has a chat to go: only the loss ends the run as a hangup.
    EXPECT_EQ(laama_->wait_for_exit(120s), std::optional<int>(129)) << read_file(run_.directory() / "output.txt");
    EXPECT_NE(read_file(capture).find("hei\r\nmoi\r\n"), std::string::npos);
    EXPECT_NE(read_file(run_.directory() / "output.txt").find("laama: the connection to the display was lost\n"),
              std::string::npos);
}

// The show has ended and every output is written: closing the window on
// the end screen interrupts nothing.
TEST_F(RealWindow, ClosingTheWindowAtTheEndScreenOfAFinishedShowGives0)
{
    std::ofstream(run_.directory() / "window.keys") << "Space Space Down Enter Down Enter";
    laama_.emplace(std::vector<std::string>{LAAMA_BINARY, "--window", "--mute", "--keys", "window.keys", "--wav", "end.wav"},
                   std::vector<std::string>{"DISPLAY=" + display_name_, "ASAN_OPTIONS=detect_leaks=0"}, run_.directory());
    ASSERT_TRUE(wait_for_window());
    // The WAV takes its name once it is written whole, as the show's end
    // screen starts its hold.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!std::filesystem::exists(run_.directory() / "end.wav") && laama_->running() &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(std::filesystem::exists(run_.directory() / "end.wav"));
    close_window();
    // Well within the end screen's 10 s hold, which the close ends.
    EXPECT_EQ(laama_->wait_for_exit(5s), std::optional<int>(0)) << read_file(run_.directory() / "output.txt");
}

TEST_F(RealWindow, CtrlCInTheWindowEndsTheProgramWith130)
{
    start_laama("");
    ASSERT_TRUE(wait_for_window());
    press(XK_c, XK_Control_L);
    EXPECT_EQ(laama_->wait_for_exit(10s), std::optional<int>(130)) << read_file(run_.directory() / "output.txt");
}

// strace delivers a SIGTERM on entering the Nth call of a kind: among the
// handlers, while live audio starts its thread, as the display is opened,
// when the held-back signals are let through. It lets go of any program
// the run starts, so that it ends with laama.
TEST_F(RealWindow, ASigtermAtAnyStageOfStartUpWithAudioEndsWith143)
{
    if (!testing::strace_works()) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    std::ofstream(run_.directory() / "window.keys") << "";
    for (const char* stage : {"rt_sigaction:when=4", "rt_sigprocmask:when=1", "clone3:when=1", "connect:when=1",
                              "rt_sigprocmask:when=2"}) {
        std::string call(stage);
        call.insert(call.find(':'), ":signal=SIGTERM");
        Child laama({"strace", "-f", "-b", "execve", "-o", "/dev/null", "-e", "inject=" + call, LAAMA_BINARY, "--window", "--keys",
                     "window.keys"},
                    laama_environment({"SDL_AUDIODRIVER=disk",
                                       "SDL_DISKAUDIOFILE=" + (run_.directory() / "audio.raw").string()}),
                    run_.directory());
        EXPECT_EQ(laama.wait_for_exit(20s), std::optional<int>(143))
            << stage << "\n" << read_file(run_.directory() / "output.txt");
    }
}

}  // namespace
}  // namespace laama

#endif
