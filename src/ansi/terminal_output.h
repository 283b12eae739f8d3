// Drawing the 80x25 page on a terminal: the choice of colours, and a
// painter that keeps a copy of what the terminal shows and sends only the
// cells that differ. Pure: it makes bytes, the caller writes them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen_page.h"
#include "vga/vga_palette.h"

namespace laama {

enum class ColourMode {
    true_colour,      // the exact VGA values
    palette_256,      // the nearest of the standard 6x6x6 cube and grey ramp
    sixteen,          // the terminal's own 16 colours
    eight_with_bold,  // 8 colours, bold for the bright foregrounds
};

// nullopt when the terminal cannot show the 16 colours at all.
// `bright_foregrounds`: terminfo's setaf gives colours 8 to 15 their own
// codes, though the entry may count only 8 colours.
std::optional<ColourMode> choose_colour_mode(std::string_view colorterm, bool terminfo_rgb, int terminfo_colours,
                                             bool can_set_colours, bool bright_foregrounds);

// The entry of the 256-colour palette, 16 and up (0 to 15 are the user's
// theme), nearest to each VGA colour.
extern const std::array<std::uint8_t, 16> vga_palette_256;

// How characters go out: UTF-8 by the CP437 glyph table, or the CP437
// bytes themselves, as BBS terminals take them.
enum class CharacterEncoding { utf8, cp437 };

// What the painter sends, taken from the terminal's description.
struct TerminalStyle {
    ColourMode mode = ColourMode::sixteen;
    CharacterEncoding encoding = CharacterEncoding::utf8;
    std::string reset;                       // all attributes off
    std::string bold;                        // used by eight_with_bold
    std::array<std::string, 16> foreground;  // by the terminal's colour number
    std::array<std::string, 8> background;
    std::function<std::string(int row, int column)> move_to;  // from 0
    // Moves the painter takes instead where they are shorter; an empty one
    // is a move the terminal does not have.
    std::function<std::string(int count)> right;
    std::function<std::string(int count)> left;
    std::function<std::string(int count)> down;
    std::function<std::string(int count)> up;
    std::function<std::string(int column)> to_column;  // from 0
    std::function<std::string(int row)> to_row;        // from 0
    std::string right_one;
    std::string left_one;
    std::string up_one;
    std::string home;  // to (0, 0)
    std::string margin_return;
    // When set, the terminal blinks cells itself (SGR 5); otherwise the
    // painter draws the blink's phases.
    std::string blink;
    // When set (ICH), the terminal is the page's size and may wrap at once
    // after its last column, so writing the bottom right cell would scroll
    // the screen: that cell is written one column to the left, and a blank
    // inserted before it pushes it into the corner, where its left
    // neighbour is then written.
    std::string insert_blank;
};

// An xterm's sequences, for output made without its terminfo entry.
TerminalStyle xterm_style(ColourMode mode);

// The byte that shows CP437 character `character` on a BBS terminal: the
// character itself from 0x20 to 0xFF, and for the glyphs of the control
// range (0x00-0x1F, 0x7F) a printable look-alike. BBS terminals act on
// many of those bytes (ENQ, bell, backspace, tab, line feed, VT, form
// feed, carriage return, SO, SI, CAN, SUB, escape, DEL) and PuTTY drops
// the rest, even with its CP437 translation; only a few terminals show
// them all.
std::uint8_t ansi_bbs_byte(std::uint8_t character);

// Whether a terminal may give the glyph another width than one cell: the
// control range's glyphs are emoji-like symbols in Unicode, which some
// terminals draw two cells wide.
bool doubtful_width(std::uint8_t character, CharacterEncoding encoding);

class TerminalPainter {
public:
    explicit TerminalPainter(TerminalStyle style) : style_(std::move(style)) {}

    // The terminal's contents, cursor and attributes are unknown (after a
    // clear or a resize): the next paint sends every cell.
    void forget();
    // Appends to `out` what makes the terminal show `page` with its top left
    // cell at (origin_row, origin_column) of a terminal `terminal_columns`
    // wide; blinking cells show their character when `blink_shown`.
    void paint(const Page& page, bool blink_shown, int origin_row, int origin_column, int terminal_columns,
               std::string& out);
    // Appends what fills the terminal of `rows` x `columns` outside the page
    // at (origin_row, origin_column) with blanks: black ones while the show
    // runs, in the terminal's default colours to give the space back. The
    // bottom right cell is left alone where writing it would scroll.
    void paint_surround(int origin_row, int origin_column, int rows, int columns, bool black,
                        bool last_cell_scrolls, std::string& out);
    // Appends a cursor move to terminal cell (row, column) unless it is there.
    void place_cursor(int row, int column, std::string& out);
    // Appends what writes the CP437 `text` from terminal cell (row, column)
    // on, light grey on black, outside the page (the subtitles' rows). The
    // cursor is unknown afterwards: the text may end in the last column.
    void write_text(int row, int column, std::string_view text, std::string& out);
    // Appends the attribute reset; attributes are unknown afterwards.
    void reset_attributes(std::string& out);

private:
    struct Cell {
        std::uint8_t character = 0x20;
        std::uint8_t foreground = 7;
        std::uint8_t background = 0;
        bool blink = false;  // only when the terminal blinks by itself
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    void set_colours(const Cell& cell, std::string& out);
    // Moves the cursor to terminal cell (row, column) to write a cell there.
    void move_to_write(int row, int column, int origin_row, int origin_column, std::string& out);
    // Writes `cell` at the cursor with its colours.
    void write_cell(const Cell& cell, std::string& out);
    // Draws the last two cells of the bottom row, the second of them in the
    // corner (see TerminalStyle::insert_blank).
    void write_corner(const Cell& left, const Cell& corner, int row, int column, int origin_row, int origin_column,
                      std::string& out);
    void append_character(std::uint8_t character, std::string& out) const;
    // The shortest relative moves, nullopt when the terminal has none.
    std::optional<std::string> vertical_move(int from, int to) const;
    std::optional<std::string> horizontal_move(int from, int to) const;
    // The shortest way from the cursor to (row, column).
    std::string cursor_move(int row, int column) const;
    // What rewriting the page's cells from the cursor up to `column` sends,
    // or nullopt when they cannot be rewritten unchanged with the colours
    // in force or would take more than `limit` bytes.
    std::optional<std::string> rewrite_up_to(int row, int column, int origin_row, int origin_column,
                                             std::size_t limit) const;
    bool shows_unchanged(const Cell& cell) const;

    TerminalStyle style_;
    std::array<Cell, screen_columns * screen_rows> front_{};
    bool front_known_ = false;
    std::optional<std::pair<int, int>> cursor_;  // row, column on the terminal
    std::optional<Cell> colours_;                // the colours in force; character unused
    bool bold_ = false;
    bool blink_ = false;
};

}  // namespace laama
