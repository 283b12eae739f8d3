/*
 * Checks the story's generators of board names, phone numbers, slow typing and wall lines by
 * reading back what they print on a console without a display. Their random draws are replayed on
 * a separate reference generator started from the same seed, which predicts the text and the time
 * taken. Comparing the generator states afterwards also shows that no draw was added, dropped or
 * left over, so the number and order of draws are part of what is tested.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console/program_clock.h"
#include "headless_console.h"
#include "story/story.h"

namespace laama {
namespace {

using testing::HeadlessConsole;

// Computes the expected draws independently of the console. The state wraps at 32 bits and a draw
// is its bits 16 to 30, so it lies in 0 to 32767. From seed 1 the state becomes 22695478 and the
// first draw is 346.
struct ReferenceRandom {
    std::uint32_t state;
    int next()
    {
        state = state * 22695477u + 1u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

// Indexed by the board choice; 0 stands for no board and has an empty name.
const char* const board_names[] = {"", "NEBULAX", "ZEPHYRON", "OBSIDIAN", "VORTEX", "KUJA"};
const std::string name_pattern = "(DARK (NEBULAX|ZEPHYRON|OBSIDIAN|VORTEX|KUJA)|HEVOSEN PASKA)";
const std::string phone_pattern = "[2-9][0-9]{5,6}";

// What a generator printed from column 1 of row 1, blanks trimmed off the end.
template <typename Print>
std::string printed(Print print)
{
    clrscr();
    print();
    std::string row = HeadlessConsole::row(1);
    // For a blank row find_last_not_of gives npos, and adding 1 wraps it to 0, so the result is an
    // empty string.
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

TEST(BoardNames, ChoiceNamesItsBoardAndOtherValuesNothing)
{
    HeadlessConsole headless;
    // Runs past the last board, 5, to show that 6 and 7 print nothing and leave the cursor in
    // column 1.
    for (int choice = 0; choice <= 7; ++choice) {
        board_choice = static_cast<std::uint8_t>(choice);
        const std::string expected = choice <= 5 ? board_names[choice] : "";
        EXPECT_EQ(printed(print_board_name), expected) << choice;
        EXPECT_EQ(console().cursor_column, 1 + static_cast<int>(expected.size())) << choice;
    }
}

TEST(BoardNames, RandomNameIsOneDrawAndKeepsTheChoice)
{
    HeadlessConsole headless;
    // The choice must survive whether it names no board, a board or, like 200, nothing valid.
    for (const int choice : {0, 3, 200}) {
        for (unsigned seed = 0; seed < 200; ++seed) {
            board_choice = static_cast<std::uint8_t>(choice);
            srand(seed);
            ReferenceRandom reference{seed};
            // Two of the seven values, 6 and 7, give the joke name. Seed 1 draws 346, and 346 % 7
            // + 1 is 4, so the name is DARK VORTEX.
            const int drawn = reference.next() % 7 + 1;
            const std::string expected = drawn <= 5 ? std::string("DARK ") + board_names[drawn] : "HEVOSEN PASKA";
            ASSERT_EQ(printed(random_board_name), expected) << "seed " << seed;
            ASSERT_EQ(board_choice, choice) << "seed " << seed;
            ASSERT_EQ(console().random_state, reference.state) << "seed " << seed;
        }
    }
}

TEST(PhoneNumbers, SixOrSevenDigitsStartingFrom2To9)
{
    HeadlessConsole headless;
    const std::regex pattern(phone_pattern);
    int lengths_seen[8] = {};
    for (unsigned seed = 0; seed < 300; ++seed) {
        srand(seed);
        ReferenceRandom reference{seed};
        // The first draw picks a digit from 2 to 9, the second the length and the rest one digit
        // each. Seed 1 draws 346 and 130: the number starts with 4 and has five more digits.
        std::string expected(1, static_cast<char>('2' + reference.next() % 8));
        const int more_digits = reference.next() % 2 + 5;
        for (int i = 0; i < more_digits; ++i) {
            expected += static_cast<char>('0' + reference.next() % 10);
        }
        const std::string number = printed(random_phone_number);
        // Stops the test on a wrong length before the size is used as an index below.
        ASSERT_TRUE(std::regex_match(number, pattern)) << number;
        ASSERT_EQ(number, expected) << "seed " << seed;
        ASSERT_EQ(console().random_state, reference.state) << "seed " << seed;
        ++lengths_seen[number.size()];
    }
    EXPECT_GT(lengths_seen[6], 0);
    EXPECT_GT(lengths_seen[7], 0);
}

// Not even one pause or draw may happen, so clock, random state and cursor all stay put.
TEST(SlowTyping, ZeroCountDoesNothing)
{
    HeadlessConsole headless;
    srand(55);
    type_slowly(0, "GALL");
    EXPECT_EQ(HeadlessConsole::now(), 0);
    EXPECT_EQ(console().random_state, 55u);
    EXPECT_EQ(console().cursor_column, 1);
}

TEST(SlowTyping, EachCharacterFollowsItsPauseAndChirp)
{
    HeadlessConsole headless;
    srand(9);
    ReferenceRandom reference{9};
    Micros expected_ms = 0;
    for (int character = 0; character < 4; ++character) {
        // Three draws a character, in this order. They stand in separate statements because the
        // order of evaluation inside one expression isn't fixed.
        const bool tone_tail = reference.next() % 2 != 0;
        const bool long_silence = reference.next() % 2 != 0;
        const bool extra_pause = reference.next() % 100 == 0;
        // Counted in milliseconds in spite of the type and multiplied by 1000 below. A character
        // takes from 274 ms to 319 ms, the last only when all three extras occur.
        expected_ms += 250 + 24 + (tone_tail ? 5 : 0) + (long_silence ? 20 : 0) + (extra_pause ? 20 : 0);
    }
    type_slowly(4, "GALLUP");
    EXPECT_EQ(HeadlessConsole::row(1), testing::padded("GALL"));
    EXPECT_EQ(console().cursor_column, 5);
    EXPECT_EQ(HeadlessConsole::now(), expected_ms * 1000);
    EXPECT_EQ(console().random_state, reference.state);

    // Nothing shows before the first pause and chirp are over.
    clrscr();
    // clrscr doesn't turn back the clock, so the time is measured from here.
    const Micros start = HeadlessConsole::now();
    type_slowly(1, "X");
    EXPECT_GE(HeadlessConsole::now() - start, (250 + 24) * 1000);
    EXPECT_EQ(HeadlessConsole::character(1, 1), 'X');
}

// The run with the exact count sets the standard; the run with 200 must match it in time and
// draws, so the missing characters cost neither a pause nor a draw.
TEST(SlowTyping, ACountPastTheEndOfTheTextStopsAtItsEnd)
{
    Micros two_characters_us = 0;
    std::uint32_t random_after = 0;
    {
        // This console has to be gone before the second one is made, so that the second starts
        // afresh.
        HeadlessConsole headless;
        srand(9);
        type_slowly(2, "AB");
        two_characters_us = HeadlessConsole::now();
        random_after = console().random_state;
    }
    HeadlessConsole headless;
    srand(9);
    type_slowly(200, "AB");
    EXPECT_EQ(HeadlessConsole::row(1), testing::padded("AB"));
    EXPECT_EQ(console().cursor_column, 3);
    EXPECT_EQ(HeadlessConsole::now(), two_characters_us);
    EXPECT_EQ(console().random_state, random_after);
}

// Each wall line printed alone in the monitor window.
std::string oneliner(int slot)
{
    // The window is 48 columns wide, from 13 to 60. Printing a 48th character would move the
    // cursor to the next row, which is why 47 is the limit and the cursor must still be in row 4.
    window(13, 4, 60, 14);
    clrscr();
    print_oneliner(slot);
    EXPECT_EQ(console().cursor_row, 4) << "slot " << slot << " is longer than 47";
    // Drops the 12 columns left of the window.
    std::string row = HeadlessConsole::row(4).substr(12);
    // Back to the full screen, so that later printing isn't confined to the window.
    window(1, 1, 80, 25);
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

// Codes such as "@ USER @" must appear as written and not be replaced by a name.
TEST(Oneliners, FixedLinesFitTheWindowAndKeepTheBoardsCodes)
{
    HeadlessConsole headless;
    for (int slot = 0; slot <= 14; ++slot) {
        const std::string line = oneliner(slot);
        EXPECT_FALSE(line.empty()) << slot;
    }
    EXPECT_EQ(oneliner(5).rfind("@ USER @", 0), 0u);
    const std::string slot6 = oneliner(6);
    EXPECT_EQ(slot6.substr(slot6.size() - 8), "@ USER @");
    EXPECT_EQ(oneliner(9).rfind("%user% ", 0), 0u);
    EXPECT_EQ(oneliner(12).rfind("@user@", 0), 0u);
    const std::string slot13 = oneliner(13);
    EXPECT_EQ(slot13.rfind("|0D", 0), 0u);
    // The text has to follow the three characters of the code without a blank.
    EXPECT_NE(slot13[3], ' ');
}

TEST(Oneliners, AdvertisementsCarryRandomNamesAndNumbers)
{
    HeadlessConsole headless;
    const std::string n = name_pattern;
    const std::string p = phone_pattern;
    // In the order of slots 15 to 20, so a slot's pattern is found at slot - 15.
    const std::regex patterns[] = {
        std::regex(n + " /" + p + " /21\\.oo-o7\\.oo /lotsa ppes"),
        std::regex("CALL " + n + " - " + p + " - 22\\.00 - 07\\.00"),
        std::regex(n + " BBS \\*" + p + " \\*21-06 \\*CALL!!"),
        std::regex("CALL " + n + " BBS NOW Veke! :" + p + " /ETC!"),
        std::regex("Mun poksin numero on " + p + " ja auki 22-o7\\.\\."),
        std::regex("■ " + n + " PCB ■ " + p + " ■ 22-o7 ■ V\\.32bis"),
    };
    // Set to a real board to show that the random names drawn for the lines don't disturb it.
    board_choice = 2;
    bool joke_name_seen = false;
    for (unsigned seed = 0; seed < 60; ++seed) {
        for (int slot = 15; slot <= 20; ++slot) {
            // Seeded again for every slot, so that a failing line can be reproduced from its seed
            // and slot alone.
            srand(seed);
            const std::string line = oneliner(slot);
            ASSERT_TRUE(std::regex_match(line, patterns[slot - 15])) << "slot " << slot << ": " << line;
            joke_name_seen = joke_name_seen || line.find("HEVOSEN PASKA") != std::string::npos;
        }
    }
    // The patterns accept either kind of name, so this makes sure that the rarer one really
    // occurred.
    EXPECT_TRUE(joke_name_seen);
    EXPECT_EQ(board_choice, 2);
}

}  // namespace
}  // namespace laama
