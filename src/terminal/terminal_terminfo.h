// The terminal's description, read from terminfo with ncursesw.
#pragma once

#include <string>
#include <string_view>

#include "ansi/terminal_output.h"
#include "terminal/terminal_requests.h"

namespace laama {

// The one line that says why the terminal `term` cannot show the page.
std::string terminal_refusal(std::string_view term, bool moves_cursor, bool shows_colours);

class Terminfo {
public:
    // Reads the description of TERM for standard output; throws
    // FrontEndUnavailable when it is unknown, cannot address the cursor or
    // has no colours. Writes nothing to the terminal.
    Terminfo();
    ~Terminfo();
    Terminfo(const Terminfo&) = delete;
    Terminfo& operator=(const Terminfo&) = delete;

    // Takes what the terminal answered about itself: its colours and its cursor.
    void learn(const TerminalAnswers& answers);

    TerminalStyle style() const;
    const std::string& clear_all() const { return clear_all_; }
    const std::string& show_cursor() const { return show_cursor_; }
    // Both known once learn() has taken the answers.
    const CursorLook& cursor_look() const { return cursor_look_; }
    const PaletteChange& palette_change() const { return palette_change_; }
    // Asks for a cursor position report; empty when the terminal gives none.
    const std::string& position_request() const { return position_request_; }
    // Whether writing the bottom right cell scrolls the screen.
    bool last_cell_scrolls() const { return last_cell_scrolls_; }
    // Whether the terminal takes xterm's title strings.
    bool understands_titles() const { return understands_titles_; }

private:
    ColourMode mode_ = ColourMode::sixteen;
    std::string cup_;
    std::string clear_all_;
    std::string show_cursor_;
    bool understands_titles_ = false;
    bool last_cell_scrolls_ = false;
    std::string term_;
    std::string set_shape_;
    std::string shape_reset_;
    std::string set_colour_;
    std::string colour_reset_;
    CursorLook cursor_look_;
    PaletteChange palette_change_;
    std::string position_request_;
    std::string reset_;
    std::string bold_;
    std::string setaf_;
    std::string setab_;
};

}  // namespace laama
