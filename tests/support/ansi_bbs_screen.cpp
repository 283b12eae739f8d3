#include "support/ansi_bbs_screen.h"

#include <algorithm>
#include <cstdio>

#include "text/cp437.h"

namespace laama::testing {

namespace {

constexpr unsigned char iac = 255, sb = 250, se = 240, will = 251, dont = 254;
constexpr std::size_t longest_sequence = 32;
constexpr std::size_t most_problems = 64;

// SGR colour numbers 0-7 are red-green-blue bits; VGA's are blue-green-red.
constexpr std::array<int, 8> vga_colour = {0, 4, 2, 6, 1, 5, 3, 7};

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The VGA colours as red, green and blue.
constexpr std::array<std::uint32_t, 16> vga_rgb = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// xterm's 256-colour palette, its first 16 entries taken as the VGA ones.
std::uint32_t xterm_palette(int entry)
{
    if (entry < 16) {
        return vga_rgb[static_cast<std::size_t>(vga_colour[entry & 7] | (entry & 8))];
    }
    if (entry >= 232) {
        const auto grey = static_cast<std::uint32_t>(8 + 10 * (entry - 232));
        return grey << 16 | grey << 8 | grey;
    }
    const std::uint32_t levels[] = {0, 95, 135, 175, 215, 255};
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
        if (distance(vga_rgb[static_cast<std::size_t>(colour)]) < distance(vga_rgb[static_cast<std::size_t>(best)])) {
            best = colour;
        }
    }
    return best;
}

std::string hex(unsigned char byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", byte);
    return text;
}

}  // namespace

AnsiBbsScreen::AnsiBbsScreen() : AnsiBbsScreen(Mode{}) {}
AnsiBbsScreen::AnsiBbsScreen(Mode mode) : mode_(mode) {}

void AnsiBbsScreen::feed(std::string_view bytes)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (mode_.telnet) {
            take_telnet(byte);
        } else {
            take(byte);
        }
    }
}

void AnsiBbsScreen::take_telnet(unsigned char byte)
{
    switch (telnet_) {
    case Telnet::data:
        if (byte == iac) {
            telnet_ = Telnet::command;
        } else {
            take(byte);
        }
        break;
    case Telnet::command:
        if (byte == iac) {
            take(byte);
            telnet_ = Telnet::data;
        } else if (byte >= will && byte <= dont) {
            telnet_ = Telnet::option;
        } else {
            telnet_ = byte == sb ? Telnet::sub : Telnet::data;
        }
        break;
    case Telnet::option: telnet_ = Telnet::data; break;
    case Telnet::sub:
        if (byte == iac) {
            telnet_ = Telnet::sub_command;
        }
        break;
    case Telnet::sub_command: telnet_ = byte == se ? Telnet::data : Telnet::sub; break;
    }
}

void AnsiBbsScreen::take(unsigned char byte)
{
    switch (state_) {
    case State::text: take_text(byte); break;
    case State::escape:
        if (byte == '[') {
            sequence_.clear();
            state_ = State::csi;
        } else {
            problem("ESC " + hex(byte));
            state_ = State::text;
        }
        break;
    case State::csi: take_csi(byte); break;
    }
}

void AnsiBbsScreen::take_text(unsigned char byte)
{
    if (mode_.encoding == Encoding::utf8 && (byte >= 0x80 || !utf8_.empty())) {
        take_utf8(byte);
    } else if (!take_control(byte)) {
        if (mode_.encoding == Encoding::utf8) {
            take_code_point(byte);
        } else {
            put(byte);
        }
    }
}

// The controls both kinds of terminal act on, and the ones a BBS terminal
// acts on or PuTTY drops, all reported; in code page 437 every other byte
// is a glyph.
bool AnsiBbsScreen::take_control(unsigned char byte)
{
    const bool line_end = after_carriage_return_ && byte == 0x0A;
    if (after_carriage_return_ && !line_end) {
        problem("carriage return without a line feed");
    }
    after_carriage_return_ = false;
    switch (byte) {
    case 0x00: return true;
    case 0x07: ++bells_; return true;
    case 0x08:
        problem("backspace");
        wrap_pending_ = false;
        cursor_column_ = std::max(0, cursor_column_ - 1);
        return true;
    case 0x09:
        problem("tab");
        wrap_pending_ = false;
        cursor_column_ = std::min(columns - 1, (cursor_column_ / 8 + 1) * 8);
        return true;
    case 0x0A:
    case 0x0B:
        if (!line_end) {
            problem(byte == 0x0A ? "line feed without a carriage return" : "vertical tab");
        }
        wrap_pending_ = false;
        line_feed();
        return true;
    case 0x0C:
        problem("form feed");
        erase(0, columns * rows);
        move_to(0, 0);
        return true;
    case 0x0D:
        after_carriage_return_ = true;
        wrap_pending_ = false;
        cursor_column_ = 0;
        return true;
    case 0x05:
    case 0x0E:
    case 0x0F:
    case 0x18:
    case 0x1A: problem("control " + hex(byte)); return true;
    case 0x1B: state_ = State::escape; return true;
    default:
        if (mode_.encoding == Encoding::cp437 && (byte < 0x20 || byte == 0x7F)) {
            problem("control " + hex(byte));
        }
        return false;
    }
}

void AnsiBbsScreen::take_utf8(unsigned char byte)
{
    if (utf8_.empty()) {
        utf8_length_ = byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3 : byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
        if (utf8_length_ == 0) {
            problem("not UTF-8: " + hex(byte));
            return;
        }
        utf8_ += static_cast<char>(byte);
        return;
    }
    if ((byte & 0xC0) != 0x80) {
        problem("UTF-8 cut short before " + hex(byte));
        utf8_.clear();
        take_text(byte);
        return;
    }
    utf8_ += static_cast<char>(byte);
    if (utf8_.size() < utf8_length_) {
        return;
    }
    char32_t code_point = static_cast<unsigned char>(utf8_[0]) & (0x7F >> utf8_length_);
    for (std::size_t i = 1; i < utf8_.size(); ++i) {
        code_point = code_point << 6 | (static_cast<unsigned char>(utf8_[i]) & 0x3F);
    }
    utf8_.clear();
    take_code_point(code_point);
}

// A VT terminal shows no glyph for a control character.
void AnsiBbsScreen::take_code_point(char32_t code_point)
{
    if (code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0)) {
        problem("control character " + std::to_string(code_point) + " in UTF-8 text");
        return;
    }
    if (code_point == U' ') {
        put(0x20);
        return;
    }
    const auto* glyph = std::find(cp437_to_unicode.begin() + 1, cp437_to_unicode.end(), code_point);
    if (glyph == cp437_to_unicode.end()) {
        problem("U+" + std::to_string(code_point) + " has no CP437 glyph");
        put('?');
        return;
    }
    put(static_cast<std::uint8_t>(glyph - cp437_to_unicode.begin()));
}

void AnsiBbsScreen::take_csi(unsigned char byte)
{
    if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::text;
        finish_csi(byte);
    } else if (byte >= 0x20 && byte <= 0x3F && sequence_.size() < longest_sequence) {
        sequence_ += static_cast<char>(byte);
    } else {
        problem("broken CSI " + sequence_ + " at " + hex(byte));
        state_ = State::text;
        take_text(byte);
    }
}

void AnsiBbsScreen::finish_csi(unsigned char final_byte)
{
    const std::string name = "CSI " + sequence_ + static_cast<char>(final_byte);
    const bool is_private = !sequence_.empty() && sequence_[0] >= 0x3C;
    std::string_view numbers(sequence_);
    if (is_private) {
        numbers.remove_prefix(1);
    }
    parameters_.assign(1, -1);
    for (const char c : numbers) {
        if (c == ';') {
            parameters_.push_back(-1);
        } else if (c >= '0' && c <= '9') {
            parameters_.back() = std::min(9999, std::max(0, parameters_.back()) * 10 + (c - '0'));
        } else {
            problem(name);
            return;
        }
    }
    if (is_private) {
        if (sequence_ == "?25" && (final_byte == 'h' || final_byte == 'l')) {
            cursor_visible_ = final_byte == 'h';
        } else {
            problem(name);
        }
        return;
    }
    const int here = cursor_row_ * columns + cursor_column_;
    switch (final_byte) {
    case 'H':
    case 'f': move_to(parameter(1, 1) - 1, parameter(0, 1) - 1); break;
    case 'A': move_to(cursor_column_, cursor_row_ - parameter(0, 1)); break;
    case 'B': move_to(cursor_column_, cursor_row_ + parameter(0, 1)); break;
    case 'C': move_to(cursor_column_ + parameter(0, 1), cursor_row_); break;
    case 'D': move_to(cursor_column_ - parameter(0, 1), cursor_row_); break;
    case 's':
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
            replies_ += "\x1b[" + std::to_string(cursor_row_ + 1) + ";" + std::to_string(cursor_column_ + 1) + "R";
        } else {
            problem(name);
        }
        break;
    default: problem(name); break;
    }
}

void AnsiBbsScreen::select_graphic_rendition()
{
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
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
            const auto rgb = extended_colour(i);
            if (!rgb) {
                problem("SGR " + std::to_string(value) + " without a colour");
                return;
            }
            if (value == 38) {
                const int nearest = nearest_vga(*rgb, 16);
                foreground_ = nearest & 7;
                bright_ = nearest >= 8;
            } else {
                background_ = nearest_vga(*rgb, 8);
            }
        } else {
            problem("SGR " + std::to_string(value));
        }
    }
}

std::optional<std::uint32_t> AnsiBbsScreen::extended_colour(std::size_t& i) const
{
    const auto at = [&](std::size_t index) { return index < parameters_.size() ? parameters_[index] : -1; };
    if (at(i + 1) == 5 && at(i + 2) >= 0 && at(i + 2) <= 255) {
        const int entry = at(i + 2);
        i += 2;
        return xterm_palette(entry);
    }
    if (at(i + 1) == 2 && at(i + 2) >= 0 && at(i + 3) >= 0 && at(i + 4) >= 0) {
        const auto rgb = static_cast<std::uint32_t>(std::min(255, at(i + 2)) << 16 | std::min(255, at(i + 3)) << 8 |
                                                    std::min(255, at(i + 4)));
        i += 4;
        return rgb;
    }
    return std::nullopt;
}

std::uint8_t AnsiBbsScreen::attribute() const
{
    const int foreground = (reverse_ ? background_ : foreground_) | (bold_ || bright_ ? 8 : 0);
    const int background = reverse_ ? foreground_ : background_;
    return static_cast<std::uint8_t>(foreground | background << 4 | (blink_ ? 0x80 : 0));
}

void AnsiBbsScreen::put(std::uint8_t character)
{
    if (wrap_pending_) {
        wrap_pending_ = false;
        cursor_column_ = 0;
        line_feed();
    }
    cells_[cursor_row_ * columns + cursor_column_] = {character, attribute()};
    if (cursor_column_ < columns - 1) {
        ++cursor_column_;
    } else if (mode_.wrap == Wrap::deferred) {
        wrap_pending_ = true;
    } else {
        cursor_column_ = 0;
        line_feed();
    }
}

void AnsiBbsScreen::line_feed()
{
    if (cursor_row_ == rows - 1) {
        scroll_up();
    } else {
        ++cursor_row_;
    }
}

void AnsiBbsScreen::scroll_up()
{
    std::copy(cells_.begin() + columns, cells_.end(), cells_.begin());
    std::fill(cells_.end() - columns, cells_.end(), Cell{0x20, attribute()});
}

void AnsiBbsScreen::erase(int from, int to)
{
    wrap_pending_ = false;
    std::fill(cells_.begin() + from, cells_.begin() + to, Cell{0x20, attribute()});
}

void AnsiBbsScreen::insert_blanks(int count)
{
    wrap_pending_ = false;
    const auto row_start = cells_.begin() + cursor_row_ * columns;
    const int kept = std::max(0, columns - cursor_column_ - count);
    std::copy_backward(row_start + cursor_column_, row_start + cursor_column_ + kept, row_start + columns);
    std::fill(row_start + cursor_column_, row_start + columns - kept, Cell{0x20, attribute()});
}

int AnsiBbsScreen::parameter(std::size_t index, int fallback) const
{
    const int value = index < parameters_.size() ? parameters_[index] : -1;
    return value <= 0 ? fallback : value;
}

void AnsiBbsScreen::move_to(int column, int row)
{
    wrap_pending_ = false;
    cursor_column_ = std::clamp(column, 0, columns - 1);
    cursor_row_ = std::clamp(row, 0, rows - 1);
}

void AnsiBbsScreen::problem(std::string what)
{
    if (problems_.size() < most_problems) {
        problems_.push_back(std::move(what));
    }
}

const AnsiBbsScreen::Cell& AnsiBbsScreen::cell(int column, int row) const
{
    return cells_.at(static_cast<std::size_t>((row - 1) * columns + column - 1));
}

std::string AnsiBbsScreen::row_text(int row) const
{
    std::string text;
    for (int column = 1; column <= columns; ++column) {
        append_utf8(text, cp437_to_unicode[cell(column, row).character]);
    }
    return text;
}

std::string AnsiBbsScreen::to_text() const
{
    std::string text;
    for (int row = 1; row <= rows; ++row) {
        text += row_text(row) + '\n';
    }
    return text + "cursor " + std::to_string(cursor_column()) + ' ' + std::to_string(cursor_row()) + '\n';
}

std::string AnsiBbsScreen::page() const
{
    std::string bytes;
    for (const Cell& cell : cells_) {
        bytes += static_cast<char>(cell.character);
        bytes += static_cast<char>(cell.attribute);
    }
    return bytes;
}

}  // namespace laama::testing
