#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "chat/capture.h"
#include "chat/chat.h"
#include "chat/chat_exchange.h"
#include "console/console.h"
#include "console/program_clock.h"
#include "console/console_state.h"
#include "headless/headless_front_end.h"
#include "headless_console.h"
#include "run/key_script_player.h"
#include "scratch_directory.h"

namespace laama {
namespace {

using testing::padded;

constexpr int upper_top = 3;   // screen row of the upper pane's row 1
constexpr int lower_top = 14;  // screen row of the lower pane's row 1

// One exchange on the headless console in a directory of its own, with the
// chat's start state: pane state at 1, white on black, capture open.
class ChatExchange : public ::testing::Test {
protected:
    void start(std::string_view keys)
    {
        headless_.emplace(keys);
        textcolor(15);
        textbackground(0);
        clrscr();
        upper_row = 1;
        lower_column = 1;
        lower_row = 1;
        chat_ended = 0;
        capture_open();
    }
    void TearDown() override
    {
        capture_close();
        headless_.reset();
    }

    // The capture so far: completed lines are on disk at once.
    std::string capture() const { return scratch_.read("laama.cap"); }
    static std::string upper(int pane_row) { return testing::HeadlessConsole::row(upper_top + pane_row - 1); }
    static std::string lower(int pane_row) { return testing::HeadlessConsole::row(lower_top + pane_row - 1); }
    static Micros now() { return testing::HeadlessConsole::now(); }

private:
    std::optional<testing::HeadlessConsole> headless_;
    testing::ScratchDirectory scratch_{"chat_exchange"};
};

TEST_F(ChatExchange, BackspaceStoresADotAndTheLowerPaneShowsTheCorrection)
{
    start(R"("moi" Backspace "o" Enter)");
    chat_exchange("Niin?");
    EXPECT_EQ(capture(), "> Niin?\r\nmoi.o\r\n");
    EXPECT_EQ(upper(1), padded("Niin?"));
    EXPECT_EQ(lower(1), padded("moo"));
    EXPECT_EQ(upper_row, 2);
    EXPECT_EQ(lower_row, 2);
    EXPECT_EQ(lower_column, 1);
    EXPECT_EQ(chat_ended, 0);
}

TEST_F(ChatExchange, EscEndsTheLineLikeEnterAndEndsTheChat)
{
    start("Esc");
    chat_exchange("moih");
    EXPECT_EQ(capture(), "> moih\r\n\r\n");
    EXPECT_EQ(chat_ended, 1);
    EXPECT_EQ(lower_row, 2);
    EXPECT_EQ(lower(1), padded("←"));
}

struct Column79Case {
    const char* name;
    const char* key;
    std::string stored;  // the key's bytes before the line end
    const char* shown;   // lower pane row 1 from column 78
};

class ChatExchangeColumn79 : public ChatExchange, public ::testing::WithParamInterface<Column79Case> {};

// A key read in column 79 is stored as anywhere else, then the line ends;
// Esc there does not end the chat, and Esc and Backspace store nothing.
TEST_P(ChatExchangeColumn79, TheKeyEndsTheLine)
{
    const Column79Case& c = GetParam();
    start(std::string("\"") + std::string(78, 'a') + "\" " + c.key);
    chat_exchange("jop");
    EXPECT_EQ(capture(), "> jop\r\n" + std::string(78, 'a') + c.stored + "\r\n");
    EXPECT_EQ(lower(1), std::string(77, 'a') + c.shown);
    EXPECT_EQ(lower_row, 2);
    EXPECT_EQ(lower_column, 1);
    EXPECT_EQ(chat_ended, 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, ChatExchangeColumn79,
                         ::testing::Values(Column79Case{"Letter", "\"x\"", "x", "ax "},
                                           Column79Case{"Cp437Letter", "\"ä\"", "\x84", "aä "},
                                           Column79Case{"CtrlJ", "code:10", "\r\n", "a  "},
                                           Column79Case{"Enter", "Enter", "", "a  "},
                                           Column79Case{"Esc", "Esc", "", "a← "},
                                           Column79Case{"Backspace", "Backspace", "", "a  "}),
                         [](const auto& info) { return std::string(info.param.name); });

// The 79th letter stays in the capture; the 80th starts the next line.
TEST_F(ChatExchange, TypingGoesOnInColumn1OfTheNextRowAfterAFullLine)
{
    start(std::string("\"") + std::string(79, 'b') + "c\" Enter");
    chat_exchange("jop");
    EXPECT_EQ(capture(), "> jop\r\n" + std::string(79, 'b') + "\r\nc\r\n");
    EXPECT_EQ(lower(1), std::string(79, 'b') + " ");
    EXPECT_EQ(lower(2), padded("c"));
    EXPECT_EQ(lower_row, 3);
}

// An extended key's 0 read in column 79 ends the line; its scan code is
// the first byte of the next.
TEST_F(ChatExchange, AnExtendedKeyInColumn79SplitsAcrossTheLineEnd)
{
    start(std::string("\"") + std::string(78, 'a') + "\" Up Enter");
    chat_exchange("jop");
    EXPECT_EQ(capture(), "> jop\r\n" + std::string(78, 'a') + std::string("\0\r\nH\r\n", 6));
    EXPECT_EQ(lower(2), padded("H"));
}

struct TypedCase {
    const char* name;
    const char* keys;
    std::string stored;  // the typed bytes, line ends as CR LF
    std::string shown;   // lower pane row 1
};

class ChatExchangeTyped : public ChatExchange, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(ChatExchangeTyped, KeysAreEchoedAndStored)
{
    const TypedCase& c = GetParam();
    start(c.keys);
    chat_exchange("ok");
    EXPECT_EQ(capture(), "> ok\r\n" + c.stored);
    EXPECT_EQ(lower(1), padded(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ChatExchangeTyped,
    ::testing::Values(
        // Column 5: back to column 4, whose letter stays until overwritten.
        TypedCase{"BackspaceInColumn5", R"("abcd" Backspace Enter)", "abcd.\r\n", "abcd"},
        TypedCase{"BackspaceInColumn5ThenALetter", R"("abcd" Backspace "x" Enter)", "abcd.x\r\n", "abcx"},
        // Column 1: the cursor cannot move; the byte itself is stored.
        TypedCase{"BackspaceInColumn1", R"(Backspace "x" Enter)", std::string("\x08x\r\n"), " x"},
        // An extended key: 0 and its scan code, two columns.
        TypedCase{"UpArrow", R"(Up "x" Enter)", std::string("\0Hx\r\n", 5), " Hx"},
        // Ctrl+J moves the echo down a row but the pane's own row stays.
        TypedCase{"CtrlJ", R"("a" code:10 "b" Enter)", "a\r\nb\r\n", "a b"},
        // The bell shows nothing and still takes a column.
        TypedCase{"CtrlG", R"(code:7 "x" Enter)", "\x07x\r\n", " x"},
        TypedCase{"Tab", R"(Tab Enter)", "\t\r\n", "○"},
        TypedCase{"Cp437Letters", R"("äö" Enter)", "\x84\x94\r\n", "äö"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatExchange, AMaskedRemarkShowsCapitalsAndKeepsTheStarsInTheCapture)
{
    start("Enter");
    srand(77);
    chat_exchange("ai ***:llä?"_cp);
    EXPECT_EQ(capture(), std::string("> ai ***:ll\x84?\r\n\r\n"));
    const std::string shown = upper(1);
    for (int i = 3; i < 6; ++i) {
        EXPECT_TRUE(shown[i] >= 'A' && shown[i] <= 'Z') << shown;
    }
    EXPECT_EQ(shown, padded("ai " + shown.substr(3, 3) + ":llä?"));
}

TEST_F(ChatExchange, EnterBeforeTheRemarkIsTypedEndsItWithTheLastCharacter)
{
    // 30 characters take at least 2.42 s; the letter would come at 50 s.
    start(R"(Enter wait:50000 "x")");
    chat_exchange("abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_EQ(capture(), "> abcdefghijklmnopqrstuvwxyz0123\r\n\r\n");
    EXPECT_LT(now(), 50'000'000);
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(upper(1), padded("abcdefghijklmnopqrstuvwxyz0123"));
}

TEST_F(ChatExchange, AKeyAfterAnEarlyEnterMakesTheExchangeWaitForAnother)
{
    start(R"(Enter wait:1000 "x" wait:40000 Enter)");
    chat_exchange("abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_EQ(capture(), "> abcdefghijklmnopqrstuvwxyz0123\r\n\r\nx\r\n");
    EXPECT_GE(now(), 41'000'000);
    EXPECT_EQ(lower(2), padded("x"));
}

TEST_F(ChatExchange, KeysFromAnEarlierExchangeNeverCount)
{
    start(R"(Enter wait:30000 Enter)");
    chat_exchange("ok");
    chat_exchange("jaaha");
    EXPECT_EQ(capture(), "> ok\r\n\r\n> jaaha\r\n\r\n");
    EXPECT_GE(now(), 30'000'000);
}

// About 0.1 to 0.6 s before the first character, 80 to 270 ms between.
TEST_F(ChatExchange, TheRemarkIsTypedAtAHumanPace)
{
    const char* remark = "tiedät siis mikä skene on?"_cp;
    const auto later_characters = static_cast<Micros>(std::strlen(remark) - 1);
    const Micros us_per_tick = 10'000;
    const Micros fastest = (10 + 8 * later_characters) * us_per_tick;
    const Micros slowest = (59 + 27 * later_characters) * us_per_tick;
    start("");
    for (unsigned seed = 1; seed <= 20; ++seed) {
        console().keys.push_code(13);
        srand(seed);
        const Micros begin = now();
        chat_exchange(remark);
        const Micros took = now() - begin;
        EXPECT_GE(took, fastest) << "seed " << seed;
        EXPECT_LE(took, slowest + 1'000) << "seed " << seed;
    }
}

TEST_F(ChatExchange, APaneScrollsByThreeRowsAfterALineOnRow9)
{
    start(R"("yy" Enter wait:30000 "zz" Enter)");
    for (int row = 1; row <= 8; ++row) {
        gotoxy(1, upper_top + row - 1);
        cprintf("u%i", row);
        gotoxy(1, lower_top + row - 1);
        cprintf("l%i", row);
    }
    gotoxy(1, 13);
    cprintf("divider");
    upper_row = 9;
    lower_row = 9;

    chat_exchange("xx");
    EXPECT_EQ(upper_row, 7);
    EXPECT_EQ(lower_row, 7);
    for (int row = 1; row <= 5; ++row) {
        EXPECT_EQ(upper(row), padded("u" + std::to_string(row + 3)));
        EXPECT_EQ(lower(row), padded("l" + std::to_string(row + 3)));
    }
    EXPECT_EQ(upper(6), padded("xx"));
    EXPECT_EQ(lower(6), padded("yy"));
    for (int row = 7; row <= 10; ++row) {
        EXPECT_EQ(upper(row), padded("")) << row;
        EXPECT_EQ(lower(row), padded("")) << row;
    }
    EXPECT_EQ(testing::HeadlessConsole::row(13), padded("divider"));

    chat_exchange("ww");
    EXPECT_EQ(upper(7), padded("ww"));
    EXPECT_EQ(lower(7), padded("zz"));
    EXPECT_EQ(upper_row, 8);
    EXPECT_EQ(lower_row, 8);
}

TEST_F(ChatExchange, TheCursorIsLeftWhereTheLastOutputWas)
{
    start(R"("a" Enter)");
    chat_exchange("ok");
    // The remark finished after the key: column 1 of the next remark row.
    EXPECT_EQ(console().cursor_column, 1);
    EXPECT_EQ(console().cursor_row, upper_top + 1);
    EXPECT_EQ(console().window.top, upper_top);
}

// A key script that keeps its times to itself: with no arrival known, the
// chat's idle passes are polled one by one.
class KeysWithoutTimes final : public KeySource {
public:
    explicit KeysWithoutTimes(KeySource& keys) : keys_(keys) {}
    void deliver(Micros now, KeyQueue& queue) override { keys_.deliver(now, queue); }
    void code_taken(Micros now) override { keys_.code_taken(now); }
    Micros next_arrival() const override { return no_deadline; }
    bool keys_used_up() const override { return keys_.keys_used_up(); }
    Micros end_of_trailing_wait() const override { return keys_.end_of_trailing_wait(); }

private:
    KeySource& keys_;
};

struct Chatted {
    int status = 0;
    Micros now = 0;
    std::uint32_t random_state = 0;
    Page page{};
    std::uint8_t rows[3]{};
    bool operator==(const Chatted&) const = default;
};

// Three exchanges from the chat's start state on the headless clock, the
// keys' times known to the console or not.
Chatted chat_three_remarks(const std::string& keys, bool times_known)
{
    const auto front_end = make_headless_front_end(std::nullopt);
    KeyScriptPlayer player(parse_key_script(keys, "test"));
    KeysWithoutTimes hidden(player);
    const ExitRequest never_requested;
    const AttachedConsole attached(*front_end, never_requested, times_known ? static_cast<KeySource*>(&player) : &hidden,
                                   true);
    upper_row = 1;
    lower_column = 1;
    lower_row = 1;
    chat_ended = 0;
    Chatted chatted;
    try {
        for (const char* remark : {"Moi!", "No mitä *?", "Jaahas."}) {
            chat_exchange(remark);
        }
    } catch (const ProgramExit& exit) {
        chatted.status = exit.status;
    }
    chatted.now = front_end->now();
    chatted.random_state = console().random_state;
    chatted.page = console().page;
    chatted.rows[0] = upper_row;
    chatted.rows[1] = lower_row;
    chatted.rows[2] = lower_column;
    return chatted;
}

// Each remark is typed within five seconds, so a key five seconds or more
// after the one before belongs to the next exchange.
TEST(ChatExchangeIdle, SteppingOverTheIdlePassesEndsWithTheSeedAndClockOfPollingThem)
{
    std::vector<std::string> scripts = {
        "wait:5000 Enter wait:5000 Enter wait:5000 Enter",
        "wait:600000 Enter wait:600000 Enter wait:600000 Enter",
        "\"a\" wait:5001 Enter wait:5002 \"b\" Enter wait:5003 Enter",
        "Enter wait:10 Enter wait:20 Enter wait:30 Enter",
        "wait:599999 \"hei\" wait:123457 Enter wait:7000 Enter wait:3600 Enter",
        "wait:600000 wait:600000 Esc wait:600000 Enter wait:9999 Enter",
    };
    std::mt19937 random(20270104);
    std::uniform_int_distribution<int> long_wait_ms(5000, 300'000);
    std::uniform_int_distribution<int> short_wait_ms(0, 400);
    for (int i = 0; i < 12; ++i) {
        std::string script;
        for (int line = 0; line < 3; ++line) {
            script += "wait:" + std::to_string(long_wait_ms(random)) + " \"x\" wait:" +
                      std::to_string(short_wait_ms(random)) + " Enter ";
        }
        scripts.push_back(script);
    }
    for (const auto& script : scripts) {
        EXPECT_EQ(chat_three_remarks(script, true), chat_three_remarks(script, false)) << script;
    }
}

TEST(ChatExchangeIdle, TenHoursOfWaitingInTheChatEndAsTheirPassesWould)
{
    std::string ten_hours;
    for (int i = 0; i < 60; ++i) {
        ten_hours += "wait:600000 ";
    }
    const Chatted chatted = chat_three_remarks(ten_hours + "Enter wait:5000 Enter wait:5000 Enter", true);
    EXPECT_EQ(chatted.status, 0);
    EXPECT_GE(chatted.now, 36'010'000'000);
    EXPECT_LT(chatted.now, 36'015'000'000);  // the third remark typed within five seconds

    // Used up at its last key, the script ends the run a minute later, at a pass's poll.
    const Chatted used_up = chat_three_remarks("wait:600000 Enter", true);
    EXPECT_EQ(used_up.status, 3);
    EXPECT_GE(used_up.now, 660'000'000);
    EXPECT_LT(used_up.now, 660'000'000 + 2 * 10'001);  // the key taken and the end seen at a pass's poll
}

}  // namespace
}  // namespace laama
