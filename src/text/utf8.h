// UTF-8, decoded at compile time or run time and encoded.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace laama {

// One code point decoded from UTF-8: its value and its length in bytes.
// A malformed sequence gives nullopt.
struct DecodedCodePoint {
    char32_t value;
    std::size_t length;
};
constexpr std::optional<DecodedCodePoint> decode_utf8(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        return DecodedCodePoint{lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        value = (value << 6) | (next & 0x3F);
    }
    return DecodedCodePoint{value, length};
}

// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace laama
