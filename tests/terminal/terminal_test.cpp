/*
 * Runs the program in tmux panes of several sizes and colour depths and checks what the panes
 * show. The wanted pages come from a headless run of the same program: reference_screen() supplies
 * them, page_in_pane() cuts the same 25 rows of 80 cells out of a pane, and the two are compared
 * whole. The program runs on its own clock, so the tests poll for a text or a page before they
 * send the next key. Later tests look at the colour sequences, the subtitles, scripted keys and
 * the length of a recorded WAV.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "support/run_laama.h"
#include "terminal/terminal_checks.h"
#include "terminal/tmux_session.h"

namespace laama {
namespace {

using testing::first_question;
using testing::TmuxSession;

// The 25 screen rows of a headless no-no run just before it takes its
// Nth key code: 1 the first title, 2 the second, 3 the first question.
std::vector<std::string> reference_screen(int code_number)
{
    // The headless run is made on the first call and kept, so later calls in the same process only
    // look up its rows.
    static const auto screens = [] {
        testing::LaamaRun run("terminal_reference");
        // Two Enters pass the titles, then Down Enter answers each of the two questions with no.
        const auto result = run.run("Enter Enter Down Enter Down Enter");
        std::vector<std::vector<std::string>> rows;
        for (const char* name : {"0001", "0002", "0003"}) {
            auto lines = result.snapshot(name);
            // Makes every snapshot exactly 25 rows, as page_in_pane() gives for a full page.
            lines.resize(25);
            rows.push_back(lines);
        }
        return rows;
    }();
    // at() throws for a number outside 1 to 3; 0 wraps round to a huge index and throws too.
    return screens.at(code_number - 1);
}

// Cells never written come from tmux without their blanks.
std::string padded(std::string text, std::size_t width)
{
    // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are left
    // out, so "Ä" is two bytes but counts once. Each character is taken to fill one cell.
    std::size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    if (count < width) {
        text.append(width - count, ' ');
    }
    return text;
}

// Rows `first` to `first + 24` of the pane, `left` characters cut from each.
std::vector<std::string> page_in_pane(const TmuxSession& session, int first = 0, int left = 0)
{
    const auto rows = session.rows();
    std::vector<std::string> page;
    // A pane with too few rows gives a shorter page. That equals no reference screen, so a waiting
    // test just polls again.
    for (int row = first; row < first + 25 && row < static_cast<int>(rows.size()); ++row) {
        page.push_back(padded(testing::characters(rows[row], left, 80), 80));
    }
    return page;
}

// The bar at each row's end makes trailing blanks visible in a failure message.
std::string describe(const std::vector<std::string>& rows)
{
    std::string text;
    for (const auto& row : rows) {
        text += row + "|\n";
    }
    return text;
}

// 54 characters but 57 bytes, since three of them are ä or Ä; the cut from the pane below is
// therefore given in characters.
const std::string second_question = "hAlUaTk0 t1eTäÄ m1lTä tUnTuiSi oLlA oMaN kAnNuN sYs0b?";

TEST(TerminalFrontEnd, ShowsTheFirstTitleAsTheHeadlessRunDoes)
{
    SKIP_WITHOUT_TMUX();
    const auto title = reference_screen(1);
    TmuxSession session("title", 80, 25);
    EXPECT_TRUE(session.wait_for([&] { return page_in_pane(session) == title; }))
        << describe(page_in_pane(session)) << "wanted:\n" << describe(title);
    // No alternate screen; the cursor is shown at column 1 of row 1.
    EXPECT_EQ(session.show("#{alternate_on} #{cursor_flag} #{cursor_x} #{cursor_y}"), "0 1 0 0\n");
}

TEST(TerminalFrontEnd, TheTitleSaysHowToGoOnAndHowToQuit)
{
    SKIP_WITHOUT_TMUX();
    TmuxSession session("window_title", 80, 25, "TERM=tmux-256color");
    // show() ends its answer with a newline, so the wanted title has one too.
    EXPECT_TRUE(session.wait_for([&] { return session.show("#{pane_title}") == "laama - any key goes on, Ctrl-C quits\n"; }))
        << session.show("#{pane_title}");
}

TEST(TerminalFrontEnd, QuestionsInTheFrameThenANoNoRunEndsOnTheEndScreen)
{
    SKIP_WITHOUT_TMUX();
    auto question = reference_screen(3);
    TmuxSession session("no_no", 80, 25);
    ASSERT_TRUE(session.wait_for_text("·"));
    session.send_keys("Enter");
    session.send_keys("Enter");
    ASSERT_TRUE(session.wait_for_text(first_question)) << session.text();
    // The marker blinks: both phases show up, everything else stands.
    bool marker_seen = false;
    // Both flags live outside the polling, because one look at the pane catches only one phase of
    // the blink.
    bool marker_hidden = false;
    EXPECT_TRUE(session.wait_for([&] {
        auto page = page_in_pane(session);
        if (page.size() != 25) {
            return false;
        }
        // The marker fills cells 31 to 33 of row 13, counted from 0.
        const std::string box = testing::characters(page[13], 31, 3);
        marker_seen = marker_seen || box == "███";
        marker_hidden = marker_hidden || box == "   ";
        // Row 13 is replaced by the reference's, so the blink cannot make the comparison fail; the
        // other 24 rows are compared as they are.
        page[13] = question[13];
        // Checked on every poll, so a page that is wrong for a moment fails the test even if a
        // later look is right.
        EXPECT_EQ(describe(page), describe(question));
        return marker_seen && marker_hidden;
    }, 5)) << "marker seen " << marker_seen << ", hidden " << marker_hidden;
    // The cursor stands in the cell just after the marker: 31 + 3 = 34.
    EXPECT_EQ(session.show("#{cursor_x} #{cursor_y} #{cursor_flag}"), "34 13 1\n");

    session.send_keys("Down Enter");
    ASSERT_TRUE(session.wait_for_text(second_question)) << session.text();
    EXPECT_EQ(testing::characters(session.rows()[10], 10, 54), second_question);
    session.send_keys("Down Enter");
    ASSERT_TRUE(session.wait_for_text("status=0")) << session.text();
    // The end screen stays: blank, with the prompt where the cursor was.
    const auto rows = session.rows();
    ASSERT_GE(rows.size(), 2u);
    // rfind from position 0 asks whether the row starts with the text.
    EXPECT_EQ(rows[0].rfind("status=0", 0), 0u) << session.text();
    EXPECT_EQ(session.show("#{alternate_on}"), "0\n");
}

TEST(TerminalFrontEnd, ALargerTerminalShowsThePageCentred)
{
    SKIP_WITHOUT_TMUX();
    const auto title = reference_screen(1);
    TmuxSession session("centred", 100, 31);
    // The page starts at row (31 - 25) / 2 = 3 and column (100 - 80) / 2 = 10.
    EXPECT_TRUE(session.wait_for([&] { return page_in_pane(session, 3, 10) == title; }))
        << session.text();
    const auto rows = session.rows();
    ASSERT_EQ(rows.size(), 31u);
    for (const int blank_row : {0, 1, 2, 28, 29, 30}) {
        EXPECT_EQ(padded(rows[blank_row], 100), std::string(100, ' ')) << "row " << blank_row;
    }
    for (int row = 3; row < 28; ++row) {
        EXPECT_EQ(testing::characters(rows[row], 0, 10), std::string(10, ' ')) << "row " << row;
        EXPECT_EQ(padded(testing::characters(rows[row], 90, 10), 10), std::string(10, ' ')) << "row " << row;
    }
    // The page's first cell, where the cursor stands at 0 0 in a pane of 80x25.
    EXPECT_EQ(session.show("#{cursor_x} #{cursor_y}"), "10 3\n");
    // The surround is black while the show runs, the terminal's own after
    // (where the page has scrolled to by then).
    const auto coloured_rows = [&] {
        std::vector<std::string> lines;
        std::istringstream text(session.rows_with_colours());
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    };
    // The colour sequences before the row's 10th cell.
    const auto left_margin_colours = [](const std::string& row) {
        std::string colours;
        int cells = 0;
        for (std::size_t at = 0; at < row.size() && cells < 10; ++at) {
            // A colour sequence is copied up to its final m and takes no cell. The loop's own step
            // then moves past the m.
            if (row[at] == '\x1b') {
                const std::size_t end = row.find('m', at);
                colours += row.substr(at, end - at + 1);
                at = end;
            } else if ((static_cast<unsigned char>(row[at]) & 0xC0) != 0x80) {
                ++cells;
            }
        }
        return colours;
    };
    // tmux names a colour only where it changes: at the first row.
    EXPECT_NE(left_margin_colours(coloured_rows()[0]).find("48;5;16m"), std::string::npos);
    session.send_keys("C-c");
    ASSERT_TRUE(session.wait_for_text("status=130")) << session.text();
    // No margin may still carry a background colour (48;) once the program has ended.
    for (const auto& row : coloured_rows()) {
        EXPECT_EQ(left_margin_colours(row).find("48;"), std::string::npos) << ::testing::PrintToString(row);
    }
}

// 28 rows: the page and the three rows of subtitles under it, centred
// together; fewer: the page alone, and one line at the end says why.
TEST(TerminalFrontEnd, SubtitlesShowOnTheRowsUnderThePageWhenTheTerminalHasThem)
{
    SKIP_WITHOUT_TMUX();
    const auto question = reference_screen(3);
    // The script's two Spaces pass the titles, so the first question comes without a key from the
    // test.
    TmuxSession session("subtitles", 80, 30, "", "wait:300 Space wait:300 Space", "--subtitles en");
    // Page and subtitles take 25 + 3 = 28 of the 30 rows, which leaves one above: the page is in
    // rows 1 to 25 and the subtitles in 26 to 28.
    ASSERT_TRUE(session.wait_for([&] { return page_in_pane(session, 1, 0) == question; })) << session.text();
    const auto centred = [](const std::string& line) {
        // size() counts bytes, which is right for these ASCII lines: "LAAMA ASKS" has 10, so 35
        // blanks go before it.
        return std::string((80 - line.size()) / 2, ' ') + line;
    };
    const auto rows = session.rows();
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(padded(rows[26], 80), std::string(80, ' '));
    EXPECT_EQ(padded(rows[27], 80), padded(centred("LAAMA ASKS"), 80));
    EXPECT_EQ(padded(rows[28], 80), padded(centred("wAnNa kN0w h0w 2 sTaRt uR oWn b0aRd?"), 80));
    session.send_keys("C-c");
    ASSERT_TRUE(session.wait_for_text("status=130")) << session.text();
    EXPECT_EQ(session.text().find("the subtitles need"), std::string::npos) << session.text();

    // With 25 rows there is no room for subtitles, and the page starts at row 0 as it does without
    // them.
    TmuxSession short_one("subtitles_short", 80, 25, "", "wait:300 Space wait:300 Space", "--subtitles en");
    ASSERT_TRUE(short_one.wait_for([&] { return page_in_pane(short_one) == question; })) << short_one.text();
    short_one.send_keys("C-c");
    ASSERT_TRUE(short_one.wait_for_text("laama: the subtitles need a terminal of 28 rows or more; this one had 25"))
        << short_one.text();
}

TEST(TerminalFrontEnd, TooSmallATerminalHoldsTheShowUntilItIsResized)
{
    SKIP_WITHOUT_TMUX();
    TmuxSession session("small", 80, 24);
    // tmux does not grow when asked.
    ASSERT_TRUE(session.wait_for_text("laama needs a terminal of at least 80x25; this one is 80x24. The terminal did\n"
                                      "not grow when asked: make its window at least 80x25. Ctrl-C quits."))
        << session.text();
    // A key typed meanwhile waits in the queue; the show stays frozen
    // through the resize that follows it.
    session.send_keys("Enter");
    // Still too small: the message has to follow the new size, and no title may appear.
    session.resize(79, 24);
    ASSERT_TRUE(session.wait_for_text("this one is 79x24")) << session.text();
    EXPECT_EQ(session.text().find("·"), std::string::npos);

    session.resize(80, 25);
    // The wanted page is the second title, not the first, because the Enter typed during the wait
    // is taken once the show goes on.
    const auto second_title = reference_screen(2);
    EXPECT_TRUE(session.wait_for([&] { return page_in_pane(session) == second_title; }))
        << describe(page_in_pane(session)) << "wanted:\n" << describe(second_title);

    // Shrinking in the middle of the show brings the message back. At 70 columns its first line
    // breaks after "The", at 80 after "did". Ctrl-C has to work in this state too.
    session.resize(70, 25);
    EXPECT_TRUE(session.wait_for_text("this one is 70x25. The\nterminal did not grow")) << session.text();
    session.send_keys("C-c");
    EXPECT_TRUE(session.wait_for_text("status=130")) << session.text();
}

TEST(TerminalFrontEnd, TrueColourShowsTheVgaValues)
{
    SKIP_WITHOUT_TMUX();
    TmuxSession session("true_colour", 80, 25, "TERM=tmux-256color COLORTERM=truecolor");
    ASSERT_TRUE(session.wait_for_text("·"));
    session.send_keys("Enter");
    session.send_keys("Enter");
    ASSERT_TRUE(session.wait_for_text(first_question));
    // Read only after the question is on the screen, since both colours looked for belong to that
    // page.
    const std::string coloured = session.rows_with_colours();
    // The frame's red and the question's white, as VGA has them.
    EXPECT_NE(coloured.find("38;2;170;0;0"), std::string::npos) << coloured;
    // 38;2;r;g;b sets a foreground colour by value; VGA's full level is 255 and its two-thirds
    // level 170.
    EXPECT_NE(coloured.find("38;2;255;255;255"), std::string::npos) << coloured;
}

TEST(TerminalFrontEnd, A256ColourTerminalShowsTheNearestPaletteEntriesNotItsThemeColours)
{
    SKIP_WITHOUT_TMUX();
    // The empty COLORTERM replaces one the environment may hold, which could ask for true colour.
    TmuxSession session("palette_256", 80, 25, "TERM=tmux-256color COLORTERM=");
    ASSERT_TRUE(session.wait_for_text("·"));
    session.send_keys("Enter");
    session.send_keys("Enter");
    ASSERT_TRUE(session.wait_for_text(first_question));
    const std::string coloured = session.rows_with_colours();
    // The frame's red and the question's white.
    EXPECT_NE(coloured.find("38;5;124"), std::string::npos) << coloured;
    // The colour cube's entries are 16 + 36r + 6g + b, with the levels 0, 95, 135, 175, 215 and
    // 255. Red 170 is nearest to 175, level 3, so 16 + 108 = 124; white is 16 + 180 + 30 + 5 =
    // 231.
    EXPECT_NE(coloured.find("38;5;231"), std::string::npos) << coloured;
    // The first 16 colours, and bold as a way to brighten them, depend on the user's theme, so
    // none may appear.
    for (const char* theme : {"\x1b[31m", "\x1b[97m", "\x1b[1m", "38;5;9m", "38;5;15m"}) {
        EXPECT_EQ(coloured.find(theme), std::string::npos) << ::testing::PrintToString(theme);
    }
}

TEST(TerminalFrontEnd, EightColourTerminalShowsWhiteAsBoldGrey)
{
    SKIP_WITHOUT_TMUX();
    TmuxSession session("eight_colours", 80, 25, "TERM=screen COLORTERM=");
    ASSERT_TRUE(session.wait_for_text("·"));
    session.send_keys("Enter");
    session.send_keys("Enter");
    ASSERT_TRUE(session.wait_for_text(first_question));
    const std::string coloured = session.rows_with_colours();
    const auto question_at = coloured.find(first_question);
    ASSERT_NE(question_at, std::string::npos);
    // The part of the question's row before its text. If that row is the first, rfind gives npos
    // and npos + 1 wraps to 0, so the cut starts at the beginning.
    const std::string before = coloured.substr(coloured.rfind('\n', question_at) + 1,
                                               question_at - coloured.rfind('\n', question_at) - 1);
    EXPECT_NE(before.find("\x1b[1m"), std::string::npos) << ::testing::PrintToString(before);
}

TEST(TerminalFrontEnd, DemoKeysPlayWhileTheKeyboardStillWorks)
{
    SKIP_WITHOUT_TMUX();
    // The script answers the titles; the keyboard answers the questions.
    TmuxSession session("demo", 80, 25, "", "wait:300 Enter wait:300 Enter\n");
    // No key has been sent yet, so the question can only come from the script's two Enters.
    EXPECT_TRUE(session.wait_for_text(first_question)) << session.text();
    session.send_keys("Down Enter");
    ASSERT_TRUE(session.wait_for_text(second_question)) << session.text();
    session.send_keys("Down Enter");
    EXPECT_TRUE(session.wait_for_text("status=0")) << session.text();
}

TEST(TerminalFrontEnd, AfterTheChatTheClosingMessageStaysAndThePromptFollowsOnRow5)
{
    SKIP_WITHOUT_TMUX();
    TmuxSession session("chat", 80, 25, "",
                        "Enter Enter Down Enter Enter wait:1000 \"moi\" Enter wait:1500 Esc "
                        "wait:20000 Enter Enter Enter Enter\n");
    // The longer limit leaves room for the script's own waits, wait:20000 above all.
    ASSERT_TRUE(session.wait_for_text("status=0", 60)) << session.text();
    const auto rows = session.rows();
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(padded(rows[0], 80), std::string(80, ' '));
    EXPECT_EQ(padded(rows[2], 80), padded("Lue vittu tiedosto saatana laama.cap ja kuole nauruun!!!", 80));
    EXPECT_EQ(padded(rows[3], 80), std::string(80, ' '));
    // Index 4 is the fifth row: the prompt comes below the message and one blank row.
    EXPECT_EQ(rows[4].rfind("status=0", 0), 0u) << session.text();
    EXPECT_TRUE(std::filesystem::exists(session.directory() / "laama.cap"));
}

// The sound and the terminal's bytes on one program clock: the WAV goes on
// until the end screen is out, which is the cast's last event, however long
// the WAV took to render.
TEST(TerminalFrontEnd, ALiveWavLastsUntilTheEndScreenIsOut)
{
    SKIP_WITHOUT_TMUX();
    // This session gives its own command line, as the run needs a key file and writes both a WAV
    // and a cast into the session's directory.
    TmuxSession session("wav_to_the_end", 80, 25,
                        TmuxSession::Command{"echo 'wait:300 Enter wait:300 Enter Down Enter Down Enter' > keys.txt && "
                                             "'" LAAMA_BINARY "' --terminal --mute --keys keys.txt --wav run.wav "
                                             "--cast run.cast"});
    ASSERT_TRUE(session.wait_for_text("status=0")) << session.text();

    const std::string wav = testing::read_file(session.directory() / "run.wav");
    // 44 bytes is the length of a plain WAV header; the reads at 40 to 43 rely on it.
    ASSERT_GE(wav.size(), 44u);
    // The step through unsigned char keeps bytes from 0x80 up from turning negative and spoiling
    // the sum.
    const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at])); };
    // The data chunk's length, lowest byte first, halved because a sample takes two bytes. At
    // 48000 samples a second, 96000 bytes are 1 s.
    const std::uint32_t samples = (byte(40) | byte(41) << 8 | byte(42) << 16 | byte(43) << 24) / 2;
    const double wav_seconds = samples / 48000.0;

    const auto cast = testing::lines_of(testing::read_file(session.directory() / "run.cast"));
    ASSERT_GE(cast.size(), 2u);
    // A cast line starts with "[" and the time; substr(1) drops the bracket and stod stops at the
    // comma. The first line is the header, hence at least two lines.
    const double end_screen_seconds = std::stod(cast.back().substr(1));
    // One sample of slack, as the WAV can only end on a whole sample.
    EXPECT_GE(wav_seconds + 1 / 48000.0, end_screen_seconds) << "the end screen went out at " << end_screen_seconds
                                                              << " s of program clock";
    // Keeps the comparison above from passing on a run that ended almost at once.
    EXPECT_GT(wav_seconds, 1.0) << "both titles, two questions and two dissolves";
}

}  // namespace
}  // namespace laama
