// Screenshots of the window held against the screen the program shows:
// each cell as the VGA font and palette draw it, in either blink phase.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/screen_page.h"
#include "support/run_laama.h"
#include "vga/vga_text.h"

namespace laama::testing {

inline constexpr std::array<std::uint32_t, 16> palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// An RGB picture read from a binary PPM file.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    std::uint32_t at(int x, int y) const
    {
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
        return rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2];
    }
};

inline std::optional<Picture> read_ppm(const std::filesystem::path& path)
{
    const std::string bytes = read_file(path);
    std::istringstream header(bytes);
    std::string magic;
    Picture picture;
    int max_value = 0;
    header >> magic >> picture.width >> picture.height >> max_value;
    if (magic != "P6" || max_value != 255 || !header) {
        return std::nullopt;
    }
    const auto start = static_cast<std::size_t>(header.tellg()) + 1;
    const std::size_t size = 3 * static_cast<std::size_t>(picture.width) * picture.height;
    if (bytes.size() < start + size) {
        return std::nullopt;
    }
    picture.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                       bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
    return picture;
}

inline int distance(std::uint32_t a, std::uint32_t b)
{
    int sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    }
    return sum;
}

// The screen the program shows at some point, from a headless run of the
// same keys: the page bytes and the cursor.
struct ExpectedScreen {
    std::string page;
    int cursor_column = 0;
    int cursor_row = 0;
    std::uint8_t character(int column, int row) const { return page[cell_offset(column, row)]; }
    std::uint8_t attribute(int column, int row) const { return page[cell_offset(column, row) + 1]; }
};

inline ExpectedScreen headless_screen(const LaamaRun& run, const std::string& keys)
{
    const auto result = run.run(keys);
    EXPECT_EQ(result.status, 3) << result.error_output;
    ExpectedScreen screen;
    screen.page = read_file(result.snapshots() / "final.page");
    const auto lines = result.snapshot("final");
    EXPECT_EQ(lines.size(), 29u);
    if (lines.size() == 29) {
        std::istringstream(lines[25].substr(7)) >> screen.cursor_column >> screen.cursor_row;
    }
    return screen;
}

struct Phase {
    bool characters_on;
    bool cursor_on;
};

// Whether pixel (x, y) of a cell is lit in its VGA text rendering: the
// glyph, its ninth column a copy of the eighth for 0xC0-0xDF, blinking
// glyphs hidden in the off phase, the underline cursor on lines 13 and 14.
inline bool lit(const ExpectedScreen& screen, int column, int row, int x, int y, Phase phase)
{
    const std::uint8_t character = screen.character(column, row);
    const std::uint8_t attribute = screen.attribute(column, row);
    if (phase.cursor_on && column == screen.cursor_column && row == screen.cursor_row && (y == 13 || y == 14)) {
        return true;
    }
    if ((attribute & 0x80) != 0 && !phase.characters_on) {
        return false;
    }
    const int glyph_x = x == 8 ? 7 : x;
    if (x == 8 && (character < 0xC0 || character > 0xDF)) {
        return false;
    }
    return (vga_font[character][y] & (0x80 >> glyph_x)) != 0;
}

// Whether the shot shows this cell as expected. The 720x400 picture fills
// the 720x540 window, stretched by 1.35 in height; each of its pixels is
// looked at in the window row nearest its centre, where it must be nearer
// its own colour than the cell's other one.
inline bool cell_matches(const Picture& shot, const ExpectedScreen& screen, int column, int row, Phase phase)
{
    const std::uint8_t attribute = screen.attribute(column, row);
    const std::uint32_t foreground = palette[attribute & 0x0F];
    const std::uint32_t background = palette[(attribute >> 4) & 0x07];
    for (int y = 0; y < 16; ++y) {
        const int source_y = (row - 1) * 16 + y;
        const int shot_y = static_cast<int>(std::lround((source_y + 0.5) * 540.0 / 400.0 - 0.5));
        for (int x = 0; x < 9; ++x) {
            const int shot_x = (column - 1) * 9 + x;
            const bool on = lit(screen, column, row, x, y, phase);
            const std::uint32_t seen = shot.at(shot_x, shot_y);
            const std::uint32_t wanted = on ? foreground : background;
            const std::uint32_t other = on ? background : foreground;
            if (foreground != background ? distance(seen, wanted) >= distance(seen, other) : distance(seen, wanted) > 24) {
                return false;
            }
        }
    }
    return true;
}

inline bool screen_matches(const Picture& shot, const ExpectedScreen& screen, Phase phase)
{
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            if (!cell_matches(shot, screen, column, row, phase)) {
                return false;
            }
        }
    }
    return true;
}

// The first cells that differ, for a failure message.
inline std::string differing_cells(const Picture& shot, const ExpectedScreen& screen, Phase phase)
{
    std::string cells;
    int count = 0;
    for (int row = 1; row <= 25 && count < 8; ++row) {
        for (int column = 1; column <= 80 && count < 8; ++column) {
            if (!cell_matches(shot, screen, column, row, phase)) {
                char cell[64];
                std::snprintf(cell, sizeof cell, " (%d,%d) 0x%02x/0x%02x", column, row, screen.character(column, row),
                              screen.attribute(column, row));
                cells += cell;
                ++count;
            }
        }
    }
    return cells;
}

// Which blink phase the whole shot shows, if it shows the screen at all.
inline std::optional<Phase> shown_phase(const Picture& shot, const ExpectedScreen& screen)
{
    for (const Phase phase : {Phase{true, true}, Phase{true, false}, Phase{false, true}, Phase{false, false}}) {
        if (screen_matches(shot, screen, phase)) {
            return phase;
        }
    }
    return std::nullopt;
}

}  // namespace laama::testing
