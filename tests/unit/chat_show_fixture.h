// The fixture of the chat's tests: chat_show on the recording console, its
// capture read back as UTF-8 lines and split into exchanges.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/chat.h"
#include "console/console.h"
#include "run/key_script.h"
#include "text/cp437.h"
#include "capture_lines.h"
#include "scratch_directory.h"
#include "test_console.h"

namespace laama::testing {

// Capture lines as UTF-8.
inline std::vector<std::string> utf8_capture_lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    for (const auto& line : testing::capture_lines(bytes)) {
        lines.push_back(cp437_to_utf8(line));
    }
    return lines;
}

// chat_show on the recording console in a directory of its own.
class ChatShow : public ::testing::Test {
protected:
    // The console as the question screen leaves it: white on black.
    void attach(std::string_view keys, unsigned seed)
    {
        attached.reset();
        shown.clear();
        attached.emplace(std::make_unique<RecordingFrontEnd>(shown), parse_key_script(keys, "test"), true);
        textcolor(15);
        textbackground(0);
        srand(seed);
    }
    std::vector<std::string> run_chat(std::string_view keys, unsigned seed)
    {
        attach(keys, seed);
        chat_show();
        return capture();
    }
    std::vector<std::string> capture() const { return utf8_capture_lines(scratch_.read("laama.cap")); }

    std::vector<Shown> shown;
    std::optional<testing::TestConsole> attached;

private:
    testing::ScratchDirectory scratch_{"chat_show"};
};

inline const std::string disconnect_line = "Automatic Disconnect Completed!";

// One exchange of the capture: its remark and the lines after its typed
// line, up to the next remark.
struct Exchange {
    std::string remark;
    std::vector<std::string> after;
};

// The conversation part: from the first remark to the footer.
inline std::vector<Exchange> conversation(const std::vector<std::string>& lines)
{
    std::size_t footer = lines.size();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i] == disconnect_line && lines[i - 1].empty()) {
            footer = i - 1;
        }
    }
    std::vector<Exchange> exchanges;
    for (std::size_t i = 0; i < footer; ++i) {
        if (lines[i].rfind("> ", 0) == 0) {
            exchanges.push_back({lines[i].substr(2), {}});
            // Every key of these chats is Enter or Esc: one empty typed line.
            EXPECT_TRUE(i + 1 < footer && lines[i + 1].empty()) << "after " << lines[i];
            ++i;
        } else if (!exchanges.empty()) {
            EXPECT_EQ(lines[i].rfind("# ", 0), 0u) << "not a commentary line: " << lines[i];
            exchanges.back().after.push_back(lines[i]);
        }
    }
    return exchanges;
}

}  // namespace laama::testing
