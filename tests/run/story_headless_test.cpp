/*
 * Plays the story from key scripts in the real program and checks the screens it leaves behind. A
 * StoryRun does the whole run in its constructor; its methods then read the snapshot files each
 * time they are asked. Snapshots are numbered by key code and show the screen at the moment the
 * code is taken, before it has any effect. Screens after the menu are therefore addressed relative
 * to the number of codes spent there, and a wrong `menu_codes` shifts every later check.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "console/screen_page.h"
#include "support/run_laama.h"

namespace {

using laama::testing::characters;
using laama::testing::LaamaRun;
using laama::testing::read_file;
using laama::testing::RunResult;

// The key codes up to the menu: the two titles, yes at the first question,
// the caption and speech lines 1 to 11.
constexpr int codes_before_menu = 15;

// Each item is followed by a space, so the result can be joined directly to the next key of a
// script.
std::string repeated(const std::string& item, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += item + " ";
    }
    return out;
}

// A whole headless run through the story, answering no to the second question.
class StoryRun {
public:
    // `menu_keys` are the keys at the board-name menu, `menu_codes` the codes
    // they give; `first_wait` delays the first title key and so moves the
    // random state.
    StoryRun(const std::string& menu_keys, int menu_codes, const std::string& first_wait = "",
             const std::string& caption_key = "Space")
        : base_(codes_before_menu + menu_codes),
          result_(run_.run(first_wait + " Space Space Enter " + caption_key + " " + repeated("Space", 11) +
                           menu_keys + " " + repeated("Space", 21) + " Down Enter\n"))
    {
    }

    int status() const { return result_.status; }
    // Snapshot numbers counted from the menu: speech line 12 is after_menu(1).
    int after_menu(int n) const { return base_ + n; }

    // Snapshot n: a screen row (1-25), part of it by columns, the trailing lines.
    std::string row(int n, int row) const { return lines(n).at(row - 1); }
    // Both columns count from 1 and are included: 30 to 63 skips 29 characters and takes 34.
    // Counting characters, not bytes, keeps columns right in rows with letters such as Ä.
    std::string text(int n, int row, int first, int last) const
    {
        return characters(lines(n).at(row - 1), first - 1, last - first + 1);
    }
    // Index 25 is the first line after the 25 screen rows; it reads "cursor", the column, then the
    // row.
    std::string cursor(int n) const { return lines(n).at(25); }
    std::string window(int n) const { return lines(n).at(26); }
    std::string page(int n) const { return read_file(result_.snapshots() / (name(n) + ".page")); }
    // A cell is two bytes, the character and then its attribute, hence the 1 added to the cell's
    // offset.
    std::uint8_t attribute(int n, int column, int row) const
    {
        return static_cast<std::uint8_t>(page(n).at(laama::cell_offset(column, row) + 1));
    }

private:
    static std::string name(int n)
    {
        char name[16];
        std::snprintf(name, sizeof name, "%04d", n);
        return name;
    }
    // A missing or short snapshot is reported and filled up to 29 lines, 25 rows and four trailing
    // ones, so that callers' `at` does not throw. ADD_FAILURE is used because a fatal assertion
    // cannot return from a function with a value.
    std::vector<std::string> lines(int n) const
    {
        std::vector<std::string> out = result_.snapshot(name(n));
        if (out.size() < 29) {
            ADD_FAILURE() << "no snapshot " << n;
            out.resize(29);
        }
        return out;
    }

    // Must be declared before `result_`, whose initializer runs the program in this directory, and
    // must live as long as snapshots are read. The directory name is the same for each StoryRun of
    // a process, so two must not exist at once: the second would empty the first one's directory.
    LaamaRun run_{"story"};
    int base_;
    RunResult result_;
};

// Fills `text` with spaces to `width` characters, not counting UTF-8 continuation bytes. The text
// must not be longer than `width`, or the unsigned subtraction wraps round.
std::string padded(const std::string& text, std::size_t width)
{
    std::size_t characters = 0;
    for (const char c : text) {
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return text + std::string(width - characters, ' ');
}

const std::string menu_prompt = "ENTaR dA TCHOiSE wHCh FiTS uR bRAiNZZ!!! => ";
const std::string refusal = "iLeGal TcHOiSE TWURP!!! dA RaNgE R dA 1 2 5";

TEST(StoryRun, CaptionWaitsForAKeyAndIsErasedBeforeTheFirstLine)
{
    const StoryRun run("\"3\"", 1);
    EXPECT_EQ(run.status(), 0);
    // Code 4 is the key that dismisses the caption, so snapshot 4 still shows it and snapshot 5
    // has the first speech line.
    EXPECT_EQ(run.text(4, 1, 30, 63), padded("Tapahtui eräänä koulupäivänä...", 34));
    EXPECT_EQ(run.attribute(4, 30, 1), 0x0F);
    EXPECT_EQ(run.text(4, 25, 1, 80), std::string(80, ' '));
    EXPECT_EQ(run.text(5, 1, 30, 63), std::string(34, ' '));
    EXPECT_EQ(run.row(5, 25), std::string(54, ' ') + "MITÄ SAIT JOULULAHJAKS ?? ");
    EXPECT_EQ(run.row(6, 25), padded("MOODEMI !!", 80));
}

TEST(StoryRun, ArrowAtTheCaptionAlsoDismissesTheFirstLine)
{
    // Up gives two codes: the first, code 4, dismisses the caption and the second, code 5, the
    // first line. Snapshots 5 and 6 are the same as with Space, but one Space is then left over
    // for the menu, so after_menu would be one off in this run.
    const StoryRun run("\"3\"", 1, "", "Up");
    EXPECT_EQ(run.row(5, 25), std::string(54, ' ') + "MITÄ SAIT JOULULAHJAKS ?? ");
    EXPECT_EQ(run.row(6, 25), padded("MOODEMI !!", 80));
}

TEST(StoryRun, LinesTooLongForTheRowLoseTheirLastCharacter)
{
    const StoryRun run("\"3\"", 1);
    const std::string line7 = "EI SE OO VAIKEETA!! SÄ TARTTET VAAN SIIHEN SELLASEN...";
    EXPECT_EQ(run.row(11, 25), std::string(27, ' ') + line7.substr(0, line7.size() - 1));
    EXPECT_EQ(run.page(11).at(4000), '.');
    EXPECT_EQ(run.row(12, 25), std::string(33, ' ') + "SELLASEN OHJELMAN.. MIKÄ SE NY OLI BCBOARDS !!!");
    EXPECT_EQ(run.row(14, 25), std::string(25, ' ') + "MÄ TUUN TÄNÄÄN KOULUN JÄLKEEN LAITTAAN SEN SULLE !!!!!!");
    EXPECT_EQ(run.page(14).at(4000), '!');
}

TEST(StoryRun, MenuRefusesEveryCodeOutside1To5)
{
    // Seven refused codes, as Up gives two, and then the "3" make eight.
    const StoryRun run("\"0\" \"6\" \"x\" Up Enter Esc \"3\"", 8);
    EXPECT_EQ(run.status(), 0);
    const int first = codes_before_menu + 1;
    EXPECT_EQ(run.text(first, 4, 13, 60), padded("   pCBoaRD fUkki kOnFiGuRe", 48));
    EXPECT_EQ(run.text(first, 12, 13, 60), padded("        5> KuJA", 48));
    EXPECT_EQ(run.text(first, 14, 13, 60), padded(menu_prompt, 48));
    // Snapshot 16 is the untouched menu, taken with the "0". Snapshots 17 to 23 each show the
    // refusal of the code before, written over the row of choice 5.
    for (int n = first + 1; n <= first + 7; ++n) {
        EXPECT_EQ(run.text(n, 12, 13, 60), padded(refusal, 48)) << "snapshot " << n;
        EXPECT_EQ(run.attribute(n, 13, 12), 0x0C) << "snapshot " << n;
        EXPECT_EQ(run.text(n, 14, 13, 60), padded(menu_prompt, 48)) << "snapshot " << n;
        // The prompt is 44 characters long and starts at column 13, which leaves the cursor at 57.
        EXPECT_EQ(run.cursor(n), "cursor 57 14") << "snapshot " << n;
    }
    EXPECT_EQ(run.text(run.after_menu(1), 11, 30, 44), padded("OBSIDIAN", 15));
}

TEST(StoryRun, ScanCodeOfATwoCodeKeyCanBeTheChoice)
{
    // Alt+N gives 0, refused, then 49, the "1".
    const StoryRun run("\"x\" Alt+N", 3);
    // Snapshot 17 is taken with the 0, so the refusal on it is that of the "x".
    EXPECT_EQ(run.text(codes_before_menu + 2, 12, 13, 60), padded(refusal, 48));
    EXPECT_EQ(run.text(run.after_menu(1), 11, 30, 44), padded("NEBULAX", 15));
}

TEST(StoryRun, FieldAndTypedOnelinerNameTheChosenBoard)
{
    const char* const names[] = {"NEBULAX", "ZEPHYRON", "OBSIDIAN", "VORTEX", "KUJA"};
    for (int choice = 1; choice <= 5; ++choice) {
        SCOPED_TRACE(choice);
        const std::string name = names[choice - 1];
        const StoryRun run("\"" + std::to_string(choice) + "\"", 1);
        EXPECT_EQ(run.status(), 0);

        EXPECT_EQ(run.text(run.after_menu(1), 11, 30, 44), padded(name, 15));
        EXPECT_EQ(run.cursor(run.after_menu(1)), "cursor 30 11");
        EXPECT_EQ(run.text(run.after_menu(4), 11, 30, 44), padded("DARK " + name, 15));
        for (int column = 30; column <= 44; ++column) {
            EXPECT_EQ(run.attribute(run.after_menu(4), column, 11), 0x1F) << column;
        }

        EXPECT_EQ(run.text(run.after_menu(11), 14, 13, 60), padded("=> ", 48));
        // Column 13 plus the three characters of "=> ".
        EXPECT_EQ(run.cursor(run.after_menu(11)), "cursor 16 14");
        EXPECT_EQ(run.text(run.after_menu(12), 14, 13, 60), padded("=> GALL", 48));
        EXPECT_EQ(run.text(run.after_menu(13), 14, 13, 60), padded("=> GALL DARK", 48));
        const std::string typed = run.text(run.after_menu(15), 14, 13, 60);
        // The number differs with the random state, so only its form is checked: six or seven
        // digits, the first from 2 to 9. The match covers the whole field, including the blanks
        // after the text.
        EXPECT_TRUE(std::regex_match(typed, std::regex("=> GALL DARK " + name + " PUH: [2-9][0-9]{5,6} !{10} *")))
            << typed;
        EXPECT_EQ(run.attribute(run.after_menu(15), 16, 14), 0x0F);
    }
}

TEST(StoryRun, OnelinerWallShowsNineLinesUnderItsHeaderWhateverTheRandomState)
{
    // Any of the five boards may be advertised, not just the chosen one.
    const std::regex advertisement(".*(DARK (NEBULAX|ZEPHYRON|OBSIDIAN|VORTEX|KUJA)|HEVOSEN PASKA|poksin).*");
    std::set<std::string> walls;
    int advertisements = 0;
    int fixed_lines = 0;
    for (const char* wait : {"", "wait:1", "wait:2", "wait:7", "wait:40", "wait:333", "wait:2500"}) {
        SCOPED_TRACE(wait);
        const StoryRun run("\"4\"", 1, wait);
        EXPECT_EQ(run.status(), 0);
        const int n = run.after_menu(10);
        EXPECT_EQ(run.text(n, 4, 13, 60), padded("      · ■ ONELiNERS ■ ·", 48));
        std::string wall;
        for (int row = 5; row <= 13; ++row) {
            const std::string line = run.text(n, row, 13, 60);
            // A line must start in column 13 and leave column 60 blank, so it has at most 47
            // characters.
            EXPECT_NE(line.front(), ' ') << "row " << row;
            EXPECT_EQ(line.back(), ' ') << "row " << row;
            (std::regex_match(line, advertisement) ? advertisements : fixed_lines) += 1;
            wall += line + "\n";
        }
        EXPECT_EQ(run.text(n, 14, 13, 60), padded("Do you wana add a onliner?", 48));
        walls.insert(wall);
    }
    // Seven runs must give at least two different walls. The two kinds of line are counted over
    // all runs, since a single wall need not have both.
    EXPECT_GT(walls.size(), 1u);
    EXPECT_GT(advertisements, 0);
    EXPECT_GT(fixed_lines, 0);
}

TEST(StoryRun, StoryReturnsToTheSecondQuestion)
{
    const StoryRun run("\"5\"", 1);
    EXPECT_EQ(run.status(), 0);
    // The 21 Spaces after the menu take snapshots 1 to 21 counted from it; the 22nd is taken with
    // the first code of Down, at the question.
    const int n = run.after_menu(22);
    EXPECT_EQ(run.text(n, 11, 11, 64), "hAlUaTk0 t1eTäÄ m1lTä tUnTuiSi oLlA oMaN kAnNuN sYs0b?");
    EXPECT_EQ(run.window(n), "window 1 1 80 25");
}

}  // namespace
