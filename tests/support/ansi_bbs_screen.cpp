/*
 * Plays a stream of terminal bytes onto a grid of character and attribute cells, so that a test
 * can look at the screen a caller would see. Bytes enter through feed, pass a telnet filter if the
 * mode asks for it, and then a state machine for text, escapes and CSI sequences. What is left as
 * text moves the cursor or reaches the grid through put. The parsing state lives in members, so a
 * sequence may be split between calls of feed. Doubtful input is noted in a capped list of
 * problems, and the stream goes on.
 */
#include "support/ansi_bbs_screen.h"

#include <algorithm>
#include <cstdio>

#include "text/cp437.h"

namespace laama::testing {

namespace {

// The telnet codes from will to dont are the four that carry one option byte after them, so the
// filter tests them as a range.
constexpr unsigned char iac = 255, sb = 250, se = 240, will = 251, dont = 254;
// A CSI sequence may hold 32 bytes before its final one; the next is treated as broken, which
// bounds the memory that a runaway sequence takes.
constexpr std::size_t longest_sequence = 32;
constexpr std::size_t most_problems = 64;

// Writes one to three bytes, which reaches U+FFFF and so covers the characters of code page 437.
// For U+00E4 the top bits give 0xC0 | 3 and the low six 0x80 | 0x24, the bytes C3 A4.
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

// Drops the telnet commands and passes the rest on to take. The bytes 255 251 1 vanish as a
// command with its option, while 255 255 stands for a single data byte 255.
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
    // Only 255 240 ends a subnegotiation. After 255 any other byte, a doubled 255 included, leads
    // back into it.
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
    // A byte below 0x80 comes here too while a character is unfinished, so that take_utf8 can
    // report the cut before the byte is handled for itself.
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
    // A carriage return is judged by the next byte to arrive here: a line feed completes the pair,
    // and anything else is reported, even a NUL or an ESC.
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
        // Tab stops are eight columns apart, counted from 0: column 5 goes to 8, and column 8 to
        // 16. The last column is the limit.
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
        // The byte is reported but still drawn, since false sends it on to put. In UTF-8 mode
        // take_code_point makes the report, so making it here as well would count it twice.
        if (mode_.encoding == Encoding::cp437 && (byte < 0x20 || byte == 0x7F)) {
            problem("control " + hex(byte));
        }
        return false;
    }
}

void AnsiBbsScreen::take_utf8(unsigned char byte)
{
    if (utf8_.empty()) {
        // The lead byte tells the length. C0 and C1 could only begin overlong forms and F5 upwards
        // would pass U+10FFFF, so they get 0, as does a continuation byte with nothing before it.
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
        // The buffer has to be empty before the byte goes back to take_text, which would otherwise
        // send it here again without end.
        utf8_.clear();
        take_text(byte);
        return;
    }
    utf8_ += static_cast<char>(byte);
    if (utf8_.size() < utf8_length_) {
        return;
    }
    // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For
    // E2 96 88 the value grows from 0x2 to 0x96 to 0x2588, the full block.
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
    // The search leaves out entry 0, so glyph 0 is never the answer. A character without a glyph
    // still fills a cell, as a question mark, to keep the rest of the row in its columns.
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
        // The offending byte is handled again as text, so an ESC inside an unfinished sequence
        // starts a new one.
        problem("broken CSI " + sequence_ + " at " + hex(byte));
        state_ = State::text;
        take_text(byte);
    }
}

std::uint8_t AnsiBbsScreen::attribute() const
{
    // Intensity is added after the colours are swapped, so it stays with the foreground. Bold 7 on
    // 1 gives 0x1F, and reversed it gives 0x79.
    const int foreground = (reverse_ ? background_ : foreground_) | (bold_ || bright_ ? 8 : 0);
    const int background = reverse_ ? foreground_ : background_;
    return static_cast<std::uint8_t>(foreground | background << 4 | (blink_ ? 0x80 : 0));
}

void AnsiBbsScreen::put(std::uint8_t character)
{
    // With deferred wrap, a glyph in the last column leaves the cursor there and the next glyph
    // moves it down first. A full row followed by CR LF then takes one line; with immediate wrap
    // the same bytes leave an empty row below.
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
    // The new row takes the current attribute, so a coloured background scrolls in with it.
    std::fill(cells_.end() - columns, cells_.end(), Cell{0x20, attribute()});
}

// Blanks the cells from `from` up to but not including `to`, both counted from 0 across the whole
// grid, row after row.
void AnsiBbsScreen::erase(int from, int to)
{
    wrap_pending_ = false;
    std::fill(cells_.begin() + from, cells_.begin() + to, Cell{0x20, attribute()});
}

void AnsiBbsScreen::insert_blanks(int count)
{
    wrap_pending_ = false;
    const auto row_start = cells_.begin() + cursor_row_ * columns;
    // Cells pushed past the end of the row are lost. In a row of ten with the cursor at 3 and a
    // count of 2, five cells are kept: 3 to 7 move to 5 to 9, and 3 and 4 become blank. The ranges
    // overlap towards the right, so the copy runs backwards.
    const int kept = std::max(0, columns - cursor_column_ - count);
    std::copy_backward(row_start + cursor_column_, row_start + cursor_column_ + kept, row_start + columns);
    std::fill(row_start + cursor_column_, row_start + columns - kept, Cell{0x20, attribute()});
}

// Counts from 0, unlike cell and row_text, and brings a position outside the grid to its nearest
// edge.
void AnsiBbsScreen::move_to(int column, int row)
{
    wrap_pending_ = false;
    cursor_column_ = std::clamp(column, 0, columns - 1);
    cursor_row_ = std::clamp(row, 0, rows - 1);
}

void AnsiBbsScreen::problem(std::string what)
{
    // The first 64 problems are kept and later ones dropped, so the start of the trouble stays
    // readable.
    if (problems_.size() < most_problems) {
        problems_.push_back(std::move(what));
    }
}

const AnsiBbsScreen::Cell& AnsiBbsScreen::cell(int column, int row) const
{
    // Column and row count from 1, so cell(1, 1) is index 0.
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

// Gives each cell as its character byte and then its attribute byte, row by row, the layout of VGA
// text memory.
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
