// A headless run's asciicast, played into a real terminal.
#include <gtest/gtest.h>

#include "support/run_laama.h"
#include "terminal/tmux_session.h"

namespace laama {
namespace {

using testing::quoted;
using testing::run_command;

// Plays a cast in a tmux pane of `rows` rows; the pane's rows once it has played.
std::vector<std::string> played_rows(const testing::LaamaRun& run, int rows)
{
    const std::string server = "laama_cast_" + std::to_string(::getpid()) + "_" + std::to_string(rows);
    const auto tmux = [&](const std::string& command) {
        return run_command("tmux -u -L " + server + " -f /dev/null " + command + " 2>/dev/null");
    };
    std::filesystem::remove(run.directory() / "played");
    const std::string pane = "cd " + quoted(run.directory().string()) +
                             " && TERM=xterm-256color asciinema play -i 0.02 -s 20 run.cast; touch played; exec sleep 600";
    tmux("new-session -d -s cast -x 80 -y " + std::to_string(rows) + " " + quoted(pane));
    std::vector<std::string> shown;
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (std::filesystem::exists(run.directory() / "played")) {
            shown = testing::lines_of(tmux("capture-pane -p -N -t cast"));
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    tmux("kill-server");
    return shown;
}

bool can_play_casts()
{
    return testing::tmux_available() && std::system("command -v asciinema >/dev/null 2>&1") == 0;
}

// Titles, the first question's selector moved both ways, then the story's
// first pictures and speech lines.
const std::string to_the_third_speech_line = "wait:300 Enter wait:300 Enter Down Up Enter wait:2000 Space wait:500 Space Space";

TEST(Cast, PlayedInTmuxItEndsOnTheFinalSnapshotsScreen)
{
    if (!can_play_casts()) {
        GTEST_SKIP() << "tmux or asciinema is not installed";
    }
    testing::LaamaRun run("cast");
    const auto result = run.run(to_the_third_speech_line, "--cast run.cast");
    ASSERT_EQ(result.status, 3) << result.error_output;
    const auto final_screen = result.snapshot("final");
    ASSERT_EQ(final_screen.size(), 29u);
    const auto rows = played_rows(run, 25);
    ASSERT_GE(rows.size(), 25u) << "the cast did not finish playing";
    for (std::size_t row = 0; row < 25; ++row) {
        EXPECT_EQ(rows[row], final_screen[row]) << "row " << row + 1;
    }
}

TEST(Cast, WithSubtitlesItIs28RowsTallAndShowsThemUnderThePage)
{
    if (!can_play_casts()) {
        GTEST_SKIP() << "tmux or asciinema is not installed";
    }
    testing::LaamaRun run("cast_subtitled");
    const auto result = run.run(to_the_third_speech_line, "--cast run.cast --subtitles en");
    ASSERT_EQ(result.status, 3) << result.error_output;
    const auto final_screen = result.snapshot("final");
    ASSERT_EQ(final_screen.size(), 30u);
    ASSERT_EQ(final_screen[29], "subtitle START YOUR OWN BBS !!!!");
    EXPECT_TRUE(testing::read_file(run.directory() / "run.cast").starts_with(R"({"version": 2, "width": 80, "height": 28,)"));
    const auto rows = played_rows(run, 28);
    ASSERT_GE(rows.size(), 28u) << "the cast did not finish playing";
    for (std::size_t row = 0; row < 25; ++row) {
        EXPECT_EQ(rows[row], final_screen[row]) << "row " << row + 1;
    }
    const std::string line = "START YOUR OWN BBS !!!!";
    const std::string centred = std::string((80 - line.size()) / 2, ' ') + line;
    EXPECT_EQ(rows[25].substr(0, rows[25].find_last_not_of(' ') + 1), "");
    EXPECT_EQ(rows[26].substr(0, rows[26].find_last_not_of(' ') + 1), "");
    EXPECT_EQ(rows[27].substr(0, rows[27].find_last_not_of(' ') + 1), centred);
}

}  // namespace
}  // namespace laama
