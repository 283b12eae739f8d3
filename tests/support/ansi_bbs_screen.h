// An 80x25 ANSI-BBS terminal of its own, for judging what a door or telnet
// run sends a caller: feed it the bytes the terminal receives and read the
// screen back as cells, as a display page or as snapshot text. It shares
// nothing with the program's output code but the CP437 glyph table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace laama::testing {

class AnsiBbsScreen {
public:
    static constexpr int columns = 80;
    static constexpr int rows = 25;

    // Where the cursor goes after a character is written in column 80.
    enum class Wrap {
        immediate,  // at once to the next line, scrolling on row 25 (ANSI.SYS and the BBS terminals after it)
        deferred,   // stays until the next character comes (VT terminals)
    };
    enum class Encoding { cp437, utf8 };
    struct Mode {
        Wrap wrap = Wrap::immediate;
        Encoding encoding = Encoding::cp437;
        bool telnet = false;              // skip telnet commands, IAC IAC is 0xFF
        bool erase_display_homes = true;  // CSI 2J also puts the cursor home, as on BBS terminals; VT ones leave it
        // An xterm-like terminal's colours too: SGR 90-97, 38 and 48 with 5;N or
        // 2;R;G;B, each shown as the nearest VGA colour.
        bool xterm_colours = false;
    };

    struct Cell {
        std::uint8_t character = 0x20;  // CP437 code
        std::uint8_t attribute = 0x07;  // VGA: foreground 0-15, background 0-7 in bits 4-6, blink 0x80
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    AnsiBbsScreen();
    explicit AnsiBbsScreen(Mode mode);

    void feed(std::string_view bytes);

    // Column and row from 1.
    const Cell& cell(int column, int row) const;
    int cursor_column() const { return cursor_column_ + 1; }
    int cursor_row() const { return cursor_row_ + 1; }
    bool cursor_visible() const { return cursor_visible_; }
    // The attribute the next character gets.
    std::uint8_t attribute() const;

    // The 25 rows in UTF-8 by the CP437 glyphs, 80 characters each with a
    // line feed after each, as in a snapshot's text, then "cursor C R".
    std::string to_text() const;
    // One row's 80 characters in UTF-8.
    std::string row_text(int row) const;
    // The 4000 shown bytes of a display page: character, attribute, cell by cell.
    std::string page() const;

    // What the terminal could not make sense of, or made sense of only as
    // a control where a glyph may have been meant: sequences it does not
    // know, malformed UTF-8, characters without a CP437 glyph, and every
    // control byte but the bell, escape starting a sequence and CR LF
    // ending a line (a BBS terminal acts on ENQ, backspace, tab, lone line
    // feeds and carriage returns, VT, form feed, SO, SI, CAN and SUB; PuTTY
    // drops the others, which this terminal draws as their CP437 glyphs).
    // A door should cause none.
    const std::vector<std::string>& problems() const { return problems_; }
    // How many bells rang.
    int bells() const { return bells_; }
    // The terminal's answers to cursor position requests (CSI 6n) since the
    // last call, each made where the request came.
    std::string take_replies() { return std::exchange(replies_, {}); }

private:
    enum class State : std::uint8_t { text, escape, csi };
    enum class Telnet : std::uint8_t { data, command, option, sub, sub_command };

    void take_telnet(unsigned char byte);
    void take(unsigned char byte);
    void take_text(unsigned char byte);
    void take_utf8(unsigned char byte);
    void take_code_point(char32_t code_point);
    bool take_control(unsigned char byte);
    void take_csi(unsigned char byte);
    void put(std::uint8_t character);
    void line_feed();
    void scroll_up();
    void finish_csi(unsigned char final_byte);
    void select_graphic_rendition();
    // The colour of SGR 38 or 48 at parameter `i`, which is moved to its last parameter.
    std::optional<std::uint32_t> extended_colour(std::size_t& i) const;
    void erase(int from, int to);  // cells by index row * columns + column, `to` excluded
    void insert_blanks(int count);
    int parameter(std::size_t index, int fallback) const;  // a left-out or 0 one is the fallback
    void move_to(int column, int row);                     // from 0, kept on the screen
    void problem(std::string what);

    Mode mode_;
    std::array<Cell, columns * rows> cells_{};
    int cursor_column_ = 0, cursor_row_ = 0;
    int saved_column_ = 0, saved_row_ = 0;
    bool wrap_pending_ = false;
    bool after_carriage_return_ = false;
    int bells_ = 0;
    std::string replies_;
    bool cursor_visible_ = true;

    // SGR state: ANSI colours, the attribute is made from them.
    int foreground_ = 7, background_ = 0;
    bool bold_ = false, blink_ = false, reverse_ = false;
    bool bright_ = false;  // from SGR 90-97 rather than bold

    State state_ = State::text;
    Telnet telnet_ = Telnet::data;  // beneath the escape sequences: a command may split one
    std::string sequence_;          // a CSI's bytes after the bracket
    std::vector<int> parameters_;   // -1 where one was left out

    std::string utf8_;
    std::size_t utf8_length_ = 0;
    std::vector<std::string> problems_;
};

}  // namespace laama::testing
