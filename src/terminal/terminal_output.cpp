/*
 * Turns a text page of character and attribute bytes into the escape sequences that bring a
 * terminal up to date. paint compares each cell with front_, the record of what was last sent, and
 * appends moves, colours and glyphs to out only where they differ. cursor_ and colours_ mirror the
 * terminal's own state, and an empty one means unknown, so forget has to be called once something
 * else has changed the screen.
 */
#include "terminal/terminal_output.h"

#include "console/cp437.h"

namespace laama {

namespace {

// VGA numbers blue as 1 and red as 4; ANSI terminals the other way round.
int ansi_colour(int vga_colour) { return (vga_colour & 0x0A) | ((vga_colour & 1) << 2) | ((vga_colour & 4) >> 2); }

// Writes the components in decimal: 0xAA5500 becomes 170;85;0. Red is not masked, so the top byte
// of rgb must be zero.
void append_rgb(std::string& out, std::uint32_t rgb)
{
    out += std::to_string(rgb >> 16);
    out += ';';
    out += std::to_string((rgb >> 8) & 0xFF);
    out += ';';
    out += std::to_string(rgb & 0xFF);
}

}  // namespace

std::optional<ColourMode> choose_colour_mode(std::string_view colorterm, bool terminfo_rgb, int terminfo_colours,
                                             bool can_set_colours)
{
    // terminfo reports a missing number as a negative value, which ends here too. A true-colour
    // hint in colorterm cannot override this test.
    if (!can_set_colours || terminfo_colours < 8) {
        return std::nullopt;
    }
    if (colorterm == "truecolor" || colorterm == "24bit" || terminfo_rgb) {
        return ColourMode::true_colour;
    }
    if (terminfo_colours >= 16) {
        return ColourMode::sixteen;
    }
    return ColourMode::eight_with_bold;
}

// bold_ may go stale here: with colours_ empty, the next set_colours resets the attributes first,
// and that clears it.
void TerminalPainter::forget()
{
    front_known_ = false;
    cursor_.reset();
    colours_.reset();
}

void TerminalPainter::reset_attributes(std::string& out)
{
    out += style_.reset;
    colours_.reset();
    bold_ = false;
}

void TerminalPainter::place_cursor(int row, int column, std::string& out)
{
    const std::pair<int, int> target{row, column};
    if (cursor_ != target) {
        out += style_.move_to(row, column);
        cursor_ = target;
    }
}

void TerminalPainter::set_colours(const Cell& cell, std::string& out)
{
    // Past this return at least one colour is new. Otherwise true colour would send a bare ESC [
    // m, which resets every attribute.
    if (colours_ && colours_->foreground == cell.foreground && colours_->background == cell.background) {
        return;
    }
    if (!colours_) {
        // Whatever the terminal had (bold, underline, ...) goes first.
        reset_attributes(out);
    }
    bool new_foreground = !colours_ || colours_->foreground != cell.foreground;
    bool new_background = !colours_ || colours_->background != cell.background;
    switch (style_.mode) {
    case ColourMode::true_colour:
        out += "\x1b[";
        if (new_foreground) {
            out += "38;2;";
            append_rgb(out, vga_palette[cell.foreground]);
        }
        if (new_background) {
            out += new_foreground ? ";48;2;" : "48;2;";
            append_rgb(out, vga_palette[cell.background]);
        }
        out += 'm';
        break;
    case ColourMode::sixteen:
        if (new_foreground) {
            out += style_.foreground[ansi_colour(cell.foreground)];
        }
        if (new_background) {
            out += style_.background[ansi_colour(cell.background)];
        }
        break;
    // Bright foregrounds are the dark ones plus bold: VGA 12 sends bold and then foreground entry
    // 1, since 12 & 7 is 4 and ansi_colour turns 4 into 1.
    case ColourMode::eight_with_bold: {
        const bool bright = cell.foreground >= 8;
        if (bold_ && !bright) {
            // Bold has no portable off switch: reset and set both again.
            reset_attributes(out);
            new_foreground = true;
            new_background = true;
        }
        if (bright && !bold_) {
            out += style_.bold;
            bold_ = true;
        }
        if (new_foreground) {
            out += style_.foreground[ansi_colour(cell.foreground & 7)];
        }
        if (new_background) {
            out += style_.background[ansi_colour(cell.background)];
        }
        break;
    }
    }
    colours_ = cell;
}

void TerminalPainter::paint(const Page& page, bool blink_shown, int origin_row, int origin_column,
                            int terminal_columns, std::string& out)
{
    for (int row = 0; row < screen_rows; ++row) {
        for (int column = 0; column < screen_columns; ++column) {
            const int index = row * screen_columns + column;
            const std::uint8_t character = page[2 * index];
            const std::uint8_t attribute = page[2 * index + 1];
            // Attribute 0x9E gives foreground 14 and background 1; its top bit is blink and stays
            // out of the background. Character 0 becomes a space so that it counts as a blank
            // below.
            Cell cell{character == 0 ? std::uint8_t{0x20} : character, static_cast<std::uint8_t>(attribute & 0x0F),
                      static_cast<std::uint8_t>((attribute >> 4) & 0x07)};
            if ((attribute & 0x80) != 0 && !blink_shown) {
                cell.character = 0x20;
                cell.foreground = cell.background;
            }
            if (front_known_ && front_[index] == cell) {
                continue;
            }
            const int terminal_row = origin_row + row;
            const int terminal_column = origin_column + column;
            place_cursor(terminal_row, terminal_column, out);
            // A blank shows no foreground: any will do.
            if (cell.character != 0x20 || !colours_ || colours_->background != cell.background) {
                set_colours(cell, out);
            }
            append_utf8(out, cp437_to_unicode[cell.character]);
            front_[index] = cell;
            // Printing moves the cursor on by one, so a run of changed cells needs a single move.
            // With 80 terminal columns and origin 0, column 79 leaves the position unknown and the
            // next cell gets an explicit move.
            if (terminal_column + 1 < terminal_columns) {
                cursor_ = std::pair{terminal_row, terminal_column + 1};
            } else {
                cursor_.reset();  // at the right margin terminals differ
            }
        }
    }
    front_known_ = true;
}

}  // namespace laama
