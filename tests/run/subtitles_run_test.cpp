// Subtitles beside whole runs of the real program: the screen, the capture
// and the timing are those of a run without them, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_laama.h"

namespace laama::testing {
namespace {

const std::string show_keys = read_file(std::filesystem::path(LAAMA_SOURCE_DIR) / "docs/show.keys");

// Runs through the story and the chat: the whole show; early Enters and
// keys that echo Finnish remarks in the chat; the story's other branches.
const struct {
    const char* name;
    std::string keys;
} scripts[] = {
    {"whole_show", show_keys},
    {"chat_typed_over",
     R"(wait:900 "x" wait:3300 "y" Down Enter Enter wait:50 Enter "joo..." Enter wait:3000 "hee" Enter
        wait:2000 "ai joo..." Enter wait:5000 "KUNKKU" Enter wait:4000 Up Enter wait:3000 Esc wait:3000 Enter
        wait:3000 Enter wait:3000 Enter)"},
    {"story_board_five",
     R"(wait:1700 Space wait:700 Space Enter wait:300 Space Space Space Space Space Space Space Space Space Space
        Space Space "0" "x" "5" Space Space Space Space Space Space Space Space Space Space Space Space Space
        Space Space Space Space Space Space Space Space Space Space Down Enter)"},
};

std::vector<std::string> without_subtitle_lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(text)) {
        if (!line.starts_with("subtitle ")) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::filesystem::path> snapshot_files(const RunResult& run)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(run.snapshots())) {
        files.push_back(entry.path().filename());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(SubtitlesRun, TheScreenTheCaptureAndTheTimingAreTheSameWithAndWithout)
{
    for (const auto& script : scripts) {
        const LaamaRun plain_run(std::string("plain_") + script.name);
        const LaamaRun subtitled_run(std::string("subtitled_") + script.name);
        const RunResult plain = plain_run.run(script.keys);
        const RunResult subtitled = subtitled_run.run(script.keys, "--subtitles en --subtitles-file subtitles.vtt");
        EXPECT_EQ(plain.status, subtitled.status) << script.name;
        EXPECT_EQ(plain.error_output, subtitled.error_output) << script.name;
        EXPECT_EQ(read_file(plain.directory / "laama.cap"), read_file(subtitled.directory / "laama.cap"))
            << script.name;
        const auto files = snapshot_files(plain);
        ASSERT_EQ(files, snapshot_files(subtitled)) << script.name;
        long subtitle_lines = 0;
        for (const auto& file : files) {
            const std::string plain_bytes = read_file(plain.snapshots() / file);
            const std::string subtitled_bytes = read_file(subtitled.snapshots() / file);
            if (file.extension() == ".page") {
                EXPECT_TRUE(plain_bytes == subtitled_bytes) << script.name << ": " << file;
                continue;
            }
            EXPECT_EQ(plain_bytes.find("\nsubtitle "), std::string::npos) << script.name << ": " << file;
            EXPECT_EQ(without_subtitle_lines(plain_bytes), without_subtitle_lines(subtitled_bytes))
                << script.name << ": " << file;
            subtitle_lines += static_cast<long>(lines_of(subtitled_bytes).size() - lines_of(plain_bytes).size());
        }
        EXPECT_GT(subtitle_lines, 0) << script.name;
    }
}

std::vector<std::string> subtitles_of(const std::vector<std::string>& snapshot)
{
    std::vector<std::string> lines;
    for (const std::string& line : snapshot) {
        if (line.starts_with("subtitle ")) {
            lines.push_back(line.substr(9));
        }
    }
    return lines;
}

TEST(SubtitlesRun, SnapshotsCarryTheSubtitlesOfTheTextsOnTheScreen)
{
    const LaamaRun run("snapshots");
    const RunResult result = run.run(show_keys, "--subtitles en");
    ASSERT_EQ(result.status, 0) << result.error_output;
    // The face has no text; the second title has its greeting and caption;
    // the first question its frame's title and itself.
    EXPECT_EQ(subtitles_of(result.snapshot("0001")), std::vector<std::string>{});
    EXPECT_EQ(subtitles_of(result.snapshot("0002")),
              (std::vector<std::string>{"HI!! REMEMBER ME ??? WHY, I'M... LAAMA HIMSELF!",
                                        "LAAMA 2 -- LAAMA BUYS A MOODEM"}));
    EXPECT_EQ(subtitles_of(result.snapshot("0003")),
              (std::vector<std::string>{"LAAMA ASKS", "wAnNa kN0w h0w 2 sTaRt uR oWn b0aRd?"}));
    // The first speech line, and the line after the time line: nothing more.
    const auto first_line = result.snapshot("0005");
    EXPECT_EQ(subtitles_of(first_line), std::vector<std::string>{"WHAT'D YA GET FOR CHRISTMAS ??"});
    EXPECT_TRUE(first_line[28].starts_with("time ")) << first_line[28];
    EXPECT_EQ(first_line.size(), 30u);
    EXPECT_EQ(subtitles_of(result.snapshot("final")),
              std::vector<std::string>{"Read the fucking file laama.cap goddammit and die laughing!!!"});
}

struct Cue {
    long long start_ms;
    long long end_ms;
    std::vector<std::string> lines;
};

long long milliseconds(const std::string& timestamp)
{
    return std::stoll(timestamp.substr(0, 2)) * 3'600'000 + std::stoll(timestamp.substr(3, 2)) * 60'000 +
           std::stoll(timestamp.substr(6, 2)) * 1000 + std::stoll(timestamp.substr(9, 3));
}

// The cues of a WebVTT or SubRip file: a timing line, then the cue's text
// up to an empty line.
std::vector<Cue> cues_of(const std::string& file)
{
    std::vector<Cue> cues;
    bool in_cue = false;
    for (const std::string& line : lines_of(file)) {
        if (line.find(" --> ") != std::string::npos) {
            cues.push_back({milliseconds(line.substr(0, 12)), milliseconds(line.substr(17, 12)), {}});
            in_cue = true;
        } else if (line.empty()) {
            in_cue = false;
        } else if (in_cue) {
            cues.back().lines.push_back(line);
        }
    }
    return cues;
}

// A snapshot is taken the moment a key is taken: the cue that runs over
// that moment has the snapshot's lines, so each cue began by the time its
// text was up. At a moment where one cue ends and the next begins, either
// is that moment's; a screen that stood for no time at all (a key that was
// already waiting) has no cue.
TEST(SubtitlesRun, TheFilesCuesAreTheSubtitlesOfEverySnapshotsMoment)
{
    for (const char* file : {"subtitles.vtt", "subtitles.srt"}) {
        const LaamaRun run(std::string("cues_") + (file + 10));
        const RunResult result = run.run(show_keys, std::string("--subtitles en --subtitles-file ") + file);
        ASSERT_EQ(result.status, 0) << result.error_output;
        const std::string text = read_file(result.directory / file);
        EXPECT_EQ(text.starts_with("WEBVTT\n"), std::string(file).ends_with(".vtt"));
        const std::vector<Cue> cues = cues_of(text);
        ASSERT_GT(cues.size(), 50u);
        int with_lines = 0;
        int found = 0;
        for (const auto& entry : std::filesystem::directory_iterator(result.snapshots())) {
            if (entry.path().extension() != ".txt" || entry.path().stem() == "final") {
                continue;
            }
            const auto snapshot = lines_of(read_file(entry.path()));
            const long long at = std::stoll(snapshot[28].substr(5));
            const std::vector<std::string> expected = subtitles_of(snapshot);
            for (const Cue& cue : cues) {
                if (cue.start_ms < at && at < cue.end_ms) {
                    EXPECT_EQ(cue.lines, expected) << file << " at " << at << " ms (" << entry.path().filename() << ")";
                }
            }
            if (!expected.empty()) {
                ++with_lines;
                found += std::any_of(cues.begin(), cues.end(), [&](const Cue& c) {
                    return c.start_ms <= at && at <= c.end_ms && c.lines == expected;
                });
            }
        }
        EXPECT_GT(with_lines, 100) << file;
        EXPECT_GE(found * 10, with_lines * 9) << file << ": " << found << " of " << with_lines;
    }
}

}  // namespace
}  // namespace laama::testing
