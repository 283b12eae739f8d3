// The colours a terminal is painted in, and the standard sequences of an
// ANSI terminal that the painter uses where terminfo has none.
#include "ansi/terminal_output.h"

namespace laama {

// The tests run from refusal through the richest mode down to the poorest, so their order matters:
// colorterm counts only once the terminal can set at least 8 colours, and it must match exactly.
// An 88-colour terminal fails the 256 test and gets sixteen, as does an 8-colour one with bright
// foregrounds.
std::optional<ColourMode> choose_colour_mode(std::string_view colorterm, bool terminfo_rgb, int terminfo_colours,
                                             bool can_set_colours, bool bright_foregrounds)
{
    if (!can_set_colours || terminfo_colours < 8) {
        return std::nullopt;
    }
    if (colorterm == "truecolor" || colorterm == "24bit" || terminfo_rgb) {
        return ColourMode::true_colour;
    }
    // 88-colour terminals have a smaller cube at the same numbers.
    if (terminfo_colours >= 256) {
        return ColourMode::palette_256;
    }
    if (terminfo_colours >= 16 || bright_foregrounds) {
        return ColourMode::sixteen;
    }
    return ColourMode::eight_with_bold;
}

namespace {

// xterm's values for palette entries 16 to 255.
constexpr std::uint32_t palette_256_rgb(int entry)
{
    // Entries below 16 must not come in, since their cube index would be negative. The grey ramp
    // runs from 8 at entry 232 to 238 at 255.
    if (entry >= 232) {
        const auto grey = static_cast<std::uint32_t>(8 + 10 * (entry - 232));
        return grey << 16 | grey << 8 | grey;
    }
    constexpr std::uint32_t levels[] = {0, 95, 135, 175, 215, 255};
    // The index reads as three base-6 digits, red first: entry 208 gives 192, digits 5, 2, 0,
    // hence 255, 135, 0.
    const int cube = entry - 16;
    return levels[cube / 36] << 16 | levels[cube / 6 % 6] << 8 | levels[cube % 6];
}

constexpr std::uint32_t squared_distance(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // Signed operands let the difference go below zero; squaring drops the sign, and the sum
        // stays at or below 195075.
        const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        sum += static_cast<std::uint32_t>(difference * difference);
    }
    return sum;
}

constexpr std::array<std::uint8_t, 16> nearest_palette_256()
{
    std::array<std::uint8_t, 16> nearest{};
    for (int colour = 0; colour < 16; ++colour) {
        // Terminals let users redefine entries 0 to 15, so the search starts at 16. The strict
        // comparison keeps the lowest number on a tie.
        int best = 16;
        for (int entry = 17; entry < 256; ++entry) {
            if (squared_distance(palette_256_rgb(entry), vga_palette[colour]) <
                squared_distance(palette_256_rgb(best), vga_palette[colour])) {
                best = entry;
            }
        }
        nearest[colour] = static_cast<std::uint8_t>(best);
    }
    return nearest;
}

}  // namespace

const std::array<std::uint8_t, 16> vga_palette_256 = nearest_palette_256();

TerminalStyle xterm_style(ColourMode mode)
{
    TerminalStyle style;
    style.mode = mode;
    style.reset = "\x1b[m";
    style.bold = "\x1b[1m";
    for (int i = 0; i < 16; ++i) {
        // Colour 7 gives code 37 and colour 8 gives 90, the first of the bright range.
        style.foreground[i] = "\x1b[" + std::to_string(i < 8 ? 30 + i : 82 + i) + "m";
    }
    for (int i = 0; i < 8; ++i) {
        style.background[i] = "\x1b[" + std::to_string(40 + i) + "m";
    }
    // The letter is captured by value, so the returned function outlives this call. Terminals read
    // a count of 0 as 1.
    const auto csi = [](char letter) {
        return [letter](int count) { return "\x1b[" + std::to_string(count) + letter; };
    };
    // Rows and columns count from 0 here but from 1 on the terminal: (0, 4) becomes "1;5H".
    style.move_to = [](int row, int column) {
        return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
    };
    style.right = csi('C');
    style.left = csi('D');
    style.down = csi('B');
    style.up = csi('A');
    style.to_column = [](int column) { return "\x1b[" + std::to_string(column + 1) + "G"; };
    style.to_row = [](int row) { return "\x1b[" + std::to_string(row + 1) + "d"; };
    style.right_one = "\x1b[C";
    style.left_one = '\b';
    style.up_one = "\x1b[A";
    style.home = "\x1b[H";
    style.margin_return = '\r';
    return style;
}

}  // namespace laama
