/*
 * Converts text between UTF-8 and CP437 one character at a time through the shared glyph table.
 * Going to CP437 is all or nothing: one bad sequence or unmappable character discards the whole
 * result.
 */
#include "text/cp437.h"

namespace laama {

std::optional<std::string> utf8_to_cp437(std::string_view utf8)
{
    std::string out;
    while (!utf8.empty()) {
        const auto decoded = decode_utf8(utf8);
        if (!decoded) {
            return std::nullopt;
        }
        const auto byte = unicode_to_cp437(decoded->value);
        if (!byte) {
            return std::nullopt;
        }
        out += static_cast<char>(*byte);
        utf8.remove_prefix(decoded->length);
    }
    return out;
}

void append_cp437_as_utf8(std::string& out, std::uint8_t byte) { append_utf8(out, cp437_to_unicode[byte]); }

std::string cp437_to_utf8(std::string_view cp437)
{
    std::string out;
    for (const char byte : cp437) {
        append_cp437_as_utf8(out, static_cast<std::uint8_t>(byte));
    }
    return out;
}

std::string cp437_lines_to_utf8(std::string_view cp437)
{
    std::string out;
    for (const char byte : cp437) {
        // The glyph table would turn these two bytes into the symbols U+266A and U+25D9, and the
        // line breaks would be lost.
        if (byte == '\r' || byte == '\n') {
            out += byte;
        } else {
            append_cp437_as_utf8(out, static_cast<std::uint8_t>(byte));
        }
    }
    return out;
}

}  // namespace laama
