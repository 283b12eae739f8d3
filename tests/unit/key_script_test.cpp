/*
 * Checks the key script from text to arriving keys: parsing into key codes and waits, the messages
 * for bad scripts, the loading of files, and the player that hands keys to a queue as time passes.
 * Global new and delete are replaced so that one test can weigh a parsed script. The player is
 * told through code_taken when a code has been read, so the player tests call it after each take.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <new>
#include <string>

#include "console/front_end.h"
#include "console/program_clock.h"
#include "output/printable.h"
#include "run/key_script.h"
#include "run/key_script_player.h"
#include "scratch_directory.h"

// Bytes allocated with new and not yet deleted, to weigh a parsed script.
std::atomic<std::size_t> live_bytes{0};

// Replaces the allocator of the whole test program. The usable size is counted instead of the
// requested one, because delete can ask for it again and the sums then balance.
void* operator new(std::size_t size)
{
    // malloc(0) may return null, but new has to return a pointer or throw.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    live_bytes += malloc_usable_size(memory);
    return memory;
}

void operator delete(void* memory) noexcept
{
    if (memory != nullptr) {
        // Has to come before free, after which the block may not be asked about.
        live_bytes -= malloc_usable_size(memory);
        std::free(memory);
    }
}

// The compiler may call this form where it knows the size; passing it on keeps the count right.
void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }

namespace laama {
namespace {

using Codes = std::vector<std::vector<std::uint8_t>>;

Codes codes_of(const KeyScript& script)
{
    Codes codes;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const auto key = script.key(i);
        codes.emplace_back(key.codes().begin(), key.codes().end());
    }
    return codes;
}

TEST(KeyScript, ItemsGiveTheirCodes)
{
    // Extended keys give a 0 and then a scan code. code:0 is one lone 0 while ext:0 is two codes,
    // and the two must stay distinct. Text gives one code page 437 byte per character.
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
        {"code:0 ext:0 code:0", {{0}, {0, 0}, {0}}},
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
    // Waits are no keys of their own: Enter, a and b make three. The 100 and 50 ms add up on a, b
    // has none, and the last wait, with no key after it, is kept apart.
    ASSERT_EQ(script.size(), 3u);
    EXPECT_EQ(script.key(0).wait_us, 0);
    EXPECT_EQ(script.key(1).wait_us, 150'000);
    EXPECT_EQ(script.key(2).wait_us, 0);
    EXPECT_EQ(script.trailing_wait_us(), 7'000);
    // The limit of 600000 ms holds for each item and not for the sum, here 20 minutes.
    EXPECT_EQ(parse_key_script("wait:600000 wait:600000 Up", "t").key(0).wait_us, 1'200'000'000);
}

TEST(KeyScript, MalformedScriptsNameFileLineAndColumn)
{
    // A position counts from 1 and is the start of the item, or of the offending character inside
    // quoted text. The first error ends the parsing, so the bad wait after ä is not mentioned.
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"Enter\n  enter", "keys.txt:2:3: unknown key name 'enter'"},
        {"\"abc", "keys.txt:1:1: unterminated text: no closing quote on its line"},
        {"Enter \"abc\nEsc \"x\"", "keys.txt:1:7: unterminated text: no closing quote on its line"},
        {"  \"abc\r\n", "keys.txt:1:3: unterminated text: no closing quote on its line"},
        {"\"a€\"", "keys.txt:1:3: character has no code page 437 key code"},
        {"\"a\\n\"", "keys.txt:1:3: unknown escape in text (only \\\" and \\\\)"},
        {"code:256", "keys.txt:1:1: code needs a number from 0 to 255"},
        {"ext:x", "keys.txt:1:1: ext needs a number from 0 to 255"},
        {"ä wait:-1", "keys.txt:1:1: unknown key name 'ä'"},
        {"Enter wait:-1", "keys.txt:1:7: wait needs a number from 0 to 600000 (10 minutes)"},
        {"wait:600001", "keys.txt:1:1: wait needs a number from 0 to 600000 (10 minutes)"},
        {"wait:100000000", "keys.txt:1:1: wait needs a number from 0 to 600000 (10 minutes)"},
        {"Alt+1", "keys.txt:1:1: unknown key name 'Alt+1'"},
        {"\"\xff\"", "keys.txt:1:2: text is not valid UTF-8"},
        // A token is shown without the bytes that a terminal would act on.
        {"bad\033]0;PWNED\007\033[2J", "keys.txt:1:1: unknown key name 'bad\\x1B]0;PWNED\\x07\\x1B[2J'"},
        {"a\xc2\x9b" "2J\xff\\", "keys.txt:1:1: unknown key name 'a\\xC2\\x9B2J\\xFF\\\\'"},
        {"x\xe2\x82", "keys.txt:1:1: unknown key name 'x\\xE2\\x82'"},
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

TEST(KeyScript, AMessageShowsANulAndCutsALongTokenWithAnEllipsis)
{
    const struct {
        std::string script;
        std::string message;
    } cases[] = {
        {std::string("a\0b", 3), "keys.txt:1:1: unknown key name 'a\\x00b'"},
        {std::string(100'000, 'x'), "keys.txt:1:1: unknown key name '" + std::string(40, 'x') + "\u2026'"},
        {std::string(30, '\n') + std::string(45, 'y'),
         "keys.txt:31:1: unknown key name '" + std::string(40, 'y') + "\u2026'"},
    };
    for (const auto& c : cases) {
        try {
            parse_key_script(c.script, "keys.txt");
            ADD_FAILURE() << "accepted";
        } catch (const KeyScriptError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    // The limit counts characters and not bytes: ä takes two bytes and still counts as one of the
    // three.
    EXPECT_EQ(printable("ä" + std::string(50, 'z'), 3), "äzz\u2026");
    EXPECT_EQ(printable("keys\x1b[2J.txt", std::string_view::npos), "keys\\x1B[2J.txt");
}

TEST(KeyScript, AParsedScriptTakesAFewBytesAKey)
{
    const std::string text = "Enter wait:5 \"" + std::string(1'000'000, 'a') + "\" Up";
    // Taken after the text is built, so the text itself is not weighed.
    const std::size_t before = live_bytes.load();
    const KeyScript script = parse_key_script(text, "t");
    const std::size_t used = live_bytes.load() - before;
    ASSERT_EQ(script.size(), 1'000'002u);
    // Four bytes a key leave room for spare capacity in a growing buffer, but not for a vector or
    // an allocation for each key.
    EXPECT_LE(used, 4 * script.size()) << used << " bytes";
}

TEST(KeyScript, AFileThatCannotBeReadIsRefusedWithTheSystemsReason)
{
    testing::ScratchDirectory scratch("key_script_files");
    std::filesystem::create_directory("folder");
    std::ofstream("huge") << std::string(max_key_script_bytes + 1, ' ');
    // /dev/zero never ends and reports no size, so the loader has to stop reading at the limit.
    const struct {
        const char* path;
        std::string message;
    } cases[] = {
        {"folder", std::string("folder: cannot read the key script: ") + std::strerror(EISDIR)},
        {"missing", std::string("missing: cannot read the key script: ") + std::strerror(ENOENT)},
        {"huge", "huge: the key script is larger than 1 MiB"},
        {"/dev/zero", "/dev/zero: the key script is larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        try {
            load_key_script(c.path);
            ADD_FAILURE() << "accepted: " << c.path;
        } catch (const KeyScriptError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    // Spaces and the five letters of Enter make exactly the largest size allowed. The temporary
    // stream is closed at the end of the statement, before the file is loaded.
    std::ofstream("largest") << std::string(max_key_script_bytes - 5, ' ') << "Enter";
    EXPECT_EQ(load_key_script("largest").size(), 1u);
}

TEST(KeyScriptPlayer, AKeyArrivesItsWaitAfterThePreviousOneWasTaken)
{
    KeyScriptPlayer player(parse_key_script("Up wait:100 \"x\"", "t"));
    KeyQueue queue;
    player.deliver(0, queue);
    // Both codes of Up are there; the x is held back, as its 100 ms count only from the taking of
    // Up.
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(player.next_arrival(), no_deadline);  // still in the queue
    queue.take();
    player.code_taken(40'000);
    queue.take();
    player.code_taken(60'000);  // the key counts as taken with its second code
    // 60 ms, when the second code was taken, plus the wait of 100 ms.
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
    // The first code taken was the keyboard's k, so the s is still in the queue. It goes at 2 ms,
    // and the t is due 10 ms later.
    EXPECT_EQ(player.next_arrival(), no_deadline);
    queue.take();
    player.code_taken(2'000);
    EXPECT_EQ(player.next_arrival(), 12'000);
}

}  // namespace
}  // namespace laama
