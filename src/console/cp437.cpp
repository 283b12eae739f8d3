/*
 * Converts text between UTF-8 and code page 437 by way of Unicode code points; a character that
 * cannot be decoded or has no code page byte makes utf8_to_cp437 return nothing rather than
 * partial text.
 */
#include "console/cp437.h"

namespace laama {

// The leading byte tells the length and each later byte carries six bits: U+2588 becomes E2 96 88.
void append_utf8(std::string& out, char32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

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

std::string cp437_to_utf8(std::string_view cp437)
{
    std::string out;
    for (const char byte : cp437) {
        // char may be signed, so without the cast byte 0xDB could index the table at -37.
        append_utf8(out, cp437_to_unicode[static_cast<unsigned char>(byte)]);
    }
    return out;
}

}  // namespace laama
