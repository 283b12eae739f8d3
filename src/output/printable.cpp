/*
 * Works through the text one decoded character at a time and copies, doubles or escapes each, so
 * that control characters cannot break a one-line message.
 */
#include "output/printable.h"

#include <cstdio>

#include "text/utf8.h"

namespace laama {

std::string printable(std::string_view text, std::size_t max_characters)
{
    std::string shown;
    std::size_t characters = 0;
    while (!text.empty()) {
        // The limit counts characters read, not written. It is tested while text remains, so a
        // text of exactly that length gets no ellipsis.
        if (characters == max_characters) {
            return shown + "\u2026";
        }
        const auto decoded = decode_utf8(text);
        // A byte that does not decode is escaped alone; U+0085 becomes \xC2\x85.
        const bool control = !decoded || decoded->value < 0x20 || (decoded->value >= 0x7F && decoded->value < 0xA0);
        const std::size_t length = decoded ? decoded->length : 1;
        if (control) {
            for (std::size_t i = 0; i < length; ++i) {
                char escape[5];
                std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[i]));
                shown += escape;
            }
        } else if (text[0] == '\\') {
            shown += "\\\\";
        } else {
            shown += text.substr(0, length);
        }
        text.remove_prefix(length);
        ++characters;
    }
    return shown;
}

std::string printable_path(const std::filesystem::path& path)
{
    constexpr std::size_t longest_path_shown = 200;
    return printable(path.native(), longest_path_shown);
}

}  // namespace laama
