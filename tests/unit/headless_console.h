// Test fixture: the console attached to the headless front end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console_state.h"
#include "console/cp437.h"
#include "headless/headless_front_end.h"

namespace laama::testing {

class HeadlessConsole {
public:
    explicit HeadlessConsole(std::string_view key_script = "")
    {
        attach_console(make_headless_front_end(std::nullopt), parse_key_script(key_script, "test"), true);
    }
    ~HeadlessConsole() { detach_console(); }
    HeadlessConsole(const HeadlessConsole&) = delete;
    HeadlessConsole& operator=(const HeadlessConsole&) = delete;

    // One screen row (from 1) as UTF-8 text.
    static std::string row(int row)
    {
        std::string bytes;
        for (int column = 1; column <= screen_columns; ++column) {
            bytes += static_cast<char>(character(column, row));
        }
        return cp437_to_utf8(bytes);
    }
    static std::uint8_t character(int column, int row) { return console().page[offset(column, row)]; }
    static std::uint8_t attribute(int column, int row) { return console().page[offset(column, row) + 1]; }
    static Micros now() { return console().front_end->now(); }

private:
    static std::size_t offset(int column, int row)
    {
        return static_cast<std::size_t>(2 * ((row - 1) * screen_columns + (column - 1)));
    }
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
