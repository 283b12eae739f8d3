/*
 * Checks how up to three subtitle lines are placed in a band of three rows of 80 columns, and how
 * their UTF-8 text becomes code page 437.
 */
#include <gtest/gtest.h>

#include "subtitles/subtitle_band.h"

namespace laama {
namespace {

// The width is passed in because text.size() counts bytes: "öö" has four bytes but fills two
// columns. An odd blank goes to the right, so "heh" gets 38 on the left and 39 on the right.
std::string centred(const std::string& text, std::size_t width)
{
    const std::size_t left = (80 - width) / 2;
    return std::string(left, ' ') + text + std::string(80 - left - width, ' ');
}

TEST(SubtitleBand, LinesStandCentredAtTheBottom)
{
    const std::string blank(80, ' ');
    const struct {
        std::vector<std::string> lines;
        std::array<std::string, 3> band;
    } cases[] = {
        {{}, {blank, blank, blank}},
        {{"heh"}, {blank, blank, centred("heh", 3)}},
        {{"KING", "LAMER"}, {blank, centred("KING", 4), centred("LAMER", 5)}},
        {{"a", "bb", "ccc"}, {centred("a", 1), centred("bb", 2), centred("ccc", 3)}},
        {{"öö"}, {blank, blank, centred("öö", 2)}},
        {{std::string(80, 'x')}, {blank, blank, std::string(80, 'x')}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(subtitle_band(c.lines), c.band) << c.lines.size();
    }
}

TEST(SubtitleBand, ACodePage437FrontEndGetsItsCharactersOrAQuestionMark)
{
    EXPECT_EQ(subtitle_in_cp437("LAMER"), "LAMER");
    EXPECT_EQ(subtitle_in_cp437("öö ■"), "\x94\x94 \xFE");
    // Each curly quote is three bytes but gives one question mark, as does the invalid byte at the
    // end.
    EXPECT_EQ(subtitle_in_cp437("“quote” \xFF"), "?quote? ?");
}

}  // namespace
}  // namespace laama
