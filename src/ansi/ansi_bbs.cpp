#include "ansi/ansi_bbs.h"

#include "text/cp437.h"

namespace laama {

namespace {

constexpr char hide_cursor[] = "\x1b[?25l";
constexpr char show_cursor[] = "\x1b[?25h";
constexpr char erase_line_end[] = "\x1b[K";
// The cursor would be seen running over a long drawing; over a few cells
// hiding it would cost more bytes than the cells.
constexpr std::size_t long_drawing_bytes = 160;

}  // namespace

TerminalStyle ansi_bbs_style(CharacterEncoding encoding, ColourMode mode)
{
    TerminalStyle style = xterm_style(mode);
    style.encoding = encoding;
    style.reset = "\x1b[0m";
    // ANSI.SYS has neither column nor row addressing.
    style.to_column = nullptr;
    style.to_row = nullptr;
    style.blink = "\x1b[5m";
    style.insert_blank = "\x1b[@";
    // The controls a BBS terminal acts on are never sent but in sequences.
    style.left_one = "\x1b[D";
    style.margin_return.clear();
    return style;
}

std::string_view AnsiBbsScreen::start() { return "\x1b[0m\x1b[2J\x1b[H"; }

std::string_view AnsiBbsScreen::restore() { return "\x1b[0m\x1b[?25h"; }

std::string AnsiBbsScreen::frame(const Screen& screen)
{
    std::string out;
    painter_.paint(screen.page, true, 0, 0, screen_columns, out);
    const bool long_drawing = out.size() > long_drawing_bytes;
    painter_.place_cursor(screen.cursor_row - 1, screen.cursor_column - 1, out);
    if (long_drawing) {
        out = hide_cursor + out + show_cursor;
    }
    return out;
}

std::string AnsiBbsScreen::repaint(const Screen& screen)
{
    painter_.forget();
    return std::string(start()) + frame(screen);
}

std::string AnsiBbsScreen::below_page(const std::vector<std::string>& rows, int cursor_column, int cursor_row)
{
    std::string out;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        painter_.write_text(screen_rows + static_cast<int>(row), 0, rows[row], out);
    }
    painter_.place_cursor(cursor_row - 1, cursor_column - 1, out);
    return out;
}

std::string AnsiBbsScreen::end(const Screen& screen, std::optional<std::string_view> notice)
{
    std::string out;
    painter_.paint(screen.page, true, 0, 0, screen_columns, out);
    if (notice) {
        painter_.place_cursor(screen_rows - 1, 0, out);
        painter_.reset_attributes(out);
        out += erase_line_end;
        out += text(*notice);
        out += "\r\n";
    } else {
        // The BBS's own text follows where the show left its cursor.
        painter_.place_cursor(screen.cursor_row - 1, screen.cursor_column - 1, out);
        painter_.reset_attributes(out);
    }
    out += show_cursor;
    return out;
}

std::string AnsiBbsScreen::text(std::string_view cp437) const
{
    if (encoding_ == CharacterEncoding::utf8) {
        return cp437_to_utf8(cp437);
    }
    std::string bytes;
    for (const char c : cp437) {
        bytes += static_cast<char>(ansi_bbs_byte(static_cast<std::uint8_t>(c)));
    }
    return bytes;
}

}  // namespace laama
