// The ANSI-BBS dialect: what every BBS caller's terminal understands, down
// to ANSI.SYS, and the page drawn in it for one caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ansi/terminal_output.h"
#include "console/screen_page.h"

namespace laama {

// Absolute and relative cursor moves, SGR 0, 1 (for the bright
// foregrounds), 5, 30-37 and 40-47, erase in line, insert character; a
// terminal of exactly 80x25 that blinks by itself. An xterm-like caller's
// terminal may take more colours (`mode`).
TerminalStyle ansi_bbs_style(CharacterEncoding encoding, ColourMode mode = ColourMode::eight_with_bold);

// The page on a caller's 80x25 terminal, painted in the ANSI-BBS dialect.
class AnsiBbsScreen {
public:
    AnsiBbsScreen(CharacterEncoding encoding, ColourMode mode)
        : encoding_(encoding), painter_(ansi_bbs_style(encoding, mode))
    {
    }

    // What clears the caller's screen before the show.
    static std::string_view start();
    // Attributes off and the cursor shown: safe from a signal handler.
    static std::string_view restore();

    // What makes the caller's terminal show `screen`.
    std::string frame(const Screen& screen);
    // What clears the caller's terminal, whose contents are unknown (it was
    // resized, or a frame went in another character set), and shows
    // `screen` afresh.
    std::string repaint(const Screen& screen);
    // The end screen: the page, then the cursor where the show left it, or
    // the CP437 `notice` on the last line.
    std::string end(const Screen& screen, std::optional<std::string_view> notice);
    // CP437 text as this caller's terminal takes it.
    std::string text(std::string_view cp437) const;
    // The CP437 `rows` on the caller's rows under the page, then the cursor
    // back where the show has it.
    std::string below_page(const std::vector<std::string>& rows, int cursor_column, int cursor_row);

private:
    CharacterEncoding encoding_;
    TerminalPainter painter_;
};

}  // namespace laama
