// The chat's fixed texts: the blocks of the header and footers, the
// commentary groups and the remarks, byte for byte and line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "chat/chat_script.h"
#include "chat_show_fixture.h"

namespace laama {
namespace {

using testing::ChatShow;

// Compares the raw CP437 bytes, where 0x84 is the letter ä. The space after it in the literal also
// ends the hex escape. The null in third place is what ends the block for the functions that walk
// it.
TEST_F(ChatShow, TheLegendHasItsExactBytes)
{
    EXPECT_STREQ(legend[0], "#    >  = me (ELiTE:t)");
    EXPECT_STREQ(legend[1], "# tyhj\x84 = se (LAAMA!!!)");
    EXPECT_EQ(legend[2], nullptr);
}

// Counts the strings before the null pointer that ends the block; the null itself is not counted.
int line_count(const char* const* block)
{
    int count = 0;
    for (; *block != nullptr; ++block) {
        ++count;
    }
    return count;
}

// The counts stand in the order of the arrays, so moving a block means moving its count. The
// header lengths of 5 to 21 lines and the footer lengths of 6 to 9 in the chat's start and end
// tests follow from these numbers.
TEST_F(ChatShow, BlocksAndCommentaryGroupsHaveTheirLineCounts)
{
    const int header_counts[] = {2, 5, 3};
    const int second_counts[] = {1, 2, 3, 4};
    const int footer_counts[] = {5, 5, 3, 3, 5, 4};
    const int group_counts[] = {1, 2, 1, 1, 2, 1, 3, 1, 1, 2, 1, 1, 1, 1, 3, 1, 2, 2, 4};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(line_count(header_variants[i]), header_counts[i]) << "header " << i;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(line_count(second_blocks[i]), second_counts[i]) << "second block " << i;
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(line_count(footer_variants[i]), footer_counts[i]) << "footer " << i;
    }
    for (int g = 0; g < 19; ++g) {
        EXPECT_EQ(line_count(commentary_groups[g]), group_counts[g]) << "group " << g;
        for (const char* const* line = commentary_groups[g]; *line != nullptr; ++line) {
            // The prefix is what conversation() in the fixture expects of the lines between two
            // remarks; a commentary line without it would fail there as well.
            EXPECT_EQ(std::strncmp(*line, "# ", 2), 0) << *line;
        }
    }
    EXPECT_STREQ(commentary_groups[3][0], "# BUHAHAHHAHAHAHH........Niin varmaan sanon joo...;)");
    EXPECT_STREQ(commentary_groups[10][0], "# ainiin buabua!");
    EXPECT_EQ(line_count(opening_boast), 2);
    EXPECT_EQ(line_count(mock_disclaimer), 3);
    EXPECT_EQ(std::strncmp(split_screen_aside, "# ", 2), 0);
    // The same 34 characters are looked for at the start of the pane row when the closing is
    // tested, with 46 blanks after them to make 80.
    EXPECT_EQ(std::strlen(disconnect_text), 34u);
}

// Lengths of the runs of digits in a line.
std::vector<std::size_t> digit_runs(const std::string& line)
{
    std::vector<std::size_t> runs;
    std::size_t run = 0;
    // The added space ends a run that reaches the end of the line, which would otherwise not be
    // stored. A line ending in "12-345" gives 2 and 3.
    for (const char c : line + " ") {
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    return runs;
}

// Pins where the long numbers stand. A line listed in places must have a longest run of exactly
// that length, and a line not listed must have no run of more than two digits.
TEST_F(ChatShow, FixedNumbersStandInTheirLinesWithTheirLengths)
{
    // One line with a number: its block, its index from 0, the length of the number, and whether
    // opening hours stand on the same line.
    struct Place {
        const char* const* block;
        int line;
        std::size_t digits;
        bool opening_hours;
    };
    const Place places[] = {
        {second_blocks[3], 0, 7, true},   {footer_variants[1], 2, 8, false}, {footer_variants[2], 2, 7, false},
        {footer_variants[3], 1, 15, false}, {footer_variants[4], 1, 8, false}, {footer_variants[5], 0, 11, true},
    };
    // Two digits, a dash and two digits, with a word boundary at both ends, so a piece of a longer
    // number such as 123-4567 doesn't match.
    const std::regex hours(R"(\b\d\d-\d\d\b)");
    auto check_block = [&](const char* const* block) {
        for (int i = 0; block[i] != nullptr; ++i) {
            const std::string line = block[i];
            EXPECT_LT(line.size(), 80u) << line;
            // Read as unsigned, because the CP437 letters above 0x7F would be negative in a signed
            // char and fail the comparison with 32.
            for (const unsigned char c : line) {
                EXPECT_GE(c, 32) << line;
            }
            std::size_t expected_digits = 0;
            bool expected_hours = false;
            for (const Place& place : places) {
                // Blocks are matched by address, not by content, so the table has to name the same
                // arrays that the loops below pass in.
                if (place.block == block && place.line == i) {
                    expected_digits = place.digits;
                    expected_hours = place.opening_hours;
                }
            }
            // Opening hours have two digits a side; longer runs are numbers.
            std::size_t longest = 0;
            // Runs of one or two digits are left out. A line with opening hours and a 7-digit
            // number has the runs 2, 2 and 7 and gives 7; a line with hours alone gives 0.
            for (const std::size_t run : digit_runs(line)) {
                if (run > 2) {
                    longest = std::max(longest, run);
                }
            }
            EXPECT_EQ(longest, expected_digits) << line;
            // Hours are only demanded where the table says so; a line without the flag may still
            // have them, as the line after footer 4's number does.
            if (expected_hours) {
                EXPECT_TRUE(std::regex_search(line, hours)) << line;
            }
        }
    };
    for (const char* const* block : header_variants) {
        check_block(block);
    }
    for (const char* const* block : second_blocks) {
        check_block(block);
    }
    for (const char* const* block : footer_variants) {
        check_block(block);
    }
    // Footer 4 gives its opening hours on the line after the number.
    EXPECT_TRUE(std::regex_search(std::string(footer_variants[4][2]), hours)) << footer_variants[4][2];
    check_block(opening_boast);
    check_block(mock_disclaimer);
}

// The number in a line: its run of more than two digits.
std::string number_in(const std::string& line)
{
    // Takes the first run of three digits or more, at its full length. A line without one gives an
    // empty string, which is why the lengths are asserted before a number is cut up.
    const std::regex number(R"(\d{3,})");
    std::smatch match;
    return std::regex_search(line, match, number) ? match.str() : std::string();
}

// The board's number is the same in the header and the footers, and so is
// the sysop's home number in the two footers that give it.
TEST_F(ChatShow, TheSameNumbersAgreeInHeaderAndFooters)
{
    const std::string board = number_in(second_blocks[3][0]);
    ASSERT_EQ(board.size(), 7u);
    EXPECT_EQ(number_in(footer_variants[2][2]), board);
    const std::string free_line = number_in(footer_variants[5][0]);
    ASSERT_EQ(free_line.size(), 11u);
    // The 11-digit form is four digits followed by the board's 7-digit number, so the part from
    // index 4 on has to equal it.
    EXPECT_EQ(free_line.substr(4), board);
    EXPECT_EQ(number_in(footer_variants[1][2]), number_in(footer_variants[4][1]));
}

// The limit of 79 leaves one column of an 80-column row free. Control bytes are ruled out too, so
// a remark can't hold a line break of its own.
TEST_F(ChatShow, RemarksFitOnOnePaneRow)
{
    for (const char* remark : small_talk_remarks) {
        EXPECT_GT(std::strlen(remark), 0u);
        EXPECT_LE(std::strlen(remark), 79u) << remark;
        for (const char* p = remark; *p != '\0'; ++p) {
            EXPECT_GE(static_cast<unsigned char>(*p), 32) << remark;
        }
    }
}

}  // namespace
}  // namespace laama
