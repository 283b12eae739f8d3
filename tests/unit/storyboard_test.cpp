// The storyboard's scenes, labels and sheet shape.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/program_clock.h"
#include "console/screen_page.h"
#include "recording/storyboard.h"

namespace laama {
namespace {

// A page with `text` at the start of `row` (from 1) on a blank screen.
Page page_with(int row, const std::string& text, std::uint8_t attribute = 0x07)
{
    Page page = blank_page();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // cell_offset counts columns from 1, so character i goes to column i + 1. The character's
        // byte comes first and its attribute right after it.
        const auto at = static_cast<std::size_t>(cell_offset(static_cast<int>(i) + 1, row));
        page[at] = static_cast<std::uint8_t>(text[i]);
        page[at + 1] = attribute;
    }
    return page;
}

// One event of a run: the screen at that moment, the time in microseconds and the key code taken.
// The code is an int so that -1 lies outside the byte values.
struct Step {
    Page page;
    Micros at;
    int code;  // -1: the run ends
};

// Plays the steps in order into a fresh StoryboardScenes. Cursor, window and attribute are the
// same in every step, so only the pages, times and codes can make a difference.
std::vector<StoryboardTile> scenes_of(const std::vector<Step>& steps)
{
    StoryboardScenes scenes;
    for (const auto& step : steps) {
        const Screen screen{step.page, 1, 1, TextWindow{}, 0x07};
        if (step.code < 0) {
            scenes.end(screen, step.at);
        } else {
            scenes.code_taken(screen, step.at, static_cast<std::uint8_t>(step.code));
        }
    }
    return scenes.tiles();
}

// The row is compared without its trailing blanks, so an empty `row_1` stands for a blank first
// row.
struct ExpectedTile {
    std::string row_1;  // the first characters of the shown screen's first row
    Micros at;
    std::string key;
};

TEST(StoryboardScenes, ScreensThatDifferInAFewCellsAreOneSceneShownByItsLast)
{
    const std::string line(40, '=');
    // Three changed cells still belong to the same scene ("ab" to "abcdx"), four begin a new one
    // ("ab" to "abmoih"). A scene's tile has the page, time and key of its last screen. A change
    // of colour counts as much as a change of character, which is why the moved selector makes a
    // new scene. A code 0 and the code after it are one key, and its tile keeps the screen and
    // time of the 0: F1 shows the full line at 1000, although the page was blank at 1200.
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<ExpectedTile> tiles;
    } cases[] = {
        {"typing, a character a key",
         {{page_with(1, "Q?"), 1000, 'm'}, {page_with(1, "Q? m"), 1010, 'o'}, {page_with(1, "Q? mo"), 1020, 'i'},
          {page_with(1, "Q? moi"), 1030, 13}, {page_with(1, "Q? moi"), 2000, -1}},
         {{"Q? moi", 2000, std::string(storyboard_end_name)}}},
        {"a key's echo and two characters of the other side",
         {{page_with(1, "ab"), 1000, 'x'}, {page_with(1, "abcdx"), 1010, 13}, {page_with(1, "abcdx"), 1020, -1}},
         {{"abcdx", 1020, std::string(storyboard_end_name)}}},
        {"four cells are a new scene",
         {{page_with(1, "ab"), 1000, ' '}, {page_with(1, "abmoih"), 5000, ' '}, {page_with(1, "abmoih"), 6000, -1}},
         {{"ab", 1000, "Space"}, {"abmoih", 6000, std::string(storyboard_end_name)}}},
        {"a line of speech",
         {{page_with(1, ""), 1000, ' '}, {page_with(1, line), 2000, 27}, {page_with(1, ""), 3000, -1}},
         {{"", 1000, "Space"}, {line, 2000, "Esc"}, {"", 3000, std::string(storyboard_end_name)}}},
        {"a selector moved: six cells change colour",
         {{page_with(2, " Yes  ", 0x70), 1000, 0}, {page_with(2, " Yes  ", 0x70), 1000, 80},
          {page_with(2, " Yes  ", 0x07), 1500, -1}},
         {{"", 1000, "Down"}, {"", 1500, std::string(storyboard_end_name)}}},
        {"a two-code key whose screen changed between its codes",
         {{page_with(1, line), 1000, 0}, {page_with(1, ""), 1200, 59}, {page_with(1, ""), 1300, -1}},
         {{line, 1000, "F1"}, {"", 1300, std::string(storyboard_end_name)}}},
        {"the hidden end of the page is no change",
         {{page_with(1, "a"), 1000, 'k'}, {[] {
               Page page = page_with(1, "a");
               // Only bytes behind the visible part change here, so a comparison of whole pages
               // would wrongly see a new scene.
               std::fill(page.begin() + visible_page_bytes, page.end(), std::uint8_t{0xAA});
               return page;
           }(),
           1000, -1}},
         {{"a", 1000, std::string(storyboard_end_name)}}},
    };
    for (const auto& c : cases) {
        const auto tiles = scenes_of(c.steps);
        // The loop below indexes both lists, so a wrong count has to stop the test here.
        ASSERT_EQ(tiles.size(), c.tiles.size()) << c.name;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            std::string row_1;
            for (int column = 1; column <= screen_columns; ++column) {
                row_1 += static_cast<char>(tiles[i].page[static_cast<std::size_t>(cell_offset(column, 1))]);
            }
            // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
            // is the empty string.
            EXPECT_EQ(row_1.substr(0, row_1.find_last_not_of(' ') + 1), c.tiles[i].row_1) << c.name << ", tile " << i;
            EXPECT_EQ(tiles[i].at, c.tiles[i].at) << c.name << ", tile " << i;
            EXPECT_EQ(tiles[i].key, c.tiles[i].key) << c.name << ", tile " << i;
        }
    }
}

// Lines given to subtitles_shown hold for the screens that follow, until the next call. The call
// therefore has to come before the code or end that it belongs to: "heh" and "KING" go to the
// second tile only.
TEST(StoryboardScenes, EachTileHasTheSubtitlesOfItsMoment)
{
    StoryboardScenes scenes;
    EXPECT_FALSE(scenes.with_subtitles());
    scenes.subtitles_shown({});
    const Page question = page_with(1, "Q?");
    scenes.code_taken(Screen{question, 1, 1, TextWindow{}, 0x07}, 1000, ' ');
    scenes.subtitles_shown({"heh", "KING"});
    const Page answer = page_with(1, "A: a longer answer");
    scenes.code_taken(Screen{answer, 1, 1, TextWindow{}, 0x07}, 2000, ' ');
    scenes.subtitles_shown({});
    // This page equals the first one but still becomes a third tile, because it differs from the
    // scene just before it.
    scenes.end(Screen{question, 1, 1, TextWindow{}, 0x07}, 3000);
    ASSERT_EQ(scenes.tiles().size(), 3u);
    EXPECT_TRUE(scenes.with_subtitles());
    EXPECT_EQ(scenes.tiles()[0].subtitles, std::vector<std::string>{});
    EXPECT_EQ(scenes.tiles()[1].subtitles, (std::vector<std::string>{"heh", "KING"}));
    EXPECT_EQ(scenes.tiles()[2].subtitles, std::vector<std::string>{});
}

TEST(StoryboardLayout, SubtitleRowsLengthenEveryBand)
{
    // Eight tiles in four columns make two bands, so the sheet grows by two subtitle heights.
    // Tiles count from 0, so tile 5 is in the second band and moves down by one subtitle height,
    // that of the band above it.
    const auto plain = storyboard_layout(8, StoryboardShape{1000, 4});
    const auto subtitled = storyboard_layout(8, StoryboardShape{1000, 4}, 3);
    EXPECT_EQ(plain.subtitle_height, 0);
    EXPECT_EQ(subtitled.subtitle_height, 3 * cell_height + storyboard_gap);
    EXPECT_EQ(subtitled.band_height(), plain.band_height() + subtitled.subtitle_height);
    EXPECT_EQ(subtitled.height, plain.height + 2 * subtitled.subtitle_height);
    EXPECT_EQ(subtitled.tile_y(5), plain.tile_y(5) + subtitled.subtitle_height);
}

TEST(StoryboardScenes, LabelsNameKeysAsKeyScriptsDo)
{
    // Codes 1 to 26 are named as Ctrl with a letter, except 8, 9 and 13, which have key names of
    // their own. Codes without a name fall back to "code:" or, for the second code of a two-code
    // key, "ext:" and the number. The code 0x84 stays a single code page 437 byte and is not
    // turned into UTF-8.
    const struct {
        bool extended;
        std::uint8_t code;
        const char* name;
    } cases[] = {
        {false, 13, "Enter"},     {false, 27, "Esc"},      {false, 32, "Space"},   {false, 8, "Backspace"},
        {false, 9, "Tab"},        {false, 'k', "k"},       {false, '3', "3"},      {false, 0x84, "\x84"},  // ä
        {false, 1, "Ctrl+A"},     {false, 26, "Ctrl+Z"},   {false, 28, "code:28"}, {false, 0, "code:0"},
        {false, 0xFF, "code:255"}, {true, 72, "Up"},        {true, 81, "PgDn"},     {true, 59, "F1"},
        {true, 68, "F10"},        {true, 48, "Alt+B"},     {true, 153, "ext:153"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storyboard_key_name(c.extended, c.code), c.name) << (c.extended ? "ext:" : "code:") << int{c.code};
    }
    // 754 seconds are 12 minutes and 34 seconds. The 999 microseconds left after 321 milliseconds
    // are cut off, not rounded up.
    EXPECT_EQ(storyboard_label(7, 754'321'999), "7  12:34.321  ");
    EXPECT_EQ(storyboard_label(123, 0), "123  00:00.000  ");
}

TEST(StoryboardLayout, TilesAre4To3AndFillTheSheetsWidth)
{
    // A column count of 0 lets the layout choose one from the width. Each tile has a gap of 4 on
    // both sides, shared with its neighbour: 1920 pixels in 4 columns give (1920 - 5 * 4) / 4 =
    // 475. The height is three quarters of the width, rounded to the nearest pixel: 475 gives 356,
    // and 634 gives 475.5 and so 476. The number of bands is rounded up, so 63 tiles in 4 columns
    // need 16, and a single tile still gets the width of one column in four.
    const struct {
        StoryboardShape shape;
        int tiles;
        int columns;
        int tile_width;
        int tile_height;
        int height;
    } cases[] = {
        {{}, 63, 4, 475, 356, 4 + 16 * (20 + 356 + 4)},  // the default: full HD wide
        {{}, 1, 4, 475, 356, 4 + 20 + 356 + 4},
        {{1280, 0}, 10, 2, 634, 476, 4 + 5 * (20 + 476 + 4)},
        {{1920, 2}, 3, 2, 954, 716, 4 + 2 * (20 + 716 + 4)},
        {{320, 0}, 2, 1, 312, 234, 4 + 2 * (20 + 234 + 4)},
        {{8000, 0}, 17, 16, 495, 371, 4 + 2 * (20 + 371 + 4)},
    };
    for (const auto& c : cases) {
        const auto layout = storyboard_layout(c.tiles, c.shape);
        const std::string name = std::to_string(c.shape.width) + " wide, " + std::to_string(c.shape.columns) + " columns";
        EXPECT_EQ(layout.columns, c.columns) << name;
        EXPECT_EQ(layout.tile_width, c.tile_width) << name;
        EXPECT_EQ(layout.tile_height, c.tile_height) << name;
        EXPECT_EQ(layout.width, c.shape.width) << name;
        EXPECT_EQ(layout.height, c.height) << name;
        // The columns and their gaps sit in the middle of the sheet.
        const int right = layout.width - (layout.tile_x(layout.columns - 1) + layout.tile_width);
        // Pixels lost in the division are shared between the two sides. At 8000 wide, 16 tiles of
        // 495 leave 12 over, 6 for each side; an odd remainder may make the sides differ by one.
        EXPECT_GE(right, storyboard_gap) << name;
        EXPECT_LE(std::abs(right - layout.tile_x(0)), 1) << name;
    }
}

TEST(StoryboardLayout, TooManyColumnsForTheWidthAndNamesOtherThanPngAreRefused)
{
    // With 11 columns a tile is (1920 - 12 * 4) / 11 = 170 pixels wide; with 12 it is 155, below
    // the 160 required.
    EXPECT_EQ(storyboard_shape_problem({1920, 11}), "");
    EXPECT_EQ(storyboard_shape_problem({1920, 12}),
              "--storyboard-columns 12 makes tiles narrower than 160 pixels in a sheet 1920 pixels wide");
    EXPECT_EQ(storyboard_shape_problem({320, 1}), "");
    EXPECT_NE(storyboard_shape_problem({320, 2}), "");
    // The case of the extension doesn't matter, and a name that is nothing but ".png" will do.
    for (const char* name : {"board.png", "BOARD.PNG", "a/b.Png", ".png"}) {
        EXPECT_EQ(storyboard_path_problem(name), "") << name;
    }
    // The dot is required and ".png" must be the very end, so a trailing slash or another suffix
    // is refused.
    for (const char* name : {"board", "board.jpg", "board.png.tmp", "png", "boardpng", "dir.png/"}) {
        EXPECT_EQ(storyboard_path_problem(name), std::string("--storyboard ") + name + ": the name must end in .png")
            << name;
    }
}

}  // namespace
}  // namespace laama
