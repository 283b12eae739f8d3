// The rule of when subtitles show, over screens as the show prints them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/cp437.h"
#include "subtitles/catalogue.h"
#include "subtitles/screen_texts.h"
#include "subtitles/subtitle_lines.h"
#include "subtitles/subtitle_rule.h"

namespace laama {
namespace {

// Texts to find are in code page 437, translations in UTF-8. The last field marks entries with
// placeholders: %s takes any generated text such as a file name, while %d takes digits only, so
// "23x5678" doesn't match. A run of stars stands for a name whose letters are taken from the
// screen. The question marks are written with a backslash so that they can't form a trigraph.
const CatalogueEntry test_entries[] = {
    {"", "MOODEMI !!", "A MOODEM !!", false},
    {"", "MIKÄ ON PUKE ?\?!?\?"_cp, "WHAT'S A BBS ?\?!?\?", false},
    {"", "joo...", "yeah...", false},
    {"", "ai joo...", "oh yeah...", false},
    {"", "hee", "heh", false},
    {"", "joo... ootko kokeillu ikinä tätä uutta ***-maitoo??"_cp, "yeah... ever tried this new ***-milk??", false},
    {"", "ai ootsä siellä ***:ssä?"_cp, "oh so you're on ***?", false},
    {"", "Lue vittu tiedosto saatana %s ja kuole nauruun!!!", "Read the fucking file %s and die laughing!!!", true},
    {"", "Mun poksin numero on %d ja auki 22-o7..", "My board's number is %d, open 22-o7..", true},
    {"", "KUNKKU", "KING", false},
    {"", "LAMERI", "LAMER", false},
    {"", "LAHNA luulee et baudi on joku juusto hehe",
     "LAHNA thinks a baud is a kind of cheese, and this subtitle is long enough to need a second line hehe", false},
};
const Catalogue test_catalogue{"test", test_entries};

// A text at a place of the screen, row and column from 0, cut at the
// screen's edge; `typed` marks it as the echo of the caller's keys.
struct Placed {
    int row;
    int column;
    std::string text;  // code page 437
    bool typed = false;
};

// Builds full rows of blanks first, so that each cell can be set by its index. Later texts
// overwrite earlier ones.
ScreenRows screen(const std::vector<Placed>& texts)
{
    ScreenRows rows;
    for (std::string& row : rows) {
        row.assign(screen_columns, ' ');
    }
    for (const Placed& placed : texts) {
        for (std::size_t i = 0; i < placed.text.size() && placed.column + i < screen_columns; ++i) {
            // Typed cells get a marker in place of the letter, so the caller's own "joo..." can't
            // match a catalogue text.
            rows[placed.row][placed.column + i] = placed.typed ? typed_cell : placed.text[i];
        }
    }
    return rows;
}

// One screen given to the rule, and the lines it must show right after that screen.
struct Step {
    Micros now;
    std::vector<Placed> screen;
    std::vector<std::string> lines;  // expected, top to bottom
    // The announcement alone shows nothing. Once the remark's first character is on the screen,
    // the whole subtitle appears, with the stars of a masked name kept until the name stands
    // complete: "AB" at the end of the text still shows ***, "ABC-maitoo" shows ABC.
    const char* announced = nullptr;  // a remark the show is about to type, before this screen
};

// The steps of a case share one rule, so each depends on what was on the screen before it.
struct Case {
    const char* name;
    std::vector<Step> steps;
};

// The rule picks the newest texts until three lines are full but shows them in reading order. In
// the case of "at most three lines", "hee" is from 20, "joo..." from 10 and the two names from 0;
// of these two the later in reading order stays, so KING goes. A subtitle that needs two lines
// when only one is free is left out whole, and older ones may still fill the place. Moving a text
// doesn't renew its time: "joo..." moved at 20 is still the oldest and gives way to LAMER.
const Case cases[] = {
    {"a speech line shows while it stands and goes when it slides away",
     {{0, {}, {}},
      {100, {{24, 0, "MOODEMI !!"}}, {"A MOODEM !!"}},
      {105, {{24, 0, "OODEMI !!"}}, {}}}},
    {"a text cut short is no text",
     {{0, {{24, 70, "MIKÄ ON PUKE"_cp}}, {}}}},
    {"a text overwritten by another gives its place",
     {{0, {{3, 0, "joo..."}}, {"yeah..."}},
      {10, {{3, 0, "hee   "}}, {"heh"}}}},
    {"texts on the screen together show in reading order",
     {{0, {{13, 56, "LAMERI"}}, {"LAMER"}},
      {10, {{13, 56, "LAMERI"}, {13, 11, "KUNKKU"}, {24, 0, "MOODEMI !!"}}, {"KING", "LAMER", "A MOODEM !!"}}}},
    {"at most three lines: the newest keep their place",
     {{0, {{13, 11, "KUNKKU"}, {13, 56, "LAMERI"}}, {"KING", "LAMER"}},
      {10, {{13, 11, "KUNKKU"}, {13, 56, "LAMERI"}, {2, 0, "joo..."}}, {"yeah...", "KING", "LAMER"}},
      {20, {{13, 11, "KUNKKU"}, {13, 56, "LAMERI"}, {2, 0, "joo..."}, {3, 0, "hee"}}, {"yeah...", "heh", "LAMER"}}}},
    {"texts that came at one moment: the last in reading order keep their place",
     {{0, {{1, 0, "joo..."}, {2, 0, "hee"}, {3, 0, "KUNKKU"}, {4, 0, "LAMERI"}}, {"heh", "KING", "LAMER"}}}},
    {"a subtitle of two lines counts as two",
     {{0, {{5, 0, "hee"}, {6, 0, "KUNKKU"}, {7, 0, "LAHNA luulee et baudi on joku juusto hehe"}},
       {"KING", "LAHNA thinks a baud is a kind of cheese, and this subtitle is long enough to",
        "need a second line hehe"}}}},
    {"a subtitle of two lines that does not fit is left out",
     {{0, {{5, 0, "LAHNA luulee et baudi on joku juusto hehe"}, {6, 0, "hee"}, {7, 0, "KUNKKU"}},
       {"heh", "KING"}}}},
    {"a text that moves keeps its time",
     {{0, {{1, 0, "joo..."}}, {"yeah..."}},
      {10, {{1, 0, "joo..."}, {5, 0, "hee"}, {6, 0, "KUNKKU"}}, {"yeah...", "heh", "KING"}},
      {20, {{2, 0, "joo..."}, {5, 0, "hee"}, {6, 0, "KUNKKU"}, {7, 0, "LAMERI"}}, {"heh", "KING", "LAMER"}}}},
    {"the caller's typed words are never subtitled",
     {{0, {{15, 0, "joo...", true}}, {}},
      {10, {{15, 0, "joo...", true}, {16, 0, "MOODEMI !!"}}, {"A MOODEM !!"}}}},
    {"a text inside a longer one is no text of its own",
     {{0, {{4, 0, "ai joo..."}}, {"oh yeah..."}}}},
    {"a text inside a word is none",
     {{0, {{4, 0, "heel hee"}}, {"heh"}},
      {10, {{4, 0, "heel"}}, {}}}},
    {"the same subtitle twice shows once",
     {{0, {{4, 0, "hee"}, {6, 0, "hee"}}, {"heh"}}}},
    {"a generated part shows as it stands",
     {{0, {{2, 0, "Lue vittu tiedosto saatana LAAMA.CAP ja kuole nauruun!!!"}},
       {"Read the fucking file LAAMA.CAP and die laughing!!!"}},
      {10, {{2, 0, "Mun poksin numero on 2345678 ja auki 22-o7.."}}, {"My board's number is 2345678, open 22-o7.."}},
      {20, {{2, 0, "Mun poksin numero on 23x5678 ja auki 22-o7.."}}, {}}}},
    {"a masked name shows the letters on the screen",
     {{0, {{3, 0, "ai ootsä siellä QXZ:ssä?"_cp}}, {"oh so you're on QXZ?"}}}},
    {"a typed remark shows whole from its first character until it goes",
     {{0, {{13, 11, "KUNKKU"}}, {"KING"}},
      {10, {{13, 11, "KUNKKU"}}, {"KING"}, "joo... ootko kokeillu ikinä tätä uutta ***-maitoo??"_cp},
      {20, {{13, 11, "KUNKKU"}, {2, 0, "j"}}, {"yeah... ever tried this new ***-milk??", "KING"}},
      {30, {{13, 11, "KUNKKU"}, {2, 0, "joo..."}}, {"yeah... ever tried this new ***-milk??", "KING"}},
      {40, {{13, 11, "KUNKKU"}, {2, 0, "joo... ootko kokeillu ikinä tätä uutta AB"_cp}},
       {"yeah... ever tried this new ***-milk??", "KING"}},
      {50, {{13, 11, "KUNKKU"}, {2, 0, "joo... ootko kokeillu ikinä tätä uutta ABC-maitoo??"_cp}},
       {"yeah... ever tried this new ABC-milk??", "KING"}},
      {60, {{13, 11, "KUNKKU"}}, {"KING"}}}},
    {"a remark without a subtitle leaves the screen's texts as they are",
     {{0, {}, {}, "JeeZ..."},
      {10, {{2, 0, "J"}}, {}},
      {20, {{2, 0, "JeeZ..."}, {3, 0, "hee"}}, {"heh"}}}},
};

TEST(SubtitleRule, ShowsWhileTheTextIsOnTheScreen)
{
    for (const Case& c : cases) {
        // A new rule for each case, since it remembers when each text came and which remark was
        // announced.
        SubtitleRule rule(test_catalogue);
        for (const Step& step : c.steps) {
            if (step.announced != nullptr) {
                // This has to come before the screen, so that the rule can recognise the first
                // typed character as the start of the remark.
                rule.typing_announced(step.announced);
            }
            rule.screen_shown(screen(step.screen), step.now);
            EXPECT_EQ(rule.lines(), step.lines) << c.name << ", at " << step.now;
        }
    }
}

// screen_shown returns whether the lines differ from those before, not whether the screen does. At
// 20 the text has moved from row 1 to row 2, but "heh" still shows, so the answer is false.
TEST(SubtitleRule, SaysWhenTheLinesChange)
{
    SubtitleRule rule(test_catalogue);
    EXPECT_FALSE(rule.screen_shown(screen({}), 0));
    EXPECT_TRUE(rule.screen_shown(screen({{1, 0, "hee"}}), 10));
    EXPECT_FALSE(rule.screen_shown(screen({{2, 0, "hee"}}), 20));
    EXPECT_TRUE(rule.screen_shown(screen({}), 30));
}

TEST(SubtitleLines, BreakBetweenWordsAtTheWidthAndAtLineFeeds)
{
    // A line holds 80 characters. Eight words of nine letters take 79 with their spaces, and " b"
    // would make it 81, so the "b" moves down. Seven such words take 69, and the word of eleven
    // letters would also make 81. The space at a break is dropped. Only a word longer than a whole
    // line is cut, so 85 letters become 80 and 5.
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"short", {"short"}},
        {"one\ntwo", {"one", "two"}},
        {"ä ä", {"ä ä"}},
        {"aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa b",
         {"aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa", "b"}},
        {"aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaaaa b",
         {"aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa", "aaaaaaaaaaa b"}},
        {std::string(85, 'x'), {std::string(80, 'x'), std::string(5, 'x')}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(subtitle_lines(c.text), c.lines) << c.text;
    }
}

}  // namespace
}  // namespace laama
