// A headless run's asciicast, played into a real terminal.
#include <gtest/gtest.h>

#include "support/run_laama.h"
#include "terminal/tmux_session.h"

namespace laama {
namespace {

using testing::quoted;
using testing::run_command;

// Records a scripted run as a cast, replays it with asciinema in an 80 by 25 tmux pane and
// compares the captured rows with the run's final snapshot. A marker file made after the replay
// tells the test when the pane may be read.
TEST(Cast, PlayedInTmuxItEndsOnTheFinalSnapshotsScreen)
{
    if (!testing::tmux_available() || std::system("command -v asciinema >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "tmux or asciinema is not installed";
    }
    testing::LaamaRun run("cast");
    // Titles, the first question's selector moved both ways, then the story's
    // first pictures and speech lines.
    const auto result = run.run("wait:300 Enter wait:300 Enter Down Up Enter wait:2000 Space wait:500 Space Space",
                                "--cast run.cast");
    ASSERT_EQ(result.status, 3) << result.error_output;
    const auto final_screen = result.snapshot("final");
    ASSERT_EQ(final_screen.size(), 29u);

    const std::string server = "laama_cast_" + std::to_string(::getpid());
    const auto tmux = [&](const std::string& command) {
        return run_command("tmux -u -L " + server + " -f /dev/null " + command + " 2>/dev/null");
    };
    // The idle limit and the speed of 20 shorten the recorded pauses. The sleep keeps the pane
    // open after the replay, since tmux would otherwise close it before the capture.
    const std::string pane = "cd " + quoted(run.directory().string()) +
                             " && TERM=xterm-256color asciinema play -i 0.02 -s 20 run.cast; touch played; exec sleep 600";
    tmux("new-session -d -s cast -x 80 -y 25 " + quoted(pane));
    std::vector<std::string> rows;
    // 300 tries 100 ms apart give the replay about 30 seconds; after that rows stays empty and the
    // size check below fails.
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (std::filesystem::exists(run.directory() / "played")) {
            // -N keeps trailing spaces, so rows compare at their captured width.
            rows = testing::lines_of(tmux("capture-pane -p -N -t cast"));
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    tmux("kill-server");
    ASSERT_GE(rows.size(), 25u) << "the cast did not finish playing";
    for (std::size_t row = 0; row < 25; ++row) {
        EXPECT_EQ(rows[row], final_screen[row]) << "row " << row + 1;
    }
}

}  // namespace
}  // namespace laama
