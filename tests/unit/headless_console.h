// Test fixture: the console attached to the headless front end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console_state.h"
#include "console/program_clock.h"
#include "console/screen_page.h"
#include "headless/headless_front_end.h"
#include "text/cp437.h"
#include "test_console.h"

namespace laama::testing {

class HeadlessConsole : public TestConsole {
public:
    explicit HeadlessConsole(std::string_view key_script = "")
        : TestConsole(make_headless_front_end(std::nullopt), parse_key_script(key_script, "test"), true)
    {
    }

    // One screen row (from 1) as UTF-8 text.
    static std::string row(int row)
    {
        std::string bytes;
        for (int column = 1; column <= screen_columns; ++column) {
            bytes += static_cast<char>(character(column, row));
        }
        return cp437_to_utf8(bytes);
    }
    static std::uint8_t character(int column, int row) { return console().page[cell_offset(column, row)]; }
    static std::uint8_t attribute(int column, int row) { return console().page[cell_offset(column, row) + 1]; }
    static Micros now() { return console_run().front_end->now(); }
};

// A row's expected text: `text` followed by blanks to 80 characters.
inline std::string padded(std::string_view text)
{
    std::size_t characters = 0;
    for (std::string_view rest = text; !rest.empty(); ++characters) {
        rest.remove_prefix(decode_utf8(rest)->length);
    }
    return std::string(text) + std::string(static_cast<std::size_t>(screen_columns) - characters, ' ');
}

}  // namespace laama::testing
