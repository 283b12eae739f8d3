#include "terminal/terminal_requests.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "vga/vga_palette.h"

namespace laama {

namespace {

// CSI 8 ; rows ; columns t
std::string window_size_operation(int rows, int columns)
{
    return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}

}  // namespace

std::string grow_request(TerminalSize current, TerminalSize needed)
{
    if (current.rows >= needed.rows && current.columns >= needed.columns) {
        return {};
    }
    // Both named: some emulators take an empty parameter as zero, not as "keep".
    return window_size_operation(std::max(current.rows, needed.rows), std::max(current.columns, needed.columns));
}

std::string terminal_questions()
{
    std::string questions = "\x1bP$q q\x1b\\\x1b]12;?\x07\x1b[>q\x1b[>c";
    for (int entry = 0; entry < 16; ++entry) {
        questions += "\x1b]4;" + std::to_string(entry) + ";?\x07";
    }
    return questions + "\x1b]4;255;?\x07\x1b[c";
}

namespace {

constexpr std::string_view grey = "rgb:aa/aa/aa";

// A colour as OSC answers name it (rgb:r/g/b of 1 to 4 hex digits each, or
// #rrggbb), as 8-bit red, green and blue.
std::optional<std::uint32_t> colour_value(std::string_view colour_text)
{
    std::uint32_t value = 0;
    if (colour_text.starts_with("#") && colour_text.size() == 7) {
        for (const char c : colour_text.substr(1)) {
            if (!std::isxdigit(static_cast<unsigned char>(c))) {
                return std::nullopt;
            }
            value = value << 4 | static_cast<std::uint32_t>(std::stoi(std::string(1, c), nullptr, 16));
        }
        return value;
    }
    if (!colour_text.starts_with("rgb:")) {
        return std::nullopt;
    }
    colour_text.remove_prefix(4);
    for (int component = 0; component < 3; ++component) {
        const std::size_t end = std::min(colour_text.find('/'), colour_text.size());
        const std::string_view digits = colour_text.substr(0, end);
        if (digits.empty() || digits.size() > 4 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
            return std::nullopt;
        }
        const unsigned long number = std::stoul(std::string(digits), nullptr, 16);
        const unsigned long largest = (1UL << (4 * digits.size())) - 1;
        value = value << 8 | static_cast<std::uint32_t>((number * 255 + largest / 2) / largest);
        colour_text.remove_prefix(std::min(end + 1, colour_text.size()));
        if ((component < 2) == colour_text.empty()) {
            return std::nullopt;
        }
    }
    return value;
}

bool same_colour(std::string_view a, std::string_view b)
{
    const auto first = colour_value(a);
    return first && first == colour_value(b);
}

// Emulators whose terminfo reset (Se, Cr) does not give back their own
// cursor: rxvt-unicode ignores OSC 112 and takes CSI 0 SP q as a blinking
// block, VTE's Se is a steady block, and mlterm's CSI 0 SP q a blinking one.
bool restore_unknown(std::string_view term)
{
    for (const std::string_view name : {"rxvt", "vte", "gnome", "mlterm"}) {
        if (term.starts_with(name)) {
            return true;
        }
    }
    return false;
}

std::string rgb_colour_text(std::uint32_t rgb)
{
    char colour_text[16];
    std::snprintf(colour_text, sizeof colour_text, "rgb:%02x/%02x/%02x", rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
    return colour_text;
}

// VGA numbers blue as 1 and red as 4; ANSI terminals the other way round.
int vga_colour_of_ansi(int ansi) { return (ansi & 0x0A) | ((ansi & 1) << 2) | ((ansi & 4) >> 2); }

// Splits `text` into lines of at most `width` at spaces; a longer word is cut.
std::vector<std::string> wrapped(std::string_view text, std::size_t width)
{
    std::vector<std::string> lines{""};
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        std::string_view word = text.substr(at, end - at);
        at = end + 1;
        while (!word.empty()) {
            std::string& line = lines.back();
            const std::size_t gap = line.empty() ? 0 : 1;
            if (line.size() + gap + word.size() <= width) {
                line += std::string(gap, ' ') + std::string(word);
                word = {};
            } else if (line.empty()) {
                line = word.substr(0, width);
                word.remove_prefix(std::min(width, word.size()));
                lines.emplace_back();
            } else {
                lines.emplace_back();
            }
        }
    }
    if (lines.back().empty() && lines.size() > 1) {
        lines.pop_back();
    }
    return lines;
}

}  // namespace

std::string cursor_probe(bool shape, bool colour)
{
    return (shape ? "\x1b[0 q\x1bP$q q\x1b\\" : "") +
           (colour ? "\x1b]12;" + std::string(grey) + "\x07\x1b]112\x07\x1b]12;?\x07" : std::string()) + "\x1b[c";
}

bool linux_console(std::string_view term, const TerminalAnswers& answers)
{
    return term.starts_with("linux") && answers.primary == std::vector<int>{6} && answers.version.empty() &&
           answers.secondary.empty();
}

CursorLook cursor_look(std::string_view term, bool sets_shape, std::string_view shape_reset, bool sets_colour,
                       std::string_view colour_reset, const TerminalAnswers& answers)
{
    CursorLook look;
    const bool trust_terminfo = !restore_unknown(term);
    const std::vector<int>& styles = answers.cursor_styles;
    // mlterm (DA2 24) takes DECSCUSR but draws no underline or bar: its
    // cursor would be gone for the run. It keeps its own, which the probe's
    // default may have changed.
    const bool draws_only_blocks = !answers.secondary.empty() && answers.secondary.front() == 24;
    if (draws_only_blocks) {
        if (!styles.empty() && (styles.size() < 2 || styles[1] != styles[0])) {
            look.request += "\x1b[" + std::to_string(styles[0]) + " q";
            look.restore += look.request;
        }
    } else if (!styles.empty()) {
        look.request += "\x1b[3 q";
        // The terminal's default (0) where the probe showed it is the shape there was.
        const bool default_gives_it_back = styles.size() >= 2 && styles[1] == styles[0];
        look.restore += "\x1b[" + std::to_string(default_gives_it_back ? 0 : styles[0]) + " q";
    } else if (linux_console(term, answers)) {
        // The console's own: an underline, and its default back.
        look.request += "\x1b[?2c";
        look.restore += "\x1b[?0c";
    } else if (sets_shape && trust_terminfo) {
        look.request += "\x1b[3 q";
        look.restore += shape_reset.empty() ? std::string_view("\x1b[0 q") : shape_reset;
    }
    const std::vector<std::string>& colours = answers.cursor_colours;
    if (!colours.empty()) {
        look.request += "\x1b]12;" + std::string(grey) + "\x07";
        // A reset is kept where the probe showed it gives back the colour
        // there was: then the terminal's default, which may follow its
        // theme, stays its default.
        const bool reset_gives_it_back =
            colours.size() >= 2 && same_colour(colours[1], colours[0]) && !same_colour(colours[1], grey);
        look.restore += reset_gives_it_back ? "\x1b]112\x07" : "\x1b]12;" + colours[0] + "\x07";
    } else if (sets_colour && trust_terminfo) {
        look.request += "\x1b]12;" + std::string(grey) + "\x07";
        look.restore += colour_reset.empty() ? std::string_view("\x1b]112\x07") : colour_reset;
    }
    return look;
}

ColourMode answered_colour_mode(ColourMode terminfo_mode, std::string_view term, const TerminalAnswers& answers)
{
    // Emulators that take SGR 38;2 and 48;2, by the names XTVERSION gives
    // and DA2's first number: VTE 65, mlterm 24.
    bool true_colour = false;
    for (const std::string_view name : {"XTerm(", "kitty(", "Konsole ", "WezTerm ", "foot("}) {
        true_colour = true_colour || answers.version.starts_with(name);
    }
    if (!answers.version.empty() && !true_colour) {
        return terminfo_mode;  // a multiplexer, which speaks for the terminal beyond it
    }
    if (!answers.secondary.empty() && (answers.secondary.front() == 65 || answers.secondary.front() == 24)) {
        true_colour = true;
    }
    // st tells nothing of itself but DA1, and its terminfo lacks RGB; a
    // terminal between it and the program would have a TERM of its own.
    if ((term == "st" || term.starts_with("st-")) && answers.version.empty() && answers.secondary.empty()) {
        true_colour = true;
    }
    const auto rank = [](ColourMode mode) {
        switch (mode) {
        case ColourMode::true_colour: return 3;
        case ColourMode::palette_256: return 2;
        case ColourMode::sixteen: return 1;
        case ColourMode::eight_with_bold: return 0;
        }
        return 0;
    };
    ColourMode answered = terminfo_mode;
    if (true_colour) {
        answered = ColourMode::true_colour;
    } else if (answers.palette.contains(255)) {
        answered = ColourMode::palette_256;
    }
    return rank(answered) > rank(terminfo_mode) ? answered : terminfo_mode;
}

PaletteChange palette_change(ColourMode mode, std::string_view term, const TerminalAnswers& answers)
{
    PaletteChange change;
    if (mode != ColourMode::sixteen && mode != ColourMode::eight_with_bold) {
        return change;
    }
    if (linux_console(term, answers)) {
        for (int ansi = 0; ansi < 16; ++ansi) {
            char entry[16];
            std::snprintf(entry, sizeof entry, "\x1b]P%X%06X", ansi, vga_palette[vga_colour_of_ansi(ansi)]);
            change.request += entry;
        }
        change.restore = "\x1b]R";
        return change;
    }
    for (int ansi = 0; ansi < 16; ++ansi) {
        const auto old = answers.palette.find(ansi);
        if (old == answers.palette.end() || !colour_value(old->second)) {
            return {};
        }
        const std::string entry = "\x1b]4;" + std::to_string(ansi) + ";";
        change.request += entry + rgb_colour_text(vga_palette[vga_colour_of_ansi(ansi)]) + "\x07";
        change.restore += entry + old->second + "\x07";
    }
    return change;
}

std::vector<std::string> too_small_lines(TerminalSize size, bool grow_refused, const TerminalAnswers& answers)
{
    std::string text = "laama needs a terminal of at least 80x25; this one is " + std::to_string(size.columns) +
                       "x" + std::to_string(size.rows) + ".";
    if (grow_refused) {
        text += answers.version.starts_with("XTerm(")
                    ? " xterm refused to grow (its XTerm*allowWindowOps is false): make the window at least 80x25, "
                      "or start xterm with -xrm 'XTerm*allowWindowOps: true'."
                    : " The terminal did not grow when asked: make its window at least 80x25.";
    }
    const auto width = static_cast<std::size_t>(std::max(size.columns, 1));
    std::vector<std::string> lines = wrapped(text, width);
    const std::string quit = "Ctrl-C quits.";
    if (lines.back().size() + 1 + quit.size() <= width) {
        lines.back() += " " + quit;
    } else {
        const auto more = wrapped(quit, width);
        lines.insert(lines.end(), more.begin(), more.end());
    }
    return lines;
}

std::string resize_request(TerminalSize size) { return window_size_operation(size.rows, size.columns); }

std::string push_title_request(std::string_view title)
{
    // CSI 22;0 t saves the icon name and the title; OSC 0 sets both.
    return "\x1b[22;0t\x1b]0;" + std::string(title) + "\x07";
}

std::string pop_title_request() { return "\x1b[23;0t"; }

}  // namespace laama
