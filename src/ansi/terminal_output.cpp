/*
 * Compares a text page, cell by cell, with a stored copy of the screen and appends to the caller's
 * string the sequences and characters for the cells that differ. `front_`, `cursor_`, `colours_`,
 * `bold_` and `blink_` model the terminal, and later moves and colour changes are worked out from
 * them, so they must change in step with the bytes appended. An empty `cursor_` or `colours_`
 * means unknown: the next move is then absolute and the next colour change starts with a reset.
 * For a changed cell, `paint` has `move_to_write` pick a short way there and `write_cell` send
 * colours and character. The caller must send the bytes complete and in order, and call `forget`
 * once the screen no longer matches the model.
 */
#include "ansi/terminal_output.h"

#include "text/cp437.h"

namespace laama {

namespace {

// VGA numbers blue as 1 and red as 4; ANSI terminals the other way round.
int ansi_colour(int vga_colour) { return (vga_colour & 0x0A) | ((vga_colour & 1) << 2) | ((vga_colour & 4) >> 2); }

// Writes 0xRRGGBB as decimal "R;G;B": 0xAA5500 becomes "170;85;0". Red is not masked, so the top
// byte of `rgb` must be zero.
void append_rgb(std::string& out, std::uint32_t rgb)
{
    out += std::to_string(rgb >> 16);
    out += ';';
    out += std::to_string((rgb >> 8) & 0xFF);
    out += ';';
    out += std::to_string(rgb & 0xFF);
}

// Keeps the shorter of `best` and `candidate`; a missing one never wins.
void keep_shorter(std::optional<std::string>& best, std::optional<std::string> candidate)
{
    // On equal length the earlier one stays, so the order of the calls decides ties.
    if (candidate && (!best || candidate->size() < best->size())) {
        best = std::move(candidate);
    }
}

// An unset move gives nullopt here, because calling an empty std::function would throw.
std::optional<std::string> apply(const std::function<std::string(int)>& move, int parameter)
{
    if (!move) {
        return std::nullopt;
    }
    return move(parameter);
}

// A single step may use either the fixed string or the counted move, whichever is shorter; the
// fixed string alone is enough when the terminal has no counted move. For larger counts only the
// counted move serves: the single step is not repeated.
std::optional<std::string> one_or_more(const std::string& one, const std::function<std::string(int)>& more,
                                       int count)
{
    std::optional<std::string> best = apply(more, count);
    if (count == 1 && !one.empty()) {
        keep_shorter(best, one);
    }
    return best;
}

// The parameters of the SGR sequence at `at` ("ESC [ digits and ; m"), or
// nullopt when none starts there.
std::optional<std::string_view> sgr_parameters(std::string_view text, std::size_t at)
{
    // `at` may equal the size of the text, which gives an empty piece and so nullopt; beyond that
    // substr throws. The joining loop relies on this when a sequence ends the string.
    if (text.substr(at, 2) != "\x1b[") {
        return std::nullopt;
    }
    // Anything but digits and semicolons ends the search, so a cursor move or a sequence with a
    // private marker such as '?' is not taken for SGR.
    const std::size_t end = text.find_first_not_of("0123456789;", at + 2);
    if (end == std::string_view::npos || text[end] != 'm') {
        return std::nullopt;
    }
    return text.substr(at + 2, end - at - 2);
}

// Joins SGR sequences that follow each other in `out` from `from` on into
// one: the terminal reads them the same.
void join_sgr_sequences(std::string& out, std::size_t from)
{
    // The result is built apart because the parameter views point into `out`, which must not
    // change until the loop is done. For example, "ESC[0m ESC[1m ESC[34m" without the spaces
    // becomes "ESC[0;1;34m".
    std::string joined;
    std::size_t at = from;
    while (at < out.size()) {
        auto parameters = sgr_parameters(out, at);
        if (!parameters) {
            // Bytes outside SGR sequences pass through one at a time, and sequences on either side
            // of them stay separate.
            joined += out[at++];
            continue;
        }
        // The 3 counts the Esc, the bracket and the final 'm' around the parameters.
        std::size_t next = at + parameters->size() + 3;
        auto following = sgr_parameters(out, next);
        if (!following) {
            joined.append(out, at, next - at);
            at = next;
            continue;
        }
        joined += "\x1b[";
        // An SGR without parameters means 0, a reset. Written out as "0" it keeps that meaning
        // inside the joined list.
        joined += parameters->empty() ? "0" : *parameters;
        while (following) {
            joined += ';';
            joined += following->empty() ? "0" : *following;
            next += following->size() + 3;
            following = sgr_parameters(out, next);
        }
        joined += 'm';
        at = next;
    }
    out.replace(from, std::string::npos, joined);
}

}  // namespace

std::uint8_t ansi_bbs_byte(std::uint8_t character)
{
    // Index: the control range's glyph; value: the printable byte sent for it.
    static constexpr std::array<std::uint8_t, 0x20> look_alikes = {
        ' ',   // blank
        0x99,  // smiling face: O with two dots
        0x99,  // black smiling face
        'v',   // heart
        0xFE,  // diamond: a small square
        '&',   // club
        '^',   // spade
        0xF9,  // bullet: a smaller one
        0xDB,  // inverse bullet: a full block
        'o',   // circle
        0xDB,  // inverse circle
        0xEB,  // male sign: delta
        '+',   // female sign
        0x9F,  // quaver: florin
        0x9F,  // two quavers
        '*',   // sun
        0xAF,  // pointer right: guillemet
        0xAE,  // pointer left
        0xB3,  // arrow up and down: a vertical line
        '!',   // double exclamation mark
        0xE3,  // pilcrow: pi
        'S',   // section sign
        0xDC,  // black rectangle: lower half block
        0xB3,  // arrow up and down with base
        '^',   // arrow up
        'v',   // arrow down
        '>',   // arrow right
        '<',   // arrow left
        0xC0,  // right angle: a box corner
        '-',   // arrow left and right
        '^',   // triangle up
        'v',   // triangle down
    };
    if (character < look_alikes.size()) {
        return look_alikes[character];
    }
    return character == 0x7F ? 0xEF : character;  // house: intersection
}

// In CP437 encoding the control range goes out as printable look-alikes of one byte each, so the
// doubt concerns UTF-8 only. After a doubtful glyph the painter treats the cursor as unknown.
bool doubtful_width(std::uint8_t character, CharacterEncoding encoding)
{
    return encoding == CharacterEncoding::utf8 && ((character > 0 && character < 0x20) || character == 0x7F);
}

void TerminalPainter::append_character(std::uint8_t character, std::string& out) const
{
    if (style_.encoding == CharacterEncoding::cp437) {
        out += static_cast<char>(ansi_bbs_byte(character));
    } else {
        append_cp437_as_utf8(out, character);
    }
}

// `bold_` and `blink_` can stay as they are: with `colours_` empty, the next `set_colours` starts
// with a reset that clears them. The old cells in `front_` are not read while `front_known_` is
// false.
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
    blink_ = false;
}

// An empty string means no move is needed, while nullopt means the terminal has no way to do it;
// `cursor_move` depends on the difference.
std::optional<std::string> TerminalPainter::vertical_move(int from, int to) const
{
    if (from == to) {
        return "";
    }
    std::optional<std::string> best = apply(style_.to_row, to);
    if (to > from) {
        keep_shorter(best, apply(style_.down, to - from));
    } else {
        keep_shorter(best, one_or_more(style_.up_one, style_.up, from - to));
    }
    return best;
}

std::optional<std::string> TerminalPainter::horizontal_move(int from, int to) const
{
    if (from == to) {
        return "";
    }
    std::optional<std::string> best = apply(style_.to_column, to);
    if (to > from) {
        keep_shorter(best, one_or_more(style_.right_one, style_.right, to - from));
    } else {
        keep_shorter(best, one_or_more(style_.left_one, style_.left, from - to));
    }
    // Going back to column 0 first can beat a long move left: from column 70 to 2, the margin
    // return plus two steps right competes with 68 steps left. For column 0 the return alone is
    // enough.
    if (!style_.margin_return.empty()) {
        std::optional<std::string> from_margin = to == 0 ? "" : one_or_more(style_.right_one, style_.right, to);
        if (from_margin) {
            keep_shorter(best, style_.margin_return + *from_margin);
        }
    }
    return best;
}

// The absolute move is the fallback and needs no known cursor, so `move_to` must be set. Relative
// moves replace it only when both directions are possible and their sum is strictly shorter. With
// xterm's sequences, going from (4, 10) to (4, 12) takes 4 bytes as "ESC[2C" against 7 as
// "ESC[5;13H".
std::string TerminalPainter::cursor_move(int row, int column) const
{
    std::string best = style_.move_to(row, column);
    if (row == 0 && column == 0 && !style_.home.empty() && style_.home.size() < best.size()) {
        best = style_.home;
    }
    if (cursor_) {
        const auto vertical = vertical_move(cursor_->first, row);
        const auto horizontal = horizontal_move(cursor_->second, column);
        if (vertical && horizontal && vertical->size() + horizontal->size() < best.size()) {
            best = *vertical + *horizontal;
        }
    }
    return best;
}

// A blank shows no foreground: any will do.
bool TerminalPainter::shows_unchanged(const Cell& cell) const
{
    // Background and blink must match even for a blank. With unknown colours the answer is false,
    // which makes `write_cell` set them.
    return colours_ && colours_->background == cell.background && colours_->blink == cell.blink &&
           (cell.character == 0x20 || colours_->foreground == cell.foreground);
}

std::optional<std::string> TerminalPainter::rewrite_up_to(int row, int column, int origin_row, int origin_column,
                                                          std::size_t limit) const
{
    // Rewriting only works rightwards within one row of the page, from a known cursor. During a
    // first paint `front_known_` is still false, so a half-filled `front_` is never used here.
    if (!front_known_ || !cursor_ || cursor_->first != row || cursor_->second < origin_column ||
        cursor_->second >= column) {
        return std::nullopt;
    }
    std::string text;
    for (int terminal_column = cursor_->second; terminal_column < column; ++terminal_column) {
        // The cursor counts in terminal cells and `front_` in page cells, hence the origins are
        // subtracted.
        const Cell& cell = front_[(row - origin_row) * screen_columns + terminal_column - origin_column];
        // A glyph of doubtful width could leave the cursor somewhere other than at `column`.
        if (!shows_unchanged(cell) || doubtful_width(cell.character, style_.encoding)) {
            return std::nullopt;
        }
        append_character(cell.character, text);
        if (text.size() > limit) {
            return std::nullopt;
        }
    }
    return text;
}

void TerminalPainter::paint_surround(int origin_row, int origin_column, int rows, int columns, bool black,
                                     bool last_cell_scrolls, std::string& out)
{
    if (black) {
        set_colours(Cell{0x20, 7, 0}, out);
    } else {
        // This leaves `colours_` empty, so the next coloured write begins with a reset and sends
        // both colours.
        reset_attributes(out);
    }
    // Blanks the columns from `from` up to but not including `to`.
    const auto blanks = [&](int row, int from, int to) {
        // Giving up the last cell also keeps the cursor off the margin: with 80 columns the run
        // ends at 79, so the cursor stays known.
        if (row == rows - 1 && to == columns && last_cell_scrolls) {
            --to;
        }
        // Nothing is left to fill when the page touches that edge or the terminal is narrower than
        // the page.
        if (from >= to) {
            return;
        }
        place_cursor(row, from, out);
        out.append(static_cast<std::size_t>(to - from), ' ');
        if (to < columns) {
            cursor_ = std::pair{row, to};
        } else {
            cursor_.reset();
        }
    };
    for (int row = 0; row < rows; ++row) {
        // Rows above and below the page are blanked whole; rows beside it get only the strips left
        // and right.
        if (row < origin_row || row >= origin_row + screen_rows) {
            blanks(row, 0, columns);
        } else {
            blanks(row, 0, origin_column);
            blanks(row, origin_column + screen_columns, columns);
        }
    }
}

void TerminalPainter::place_cursor(int row, int column, std::string& out)
{
    const std::pair<int, int> target{row, column};
    // An unknown cursor compares unequal to any target, so a move is sent then too.
    if (cursor_ != target) {
        out += cursor_move(row, column);
        cursor_ = target;
    }
}

// `front_` is not updated, so text written over the page would go unnoticed by the next `paint`.
void TerminalPainter::write_text(int row, int column, std::string_view text, std::string& out)
{
    set_colours(Cell{}, out);
    place_cursor(row, column, out);
    for (const char c : text) {
        append_character(static_cast<std::uint8_t>(c), out);
    }
    cursor_.reset();
}

// Sends only what differs from the colours in force. Order matters: a needed reset comes first,
// since it would wipe out bold, blink and colours sent before it.
void TerminalPainter::set_colours(const Cell& cell, std::string& out)
{
    if (colours_ && colours_->foreground == cell.foreground && colours_->background == cell.background &&
        colours_->blink == cell.blink) {
        return;
    }
    const std::size_t start = out.size();
    if (!colours_) {
        // Whatever the terminal had (bold, underline, ...) goes first.
        reset_attributes(out);
    }
    // Worked out after the possible reset above, which empties `colours_` and so makes both true.
    bool new_foreground = !colours_ || colours_->foreground != cell.foreground;
    bool new_background = !colours_ || colours_->background != cell.background;
    // In this mode colours 8 to 15 are the lower eight plus bold. Going from foreground 14 to 7
    // must therefore drop bold, which takes the reset below.
    const bool bright_by_bold = style_.mode == ColourMode::eight_with_bold && cell.foreground >= 8;
    if ((bold_ && !bright_by_bold) || (blink_ && !cell.blink)) {
        // Bold and blink have no portable off switch: reset and set both colours again.
        reset_attributes(out);
        new_foreground = true;
        new_background = true;
    }
    if (bright_by_bold && !bold_) {
        out += style_.bold;
        bold_ = true;
    }
    if (cell.blink && !blink_) {
        out += style_.blink;
        blink_ = true;
    }
    switch (style_.mode) {
    case ColourMode::true_colour:
        out += "\x1b[";
        if (new_foreground) {
            out += "38;2;";
            append_rgb(out, vga_palette[cell.foreground]);
        }
        if (new_background) {
            // The semicolon is needed only when the foreground parameters came first in the same
            // sequence.
            out += new_foreground ? ";48;2;" : "48;2;";
            append_rgb(out, vga_palette[cell.background]);
        }
        out += 'm';
        break;
    case ColourMode::palette_256:
        out += "\x1b[";
        if (new_foreground) {
            out += "38;5;" + std::to_string(vga_palette_256[cell.foreground]);
        }
        if (new_background) {
            out += new_foreground ? ";48;5;" : "48;5;";
            out += std::to_string(vga_palette_256[cell.background]);
        }
        out += 'm';
        break;
    case ColourMode::sixteen:
        if (new_foreground) {
            // The index is the terminal's numbering: VGA 12, light red, becomes 9, and VGA 1,
            // blue, becomes 4.
            out += style_.foreground[ansi_colour(cell.foreground)];
        }
        if (new_background) {
            // `background` has eight entries; cells hold backgrounds 0 to 7 because `paint` masks
            // off the blink bit.
            out += style_.background[ansi_colour(cell.background)];
        }
        break;
    case ColourMode::eight_with_bold:
        if (new_foreground) {
            // Bold already carries the brightness, so 12 is reduced to 4 and sent as the
            // terminal's colour 1.
            out += style_.foreground[ansi_colour(cell.foreground & 7)];
        }
        if (new_background) {
            out += style_.background[ansi_colour(cell.background)];
        }
        break;
    }
    // Joining begins at `start`, so whatever the caller had in `out` before stays untouched.
    join_sgr_sequences(out, start);
    colours_ = cell;
}

void TerminalPainter::move_to_write(int row, int column, int origin_row, int origin_column, std::string& out)
{
    if (cursor_ == std::pair{row, column}) {
        return;
    }
    // Across a short gap the unchanged cells themselves may be the shortest way there.
    std::string move = cursor_move(row, column);
    // The limit of one byte less than the move lets the rewrite win only when strictly shorter.
    // Two unchanged ASCII cells cost 2 bytes where a 4-byte move right would do the same.
    if (auto rewrite = rewrite_up_to(row, column, origin_row, origin_column, move.size() - 1)) {
        move = std::move(*rewrite);
    }
    out += move;
    cursor_ = std::pair{row, column};
}

// A blank with another foreground sends no colours, and `colours_` keeps what is really in force.
// Neither `cursor_` nor `front_` is updated here; the callers must do it.
void TerminalPainter::write_cell(const Cell& cell, std::string& out)
{
    if (!shows_unchanged(cell)) {
        set_colours(cell, out);
    }
    append_character(cell.character, out);
}

// `row` and `column` are the place of the left cell. On 80 columns the corner's character is first
// written at column 78, the cursor goes back to 78, the inserted blank pushes the character to 79,
// and `left` then fills 78. No character is ever written in the last column itself, so nothing
// wraps.
void TerminalPainter::write_corner(const Cell& left, const Cell& corner, int row, int column, int origin_row,
                                   int origin_column, std::string& out)
{
    move_to_write(row, column, origin_row, origin_column, out);
    write_cell(corner, out);
    // After a doubtful glyph the way back must be an absolute move, which the empty cursor forces.
    cursor_ = doubtful_width(corner.character, style_.encoding) ? std::nullopt
                                                                : std::optional{std::pair{row, column + 1}};
    place_cursor(row, column, out);
    out += style_.insert_blank;
    write_cell(left, out);
    cursor_ = doubtful_width(left.character, style_.encoding) ? std::nullopt
                                                              : std::optional{std::pair{row, column + 1}};
}

void TerminalPainter::paint(const Page& page, bool blink_shown, int origin_row, int origin_column,
                            int terminal_columns, std::string& out)
{
    // Decodes a page cell, character byte first and attribute second. Attribute 0x9E gives
    // foreground 14, background 1 and blink. Character 0 becomes a space, so the two compare equal
    // and are not sent again.
    const auto shown = [&](int index) {
        const std::uint8_t character = page[2 * index];
        const std::uint8_t attribute = page[2 * index + 1];
        Cell cell{character == 0 ? std::uint8_t{0x20} : character, static_cast<std::uint8_t>(attribute & 0x0F),
                  static_cast<std::uint8_t>((attribute >> 4) & 0x07)};
        // A terminal that does not blink shows the blink as a bright
        // background, blanks included.
        if ((attribute & 0x80) != 0 && !style_.blink.empty()) {
            cell.blink = true;
        } else if ((attribute & 0x80) != 0 && !blink_shown) {
            // In the dark phase the cell becomes a blank with its foreground set to the
            // background, so hidden cells with equal backgrounds compare equal whatever they hide.
            cell.character = 0x20;
            cell.foreground = cell.background;
        }
        return cell;
    };
    // The insertion pushes the cell into the corner only if the page's right edge is the
    // terminal's right edge.
    const bool corner_inserted = !style_.insert_blank.empty() && origin_column + screen_columns == terminal_columns;
    for (int row = 0; row < screen_rows; ++row) {
        for (int column = 0; column < screen_columns; ++column) {
            const int index = row * screen_columns + column;
            const Cell cell = shown(index);
            const int terminal_row = origin_row + row;
            const int terminal_column = origin_column + column;
            if (corner_inserted && row == screen_rows - 1 && column == screen_columns - 2) {
                const Cell corner = shown(index + 1);
                // The two cells are drawn together, so a change in either one redraws both; the
                // break then ends the last row.
                if (!front_known_ || front_[index] != cell || front_[index + 1] != corner) {
                    write_corner(cell, corner, terminal_row, terminal_column, origin_row, origin_column, out);
                    front_[index] = cell;
                    front_[index + 1] = corner;
                }
                break;
            }
            if (front_known_ && front_[index] == cell) {
                continue;
            }
            move_to_write(terminal_row, terminal_column, origin_row, origin_column, out);
            write_cell(cell, out);
            // Stored at once, so that a later gap in the same row can be crossed by rewriting this
            // cell.
            front_[index] = cell;
            if (terminal_column + 1 < terminal_columns && !doubtful_width(cell.character, style_.encoding)) {
                cursor_ = std::pair{terminal_row, terminal_column + 1};
            } else {
                cursor_.reset();  // at the right margin terminals differ
            }
        }
    }
    // Set only after every cell has been stored, since until then `front_` may hold cells the
    // terminal does not show.
    front_known_ = true;
}

}  // namespace laama
