/*
 * Loads the capabilities of the terminal named by TERM into strings and turns them into the
 * TerminalStyle that a painter uses. The constructor makes the entry curses' current terminal,
 * which the destructor deletes through the same global, so other code must not replace or delete
 * it while the object lives. learn may then raise the colour mode by the terminal's own answers,
 * and it works out the cursor and palette requests. A style taken before learn keeps the mode
 * terminfo gave.
 */
#include "terminal/terminal_terminfo.h"

#include <unistd.h>

#include <cstdlib>

#include "console/front_end.h"

// Last: term.h defines every capability name as a macro.
#include <curses.h>
#include <term.h>

namespace laama {

namespace {

// tigetstr returns null for an absent capability and -1 for a name that is not a string
// capability. Both become an empty string, which the rest of the code tests for.
std::string capability(const char* name)
{
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) {
        return {};
    }
    return value;
}

// The text tiparm returns lies in a buffer that curses reuses, so it is copied at once. Formats
// with one parameter ignore second.
std::string with_parameters(const std::string& format, int first, int second = 0)
{
    const char* text = tiparm(format.c_str(), first, second);
    return text != nullptr ? std::string(text) : std::string();
}

// The move `name` takes one parameter; empty when the terminal lacks it.
std::function<std::string(int)> parameterised(const char* name)
{
    std::string format = capability(name);
    if (format.empty()) {
        return {};
    }
    // The function owns its copy of the format, so it does not depend on the Terminfo object's
    // strings. Where the capability is missing, the empty function returned above must be tested
    // before it is called.
    return [format = std::move(format)](int parameter) { return with_parameters(format, parameter); };
}

// Whether setaf gives colours 8 to 15 the bright codes (SGR 90 to 97, or
// their 256-colour numbers) rather than, say, SGR 38 and 39.
bool sets_bright_foregrounds(const std::string& setaf)
{
    // All eight must match exactly: colour 8 has to give ESC [90m or ESC [38;5;8m, and so on up to
    // 15.
    for (int bright = 8; bright < 16; ++bright) {
        const std::string code = with_parameters(setaf, bright);
        if (code != "\x1b[9" + std::to_string(bright - 8) + "m" &&
            code != "\x1b[38;5;" + std::to_string(bright) + "m") {
            return false;
        }
    }
    return true;
}

}  // namespace

// Expects at least one of the two flags to be false; with both true it would still return the
// message about colours.
std::string terminal_refusal(std::string_view term, bool moves_cursor, bool shows_colours)
{
    const std::string terminal = "the terminal '" + std::string(term) + "' ";
    const std::string instead = "; use --headless --keys FILE instead";
    if (!moves_cursor && !shows_colours) {
        return terminal + "can neither move the cursor nor set colours" + instead;
    }
    if (!moves_cursor) {
        return terminal + "cannot move the cursor" + instead;
    }
    return terminal +
           "has no colours in terminfo and the show needs at least 8: set TERM to the colour terminal's name (for "
           "example TERM=xterm-256color) or use --headless --keys FILE instead";
}

Terminfo::Terminfo()
{
    const char* term = std::getenv("TERM");
    const std::string term_name = term != nullptr ? term : "";
    const std::string instead = "; use --headless --keys FILE instead";
    if (term_name.empty()) {
        throw FrontEndUnavailable("TERM is not set, so the terminal is unknown" + instead);
    }
    int error = 0;
    // A null name makes setupterm read TERM itself. Passing &error makes it return on failure
    // instead of printing a message and ending the program.
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
        throw FrontEndUnavailable("the terminal type '" + term_name +
                                  "' is not known to terminfo: install its entry (the Debian package ncurses-term has "
                                  "many), set TERM to a known one (for example TERM=xterm-256color) or use --headless "
                                  "--keys FILE instead");
    }
    cup_ = capability("cup");
    clear_all_ = capability("clear");
    show_cursor_ = capability("cnorm");
    // XT: xterm-compatible title strings; tsl: a status line that is the title.
    understands_titles_ = tigetflag("XT") == 1 || !capability("tsl").empty();
    term_ = term_name;
    set_shape_ = capability("Ss");
    shape_reset_ = capability("Se");
    set_colour_ = capability("Cs");
    colour_reset_ = capability("Cr");
    position_request_ = capability("u7");
    // With am alone, a character in the last column wraps at once, and in the bottom row that
    // scrolls. xenl holds the wrap back until the next character.
    last_cell_scrolls_ = tigetflag("am") == 1 && tigetflag("xenl") != 1;
    reset_ = capability("sgr0");
    bold_ = capability("bold");
    setaf_ = capability("setaf");
    setab_ = capability("setab");
    const char* colorterm = std::getenv("COLORTERM");
    // Entries may declare RGB as a flag or as a number. Asking for the wrong type gives a negative
    // result, so these comparisons reject it.
    const bool rgb = tigetflag("RGB") == 1 || tigetnum("RGB") > 0;
    const bool can_set_colours = !setaf_.empty() && !setab_.empty() && !reset_.empty();
    // The && keeps an empty setaf from being expanded.
    const auto mode = choose_colour_mode(colorterm != nullptr ? colorterm : "", rgb, tigetnum("colors"),
                                         can_set_colours, can_set_colours && sets_bright_foregrounds(setaf_));
    if (cup_.empty() || !mode) {
        // A constructor that throws never reaches the destructor, so the entry is released here.
        del_curterm(cur_term);
        throw FrontEndUnavailable(terminal_refusal(term_name, !cup_.empty(), mode.has_value()));
    }
    mode_ = *mode;
}

Terminfo::~Terminfo() { del_curterm(cur_term); }

void Terminfo::learn(const TerminalAnswers& answers)
{
    // The mode comes first because palette_change depends on it: a terminal raised from sixteen to
    // true_colour gets no palette change.
    mode_ = answered_colour_mode(mode_, term_, answers);
    cursor_look_ = laama::cursor_look(term_, !set_shape_.empty(), shape_reset_, !set_colour_.empty(),
                                      colour_reset_, answers);
    palette_change_ = laama::palette_change(mode_, term_, answers);
}

TerminalStyle Terminfo::style() const
{
    TerminalStyle style;
    style.mode = mode_;
    style.reset = reset_;
    style.bold = bold_;
    if (mode_ == ColourMode::sixteen || mode_ == ColourMode::eight_with_bold) {
        // In eight_with_bold the painter reaches the bright colours through bold, so entries 8 to
        // 15 stay unset. Backgrounds stop at 8 in both modes.
        const int foregrounds = mode_ == ColourMode::sixteen ? 16 : 8;
        for (int colour = 0; colour < foregrounds; ++colour) {
            style.foreground[colour] = with_parameters(setaf_, colour);
        }
        for (int colour = 0; colour < 8; ++colour) {
            style.background[colour] = with_parameters(setab_, colour);
        }
    }
    style.move_to = [cup = cup_](int row, int column) { return with_parameters(cup, row, column); };
    style.right = parameterised("cuf");
    style.left = parameterised("cub");
    style.down = parameterised("cud");
    style.up = parameterised("cuu");
    style.to_column = parameterised("hpa");
    style.to_row = parameterised("vpa");
    style.right_one = capability("cuf1");
    style.left_one = capability("cub1");
    style.up_one = capability("cuu1");
    style.home = capability("home");
    // Not cud1: it is often a newline, which the terminal may turn into
    // carriage return and newline.
    style.margin_return = capability("cr");
    return style;
}

}  // namespace laama
