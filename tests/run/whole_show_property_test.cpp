// Random key streams through the whole show, headless: every run ends
// normally or with its script used up, and any capture it leaves is whole.
// Seeded: a failure names the seed and keeps its script in the message.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "capture_lines.h"
#include "support/run_laama.h"

namespace laama {
namespace {

using testing::capture_lines;
using testing::LaamaRun;
using testing::read_file;

const std::vector<std::string> key_names = [] {
    std::vector<std::string> names = {"Enter", "Esc",  "Space", "Backspace", "Tab", "Up",  "Down",
                                      "Left",  "Right", "Home", "End",       "PgUp", "PgDn", "Ins", "Del"};
    for (int f = 1; f <= 10; ++f) {
        names.push_back("F" + std::to_string(f));
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        names.push_back(std::string("Alt+") + letter);
    }
    return names;
}();

// Letters with and without a code page 437 code of their own in the show's
// language, box drawing, and the quote and backslash escapes.
const std::vector<std::string> text_pieces = {"a", "moi", "ä", "ö", "å", "Ä", "Ö", "é", "ü", "½", "░", "█", "☺",
                                              "\\\"", "\\\\", " ", "x", "1990"};

// Waits at a title are paid for in polls of its stirring loop, one per
// microsecond of program clock: long ones only where the titles are past.
std::string random_stream(std::mt19937& random, bool long_waits)
{
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::string script;
    const int items = pick(20, 160);
    for (int i = 0; i < items; ++i) {
        switch (pick(0, 9)) {
        case 0:
        case 1:
        case 2:
            script += key_names[static_cast<std::size_t>(pick(0, static_cast<int>(key_names.size()) - 1))];
            break;
        case 3:
            script += "code:" + std::to_string(pick(0, 255));
            break;
        case 4:
            script += "ext:" + std::to_string(pick(0, 255));
            break;
        case 5: {
            script += '"';
            for (int n = pick(1, 12); n > 0; --n) {
                script += text_pieces[static_cast<std::size_t>(pick(0, static_cast<int>(text_pieces.size()) - 1))];
            }
            script += '"';
            break;
        }
        case 6:
            for (int n = pick(20, 200); n > 0; --n) {
                script += n % 2 == 0 ? "Backspace " : "Backspace";
                script += ' ';
            }
            break;
        case 7:
            for (int n = pick(5, 60); n > 0; --n) {
                script += "Esc ";
            }
            break;
        case 8:
            script += "wait:" + std::to_string(pick(0, 3000));
            break;
        default:
            script += "wait:" + std::to_string(long_waits ? pick(3000, 30000) : pick(0, 300));
            break;
        }
        script += ' ';
    }
    return script;
}

struct Route {
    const char* name;
    const char* start;  // keys that lead there
    bool long_waits;
};

class WholeShow : public ::testing::TestWithParam<Route> {};

TEST_P(WholeShow, RandomKeyStreamsEndCleanlyAndLeaveWholeCaptures)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed * 7919u + static_cast<unsigned>(std::string(GetParam().name).size()));
        // The closing keys take a title or question still showing onwards, so
        // a used-up script ends at a key wait instead of stirring a title
        // for its last minute.
        const std::string script = GetParam().start + random_stream(random, GetParam().long_waits) + "Enter Enter Enter Enter Enter Enter";
        LaamaRun run(std::string("property_") + GetParam().name);
        const auto result = run.run(script);
        const std::string context = "seed " + std::to_string(seed) + ", script: " + script + "\n" + result.error_output;
        ASSERT_TRUE(result.status == 0 || result.status == 3) << "status " << result.status << ", " << context;

        std::string capture = read_file(run.directory() / "laama.cap");
        if (result.status == 3) {
            // Cut short while a line was being typed: that line has no end yet.
            capture.erase(capture.rfind("\r\n") == std::string::npos ? 0 : capture.rfind("\r\n") + 2);
        }
        if (capture.empty()) {
            continue;
        }
        const auto lines = capture_lines(capture);
        ASSERT_FALSE(::testing::Test::HasFailure()) << context;
        // The header comes first: prose, not a line of the conversation.
        EXPECT_FALSE(lines[0].empty()) << context;
        EXPECT_NE(lines[0].rfind("> ", 0), 0u) << context;
        // A remark fits one pane row; typed lines have no limit in bytes
        // (a Backspace leaves a "." after what it stepped back over).
        for (const auto& line : lines) {
            if (line.rfind("> ", 0) == 0) {
                EXPECT_LE(line.size(), 2u + 79u) << line << "\n" << context;
            }
        }
        // Esc ends the chat with the footer, and nothing follows it but its
        // few lines of prose.
        const auto footer = std::find(lines.begin(), lines.end(), "Automatic Disconnect Completed!");
        if (footer != lines.end()) {
            ASSERT_NE(footer, lines.begin()) << context;
            EXPECT_EQ(*(footer - 1), "") << context;
            EXPECT_EQ(std::count(footer, lines.end(), "Automatic Disconnect Completed!"), 1) << context;
            EXPECT_GE(lines.end() - footer, 5) << context;
            EXPECT_LE(lines.end() - footer, 8) << context;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, WholeShow,
                         ::testing::Values(Route{"from_the_titles", "", false},
                                           Route{"into_the_story", R"("a" "b" Enter )", true},
                                           Route{"into_the_chat", R"("a" "b" Down Enter Enter )", true},
                                           Route{"through_the_story_to_the_chat",
                                                 R"("a" "b" Enter wait:200000 Enter Enter Enter Enter Enter )", true}),
                         [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace laama
