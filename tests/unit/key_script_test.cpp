#include <gtest/gtest.h>

#include "program/key_script.h"

namespace laama {
namespace {

using Codes = std::vector<std::vector<std::uint8_t>>;

Codes codes_of(const KeyScript& script)
{
    Codes codes;
    for (const auto& key : script.keys) {
        codes.push_back(key.codes);
    }
    return codes;
}

TEST(KeyScript, ItemsGiveTheirCodes)
{
    const struct {
        const char* script;
        Codes codes;
    } cases[] = {
        {"\"ab\"", {{'a'}, {'b'}}},
        {"\"äöåÄÖÅ\"", {{0x84}, {0x94}, {0x86}, {0x8E}, {0x99}, {0x8F}}},
        {"\"\\\"\\\\\"", {{'"'}, {'\\'}}},
        {"\"# not a comment\"", {{'#'}, {' '}, {'n'}, {'o'}, {'t'}, {' '}, {'a'}, {' '}, {'c'}, {'o'}, {'m'}, {'m'}, {'e'}, {'n'}, {'t'}}},
        {"Enter Esc Space Backspace Tab", {{13}, {27}, {32}, {8}, {9}}},
        {"Up Down Left Right", {{0, 72}, {0, 80}, {0, 75}, {0, 77}}},
        {"Home End PgUp PgDn Ins Del", {{0, 71}, {0, 79}, {0, 73}, {0, 81}, {0, 82}, {0, 83}}},
        {"F1 F10", {{0, 59}, {0, 68}}},
        {"Alt+Q Alt+P Alt+A Alt+L Alt+Z Alt+M Alt+H", {{0, 16}, {0, 25}, {0, 30}, {0, 38}, {0, 44}, {0, 50}, {0, 35}}},
        {"code:7 code:0x1b code:255 ext:72 ext:0x10", {{7}, {27}, {255}, {0, 72}, {0, 16}}},
        {"Enter # a comment \"x\"\n  Esc", {{13}, {27}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codes_of(parse_key_script(c.script, "t")), c.codes) << c.script;
    }
}

TEST(KeyScript, WaitsAddUpAndApplyToTheNextKey)
{
    const KeyScript script = parse_key_script("Enter wait:100 wait:50 \"ab\" wait:7", "t");
    ASSERT_EQ(script.keys.size(), 3u);
    EXPECT_EQ(script.keys[0].wait_us, 0);
    EXPECT_EQ(script.keys[1].wait_us, 150'000);
    EXPECT_EQ(script.keys[2].wait_us, 0);
    EXPECT_EQ(script.trailing_wait_us, 7'000);
}

TEST(KeyScript, MalformedScriptsNameFileLineAndColumn)
{
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"Enter\n  enter", "keys.txt:2:3: unknown key name 'enter'"},
        {"\"abc", "keys.txt:1:1: text without its closing quote"},
        {"\"a€\"", "keys.txt:1:3: character has no code page 437 key code"},
        {"\"a\\n\"", "keys.txt:1:3: unknown escape in text (only \\\" and \\\\)"},
        {"code:256", "keys.txt:1:1: code needs a number from 0 to 255"},
        {"ext:x", "keys.txt:1:1: ext needs a number from 0 to 255"},
        {"ä wait:-1", "keys.txt:1:1: unknown key name 'ä'"},
        {"Enter wait:-1", "keys.txt:1:7: wait needs a number from 0 to 100000000"},
        {"Alt+1", "keys.txt:1:1: unknown key name 'Alt+1'"},
        {"\"\xff\"", "keys.txt:1:2: text is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        try {
            parse_key_script(c.script, "keys.txt");
            ADD_FAILURE() << "accepted: " << c.script;
        } catch (const KeyScriptError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.script;
        }
    }
}

TEST(KeyScriptPlayer, AKeyArrivesItsWaitAfterThePreviousOneWasTaken)
{
    KeyScriptPlayer player(parse_key_script("Up wait:100 \"x\"", "t"));
    KeyQueue queue;
    player.deliver(0, queue);
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(player.next_arrival(), no_deadline);  // still in the queue
    queue.take();
    player.code_taken(40'000);
    queue.take();
    player.code_taken(60'000);  // the key counts as taken with its second code
    EXPECT_EQ(player.next_arrival(), 160'000);
    player.deliver(159'999, queue);
    EXPECT_TRUE(queue.empty());
    player.deliver(160'000, queue);
    EXPECT_EQ(queue.take(), 'x');
    EXPECT_FALSE(player.keys_used_up());
    player.code_taken(170'000);
    EXPECT_TRUE(player.keys_used_up());
}

TEST(KeyScriptPlayer, KeyboardCodesQueuedAheadAreCountedBeforeTheScriptKey)
{
    KeyScriptPlayer player(parse_key_script("\"s\" wait:10 \"t\"", "t"));
    KeyQueue queue;
    queue.push_code('k');
    player.deliver(0, queue);
    queue.take();
    player.code_taken(1'000);
    EXPECT_EQ(player.next_arrival(), no_deadline);
    queue.take();
    player.code_taken(2'000);
    EXPECT_EQ(player.next_arrival(), 12'000);
}

}  // namespace
}  // namespace laama
