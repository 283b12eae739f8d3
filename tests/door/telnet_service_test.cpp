// laama --telnet behind systemd-socket-activate, as the telnet service runs
// it: callers with BBS and xterm-like terminals see what the console
// shows, however their terminal wraps, and get a capture of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "ansi/terminal_output.h"
#include "door/door_front_end.h"
#include "door/door_start.h"
#include "support/ansi_bbs_screen.h"
#include "support/telnet_client.h"
#include "support/telnet_service.h"
#include "support/run_laama.h"
#include "terminal/tmux_session.h"
#include "text/cp437.h"

namespace laama {
namespace {

using namespace std::chrono_literals;
using testing::AnsiBbsScreen;
using testing::TelnetClient;
using testing::TelnetService;

// The console's screens at the points where the caller is asked for a key:
// a headless run with the same keys, snapshots NNNN before the Nth key code.
// Both titles, no to the story (Down is two codes), yes to the chat, a letter.
struct Console {
    std::string page;  // the shown 4000 bytes
    std::vector<std::string> rows;
};
const Console& console_before_code(int code_number)
{
    static const auto screens = [] {
        testing::LaamaRun run("telnet_reference");
        const auto result = run.run(R"("a" "b" Down Enter Enter "m")");
        std::vector<Console> screens;
        for (const char* name : {"0001", "0002", "0003", "0004", "0005", "0006", "0007"}) {
            auto rows = result.snapshot(name);
            rows.resize(25);
            screens.push_back({testing::read_file(result.snapshots() / (std::string(name) + ".page")).substr(0, 4000), rows});
        }
        return screens;
    }();
    return screens.at(static_cast<std::size_t>(code_number - 1));
}

// The character a caller's terminal shows for the console's: code page 437
// terminals get the look-alikes of the control range's glyphs.
std::uint8_t as_shown(std::uint8_t character, AnsiBbsScreen::Encoding encoding)
{
    if (character == 0) {
        return 0x20;
    }
    return encoding == AnsiBbsScreen::Encoding::cp437 ? ansi_bbs_byte(character) : character;
}

std::string shown_row(const Console& console, int row, AnsiBbsScreen::Encoding encoding)
{
    std::string characters;
    for (int column = 0; column < AnsiBbsScreen::columns; ++column) {
        const auto at = static_cast<std::size_t>(((row - 1) * AnsiBbsScreen::columns + column) * 2);
        characters += static_cast<char>(as_shown(static_cast<std::uint8_t>(console.page[at]), encoding));
    }
    return cp437_to_utf8(characters);
}

// A blank shows only its background; any other glyph its colours and blink too.
std::string first_difference(const AnsiBbsScreen& screen, const Console& console, AnsiBbsScreen::Encoding encoding)
{
    for (int row = 1; row <= AnsiBbsScreen::rows; ++row) {
        for (int column = 1; column <= AnsiBbsScreen::columns; ++column) {
            const std::size_t at = static_cast<std::size_t>(((row - 1) * AnsiBbsScreen::columns + column - 1) * 2);
            const std::uint8_t character = as_shown(static_cast<std::uint8_t>(console.page[at]), encoding);
            const auto attribute = static_cast<std::uint8_t>(console.page[at + 1]);
            const AnsiBbsScreen::Cell cell = screen.cell(column, row);
            const bool blank = character == 0x20 || character == 0xFF;
            const std::uint8_t shown = blank ? 0x70 : 0xFF;
            if (cell.character != character || (cell.attribute & shown) != (attribute & shown)) {
                char text[96];
                std::snprintf(text, sizeof text, "column %d row %d: 0x%02x/0x%02x where the console has 0x%02x/0x%02x",
                              column, row, cell.character, cell.attribute, character, attribute);
                return text;
            }
        }
    }
    return "";
}

// One caller's terminal, as a BBS terminal and as a VT one would draw it.
class CallerScreens {
public:
    explicit CallerScreens(AnsiBbsScreen::Encoding encoding, bool xterm_colours = false)
        : encoding_(encoding),
          bbs_({.wrap = AnsiBbsScreen::Wrap::immediate, .encoding = encoding, .xterm_colours = xterm_colours}),
          vt_({.wrap = AnsiBbsScreen::Wrap::deferred,
               .encoding = encoding,
               .erase_display_homes = false,
               .xterm_colours = xterm_colours})
    {
    }
    void feed(const std::string& bytes)
    {
        bbs_.feed(bytes);
        vt_.feed(bytes);
    }
    const AnsiBbsScreen& bbs() const { return bbs_; }
    const AnsiBbsScreen& vt() const { return vt_; }
    bool show(const Console& console) const
    {
        return first_difference(bbs_, console, encoding_).empty() && first_difference(vt_, console, encoding_).empty();
    }
    // Both screens, and where each differs from the console's when one is given.
    std::string describe(const Console* console = nullptr) const
    {
        const auto difference = [&](const AnsiBbsScreen& screen) {
            return console ? first_difference(screen, *console, encoding_) : std::string();
        };
        std::string text = "as a BBS terminal draws it: " + difference(bbs_) + "\n" + bbs_.to_text() +
                           "as a VT terminal draws it: " + difference(vt_) + "\n" + vt_.to_text();
        for (const auto& problem : bbs_.problems()) {
            text += "not understood: " + problem + "\n";
        }
        return text;
    }

    // The console's row as this caller's terminal shows it.
    std::string console_row(const Console& console, int row) const { return shown_row(console, row, encoding_); }

private:
    AnsiBbsScreen::Encoding encoding_;
    AnsiBbsScreen bbs_, vt_;
};

bool wait_until_shown(TelnetClient& client, CallerScreens& screens, const Console& console)
{
    return client.wait_for(
        [&] {
            screens.feed(client.take_new_data());
            return screens.show(console);
        },
        20s);
}

TEST(TelnetService, CallersOfEveryKindOfTerminalSeeTheTitlesAsTheConsoleDoes)
{
    if (const auto why = testing::telnet_service_unavailable(LAAMA_BINARY)) {
        GTEST_SKIP() << "the telnet service cannot run here: " << *why;
    }
    TelnetService service(LAAMA_BINARY, "titles");
    ASSERT_TRUE(service.listening()) << service.log();
    struct Caller {
        const char* terminal_type;
        AnsiBbsScreen::Encoding encoding;
    };
    const std::vector<Caller> callers = {
        {"ANSI", AnsiBbsScreen::Encoding::cp437},
        {"syncterm", AnsiBbsScreen::Encoding::cp437},
        {"xterm-256color", AnsiBbsScreen::Encoding::utf8},
        {"", AnsiBbsScreen::Encoding::cp437},
    };
    for (const auto& caller : callers) {
        TelnetClient client(service.port(), {.type = caller.terminal_type, .encoding = caller.encoding});
        ASSERT_TRUE(client.connected());
        CallerScreens screens(caller.encoding, std::string_view(caller.terminal_type).ends_with("256color"));
        EXPECT_TRUE(wait_until_shown(client, screens, console_before_code(1)))
            << caller.terminal_type << "\n" << screens.describe(&console_before_code(1));
        client.send("a");
        EXPECT_TRUE(wait_until_shown(client, screens, console_before_code(2)))
            << caller.terminal_type << "\n" << screens.describe(&console_before_code(2));
        EXPECT_TRUE(screens.bbs().problems().empty()) << caller.terminal_type << "\n" << screens.describe();
        client.close();
    }
    // Each hung up in the middle of the show.
    ASSERT_TRUE(service.wait_for_exits(callers.size(), 10s)) << service.log();
    EXPECT_EQ(service.exit_statuses(), std::vector<int>(callers.size(), 129)) << service.log();
}

// The character set comes from what the caller's terminal does with one
// UTF-8 character, the terminal type only when it does not report its
// cursor; answers late by a long round trip still count.
TEST(TelnetService, LateAnswersStillGiveTheCallerTheRightCharacterSetAndSize)
{
    if (const auto why = testing::telnet_service_unavailable(LAAMA_BINARY)) {
        GTEST_SKIP() << "the telnet service cannot run here: " << *why;
    }
    TelnetService service(LAAMA_BINARY, "late");
    ASSERT_TRUE(service.listening()) << service.log();
    using Encoding = AnsiBbsScreen::Encoding;
    struct Caller {
        const char* what;
        TelnetClient::Terminal terminal;
        Encoding expected;
    };
    const std::vector<Caller> callers = {
        {"PuTTY's own type with its CP437 translation",
         {.type = "xterm", .encoding = Encoding::cp437, .reply_delay = 200ms}, Encoding::cp437},
        {"a BBS type in a UTF-8 terminal", {.type = "ANSI", .encoding = Encoding::utf8, .reply_delay = 200ms},
         Encoding::utf8},
        {"xterm in UTF-8", {.type = "xterm-256color", .encoding = Encoding::utf8, .reply_delay = 200ms},
         Encoding::utf8},
        {"a BBS type, no cursor reports", {.type = "ANSI", .reports_cursor = false, .reply_delay = 200ms},
         Encoding::cp437},
        {"xterm, no cursor reports",
         {.type = "xterm", .encoding = Encoding::utf8, .reports_cursor = false, .reply_delay = 200ms},
         Encoding::utf8},
    };
    for (const auto& caller : callers) {
        TelnetClient client(service.port(), caller.terminal);
        ASSERT_TRUE(client.connected());
        CallerScreens screens(caller.expected, caller.terminal.type.ends_with("256color"));
        EXPECT_TRUE(wait_until_shown(client, screens, console_before_code(1)))
            << caller.what << "\n" << screens.describe(&console_before_code(1));
        EXPECT_TRUE(screens.bbs().problems().empty()) << caller.what << "\n" << screens.describe();
        client.close();
    }
    TelnetClient small(service.port(), {.type = "xterm", .columns = 79, .rows = 24, .reply_delay = 200ms});
    ASSERT_TRUE(small.wait_for_hang_up(10s));
    EXPECT_TRUE(small.data().ends_with("laama needs an ANSI screen of 80x25 - laama vaatii ANSI-ruudun 80x25.\r\n"))
        << small.data();
}

// Answers later than the start waits for still count when they come: the
// terminal type or the cursor reports that measure the character set paint
// the screen afresh in it (the type also in its colours), and a window
// smaller than the page turns the caller away.
TEST(TelnetService, AnswersAfterTheStartAreActedOnWhenTheyCome)
{
    if (const auto why = testing::telnet_service_unavailable(LAAMA_BINARY)) {
        GTEST_SKIP() << "the telnet service cannot run here: " << *why;
    }
    TelnetService service(LAAMA_BINARY, "later");
    ASSERT_TRUE(service.listening()) << service.log();
    // Past the start's limit for the answers.
    const auto delay = std::chrono::milliseconds(telnet_answer_limit_us / 1000) + 1s;

    TelnetClient late(service.port(), {.type = "xterm-256color",
                                       .encoding = AnsiBbsScreen::Encoding::utf8,
                                       .reply_delay = delay});
    ASSERT_TRUE(late.connected());
    CallerScreens screens(AnsiBbsScreen::Encoding::utf8, true);
    EXPECT_TRUE(wait_until_shown(late, screens, console_before_code(1))) << screens.describe(&console_before_code(1));
    late.send("a");
    EXPECT_TRUE(wait_until_shown(late, screens, console_before_code(2))) << screens.describe(&console_before_code(2));
    late.close();

    // A BBS type in a UTF-8 terminal whose cursor reports alone come late:
    // they are no keys either.
    TelnetClient reports_late(service.port(),
                              {.type = "ANSI", .encoding = AnsiBbsScreen::Encoding::utf8, .report_delay = delay});
    ASSERT_TRUE(reports_late.connected());
    CallerScreens utf8(AnsiBbsScreen::Encoding::utf8);
    EXPECT_TRUE(wait_until_shown(reports_late, utf8, console_before_code(1))) << utf8.describe(&console_before_code(1));
    reports_late.send("a");
    EXPECT_TRUE(wait_until_shown(reports_late, utf8, console_before_code(2))) << utf8.describe(&console_before_code(2));
    reports_late.close();

    TelnetClient small(service.port(), {.type = "ANSI", .columns = 79, .rows = 24, .reply_delay = delay});
    ASSERT_TRUE(small.wait_for_hang_up(30s));
    EXPECT_NE(small.data().find("\x1b["), std::string::npos) << "the show had not started";
    EXPECT_TRUE(small.data().ends_with(turned_away_line())) << small.data();
    ASSERT_TRUE(service.wait_for_exits(3, 10s)) << service.log();
    EXPECT_EQ(service.exit_statuses(), (std::vector<int>{129, 129, 129})) << service.log();
}

TEST(TelnetService, ACallerChatsToTheEndAndTheCaptureIsTheirOwn)
{
    if (const auto why = testing::telnet_service_unavailable(LAAMA_BINARY)) {
        GTEST_SKIP() << "the telnet service cannot run here: " << *why;
    }
    TelnetService service(LAAMA_BINARY, "chat");
    ASSERT_TRUE(service.listening()) << service.log();
    TelnetClient client(service.port(), {.type = "ANSI"});
    ASSERT_TRUE(client.connected());
    CallerScreens screens(AnsiBbsScreen::Encoding::cp437);

    // Any key at both titles, Down and Enter (no) at the story, Enter (yes) at the chat.
    const std::vector<std::pair<int, std::string>> steps = {
        {1, "a"}, {2, "b"}, {3, testing::telnet_down}, {5, testing::telnet_enter}, {6, testing::telnet_enter}};
    for (const auto& [code_number, key] : steps) {
        ASSERT_TRUE(wait_until_shown(client, screens, console_before_code(code_number)))
            << "before key code " << code_number << "\n" << screens.describe(&console_before_code(code_number));
        client.send(key);
    }
    // The chat's frame: its top, its middle bar and its bottom, around panes the chat is typing into.
    const Console& chat = console_before_code(7);
    ASSERT_TRUE(client.wait_for(
        [&] {
            screens.feed(client.take_new_data());
            for (const int row : {1, 2, 13, 24, 25}) {
                if (screens.bbs().row_text(row) != screens.console_row(chat, row) ||
                    screens.vt().row_text(row) != screens.console_row(chat, row)) {
                    return false;
                }
            }
            return true;
        },
        20s))
        << screens.describe(&chat);
    client.type({"m", "o", "i", testing::telnet_enter}, 150ms);
    client.send(testing::telnet_esc);
    // Enter ends each remark left in the pass and goes on past the closing.
    for (int second = 0; second < 180 && !client.hung_up(); ++second) {
        client.pump(1s);
        client.send(testing::telnet_enter);
    }
    screens.feed(client.take_new_data());
    ASSERT_TRUE(client.wait_for_hang_up(5s)) << screens.describe();
    ASSERT_TRUE(service.wait_for_exits(1, 10s)) << service.log();
    EXPECT_EQ(service.exit_statuses(), std::vector<int>{0}) << service.log();

    std::vector<std::filesystem::path> captures;
    for (const auto& entry : std::filesystem::directory_iterator(service.capture_dir())) {
        captures.push_back(entry.path());
    }
    ASSERT_EQ(captures.size(), 1u);
    const std::string name = captures[0].filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex("[A-Za-z0-9._-]+\\.cap"))) << name;
    EXPECT_NE(testing::read_file(captures[0]).find("\r\nmoi\r\n"), std::string::npos);
    const std::string end_line = "Lue vittu tiedosto saatana " + name + " ja kuole nauruun!!!";
    EXPECT_EQ(screens.bbs().row_text(3).substr(0, end_line.size()), end_line) << screens.describe();
    EXPECT_EQ(screens.vt().row_text(3).substr(0, end_line.size()), end_line) << screens.describe();
    EXPECT_TRUE(screens.bbs().problems().empty()) << screens.describe();
}

// Debian's own telnet client in a terminal: the terminal shows the title.
TEST(TelnetService, TheTelnetClientInATerminalShowsTheTitle)
{
    if (const auto why = testing::telnet_service_unavailable(LAAMA_BINARY)) {
        GTEST_SKIP() << "the telnet service cannot run here: " << *why;
    }
    if (!testing::tmux_available() || std::system("command -v telnet >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "tmux or telnet (Debian package telnet) is not installed";
    }
    TelnetService service(LAAMA_BINARY, "tmux");
    ASSERT_TRUE(service.listening()) << service.log();
    testing::TmuxSession session(
        "telnet", 80, 25, testing::TmuxSession::Command{"TERM=tmux-256color telnet 127.0.0.1 " + std::to_string(service.port())});
    const auto pane_shows = [&](const Console& console) {
        return session.wait_for([&] {
            auto rows = session.rows();
            rows.resize(25);
            for (auto& row : rows) {
                row = testing::characters(row + std::string(80, ' '), 0, 80);
            }
            return rows == console.rows;
        });
    };
    EXPECT_TRUE(pane_shows(console_before_code(1))) << session.text();
    session.send_keys("a");
    EXPECT_TRUE(pane_shows(console_before_code(2))) << session.text();
}

}  // namespace
}  // namespace laama
