// The control sequences an ANSI-BBS screen acts on: cursor moves, erasing,
// scrolling and the colours of SGR.
#include <algorithm>
#include <array>

#include "support/ansi_bbs_screen.h"

namespace laama::testing {

namespace {

// SGR colour numbers 0-7 are red-green-blue bits; VGA's are blue-green-red.
constexpr std::array<int, 8> vga_colour = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA colours as red, green and blue.
constexpr std::array<std::uint32_t, 16> vga_rgb = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// xterm's 256-colour palette, its first 16 entries taken as the VGA ones.
std::uint32_t xterm_palette(int entry)
{
    // The low three bits are reordered from ANSI to VGA and bit 3 stays as brightness: entry 9
    // becomes 4 | 8 = 12, which is 0xFF5555.
    if (entry < 16) {
        return vga_rgb[static_cast<std::size_t>(vga_colour[entry & 7] | (entry & 8))];
    }
    if (entry >= 232) {
        // The greys run in steps of 10, from 8 at entry 232 to 238 at entry 255.
        const auto grey = static_cast<std::uint32_t>(8 + 10 * (entry - 232));
        return grey << 16 | grey << 8 | grey;
    }
    const std::uint32_t levels[] = {0, 95, 135, 175, 215, 255};
    // What is left is a 6x6x6 cube with blue changing fastest: entry 208 gives cube 192, so red
    // 192 / 36 = 5, green 32 % 6 = 2 and blue 0, which is 255, 135, 0.
    const int cube = entry - 16;
    return levels[cube / 36] << 16 | levels[cube / 6 % 6] << 8 | levels[cube % 6];
}

// The nearest of the first `count` VGA colours.
int nearest_vga(std::uint32_t rgb, int count)
{
    const auto distance = [&](std::uint32_t other) {
        int sum = 0;
        for (const int shift : {0, 8, 16}) {
            const int difference = static_cast<int>((rgb >> shift) & 0xFF) - static_cast<int>((other >> shift) & 0xFF);
            sum += difference * difference;
        }
        return sum;
    };
    int best = 0;
    for (int colour = 1; colour < count; ++colour) {
        // The strict comparison leaves a tie with the lower colour number.
        if (distance(vga_rgb[static_cast<std::size_t>(colour)]) < distance(vga_rgb[static_cast<std::size_t>(best)])) {
            best = colour;
        }
    }
    return best;
}

}  // namespace

// Splits the collected bytes into numbers first and acts only once all of them have parsed, so a
// malformed sequence is reported without moving the cursor or touching a cell.
void AnsiBbsScreen::finish_csi(unsigned char final_byte)
{
    const std::string name = "CSI " + sequence_ + static_cast<char>(final_byte);
    // Bytes from 0x3C up, such as '?', mark a private sequence when they come first; the marker is
    // cut off so that the rest parses as ordinary numbers.
    const bool is_private = !sequence_.empty() && sequence_[0] >= 0x3C;
    std::string_view numbers(sequence_);
    if (is_private) {
        numbers.remove_prefix(1);
    }
    // There is always at least one parameter, so a bare CSI m still reaches the SGR loop as one
    // left-out value and resets the colours; ";5" gives -1 and 5.
    parameters_.assign(1, -1);
    for (const char c : numbers) {
        if (c == ';') {
            parameters_.push_back(-1);
        } else if (c >= '0' && c <= '9') {
            // The first digit turns the -1 of a left-out parameter into 0 before it is added. The
            // cap at 9999 is applied at each digit, so a long run of digits cannot overflow the
            // int.
            parameters_.back() = std::min(9999, std::max(0, parameters_.back()) * 10 + (c - '0'));
        } else {
            problem(name);
            return;
        }
    }
    if (is_private) {
        // The whole text is compared, so the cursor switch counts only as the sole parameter;
        // "?25;1" is reported.
        if (sequence_ == "?25" && (final_byte == 'h' || final_byte == 'l')) {
            cursor_visible_ = final_byte == 'h';
        } else {
            problem(name);
        }
        return;
    }
    // The cursor's cell belongs to both the forward and the backward erases: erase() leaves out
    // its end, hence here + 1 when erasing up to the cursor.
    const int here = cursor_row_ * columns + cursor_column_;
    switch (final_byte) {
    case 'H':
    // The sequence gives the row first, counted from 1: CSI 5;10H calls move_to(9, 4).
    case 'f': move_to(parameter(1, 1) - 1, parameter(0, 1) - 1); break;
    case 'A': move_to(cursor_column_, cursor_row_ - parameter(0, 1)); break;
    case 'B': move_to(cursor_column_, cursor_row_ + parameter(0, 1)); break;
    case 'C': move_to(cursor_column_ + parameter(0, 1), cursor_row_); break;
    case 'D': move_to(cursor_column_ - parameter(0, 1), cursor_row_); break;
    case 's':
        // Only the position is saved, not the colours; without an earlier save, CSI u goes to the
        // top left corner, where the saved values start.
        saved_column_ = cursor_column_;
        saved_row_ = cursor_row_;
        break;
    case 'u': move_to(saved_column_, saved_row_); break;
    case 'J':
        switch (parameter(0, 0)) {
        case 0: erase(here, columns * rows); break;
        case 1: erase(0, here + 1); break;
        case 2:
            erase(0, columns * rows);
            if (mode_.erase_display_homes) {
                move_to(0, 0);
            }
            break;
        default: problem(name); break;
        }
        break;
    case 'K':
        switch (parameter(0, 0)) {
        case 0: erase(here, (cursor_row_ + 1) * columns); break;
        case 1: erase(cursor_row_ * columns, here + 1); break;
        case 2: erase(cursor_row_ * columns, (cursor_row_ + 1) * columns); break;
        default: problem(name); break;
        }
        break;
    case 'm': select_graphic_rendition(); break;
    case '@': insert_blanks(parameter(0, 1)); break;
    case 'n':
        if (parameter(0, 0) == 6) {
            // The reply is built here, from the position at this moment, so output that follows
            // the request does not alter it. Row comes before column, both from 1.
            replies_ += "\x1b[" + std::to_string(cursor_row_ + 1) + ";" + std::to_string(cursor_column_ + 1) + "R";
        } else {
            problem(name);
        }
        break;
    default: problem(name); break;
    }
}

// Applies the codes from left to right to the separate colour and flag fields, so a later code
// wins and 22 can take bold away without losing the colour: "1;31" leaves bold_ set and
// foreground_ 4.
void AnsiBbsScreen::select_graphic_rendition()
{
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        // A left-out parameter counts as 0, a reset.
        const int value = std::max(0, parameters_[i]);
        if (value == 0) {
            foreground_ = 7;
            background_ = 0;
            bold_ = blink_ = reverse_ = bright_ = false;
        } else if (value == 1) {
            bold_ = true;
        } else if (value == 5) {
            blink_ = true;
        } else if (value == 7) {
            reverse_ = true;
        } else if (value == 22) {
            bold_ = false;
        } else if (value == 25) {
            blink_ = false;
        } else if (value == 27) {
            reverse_ = false;
        } else if (value >= 30 && value <= 37) {
            foreground_ = vga_colour[value - 30];
            // A plain colour ends the brightness of an earlier 90-97 but leaves bold_ alone, since
            // that came from its own code.
            bright_ = false;
        } else if (value == 39) {
            foreground_ = 7;
            bright_ = false;
        } else if (value >= 40 && value <= 47) {
            background_ = vga_colour[value - 40];
        } else if (value == 49) {
            background_ = 0;
        } else if (mode_.xterm_colours && value >= 90 && value <= 97) {
            foreground_ = vga_colour[value - 90];
            bright_ = true;
        } else if (mode_.xterm_colours && (value == 38 || value == 48)) {
            // This moves i to the last number of the colour, so the loop goes on with the code
            // after it instead of reading the colour's numbers as codes.
            const auto rgb = extended_colour(i);
            if (!rgb) {
                problem("SGR " + std::to_string(value) + " without a colour");
                // With the colour unreadable, there is no telling which of the remaining numbers
                // are codes, so they are dropped; those before it stay in force.
                return;
            }
            if (value == 38) {
                const int nearest = nearest_vga(*rgb, 16);
                // A VGA colour from 0 to 15 is split into the three colour bits and the bright
                // flag: 12 becomes foreground 4 with bright_ set.
                foreground_ = nearest & 7;
                bright_ = nearest >= 8;
            } else {
                // Only the first eight colours are candidates, because the attribute has three
                // bits for the background and uses the top one for blink.
                background_ = nearest_vga(*rgb, 8);
            }
        } else {
            // The loop goes on after an unknown code. Without xterm_colours, "38;5;1" reports 38,
            // then takes 5 as blink and 1 as bold.
            problem("SGR " + std::to_string(value));
        }
    }
}

std::optional<std::uint32_t> AnsiBbsScreen::extended_colour(std::size_t& i) const
{
    // An index past the end reads as -1, just like a left-out number, so the checks below cover
    // both cases.
    const auto at = [&](std::size_t index) { return index < parameters_.size() ? parameters_[index] : -1; };
    if (at(i + 1) == 5 && at(i + 2) >= 0 && at(i + 2) <= 255) {
        const int entry = at(i + 2);
        i += 2;
        return xterm_palette(entry);
    }
    // All three components must be present, even if 0; values above 255 are capped. On failure i
    // stays where it was.
    if (at(i + 1) == 2 && at(i + 2) >= 0 && at(i + 3) >= 0 && at(i + 4) >= 0) {
        const auto rgb = static_cast<std::uint32_t>(std::min(255, at(i + 2)) << 16 | std::min(255, at(i + 3)) << 8 |
                                                    std::min(255, at(i + 4)));
        i += 4;
        return rgb;
    }
    return std::nullopt;
}

int AnsiBbsScreen::parameter(std::size_t index, int fallback) const
{
    const int value = index < parameters_.size() ? parameters_[index] : -1;
    // A 0 counts as left out, so CSI 0A moves up one row like CSI A.
    return value <= 0 ? fallback : value;
}

}  // namespace laama::testing
