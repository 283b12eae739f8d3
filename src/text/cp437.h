// Code page 437: the one table, both ways, and compile-time conversion of
// UTF-8 string literals to CP437 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace laama {

// The glyph of every CP437 byte as a Unicode code point. 0x00 and 0x20 are
// spaces, 0xFF is a no-break space.
inline constexpr std::array<char32_t, 256> cp437_to_unicode = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// The CP437 byte of a code point; a space is 0x20, never 0x00.
constexpr std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point)
{
    if (code_point == U' ') {
        return 0x20;
    }
    for (std::size_t byte = 1; byte < cp437_to_unicode.size(); ++byte) {
        if (cp437_to_unicode[byte] == code_point) {
            return static_cast<std::uint8_t>(byte);
        }
    }
    return std::nullopt;
}

// UTF-8 text to CP437 bytes; nullopt when it is not UTF-8 or holds a
// character that CP437 lacks.
std::optional<std::string> utf8_to_cp437(std::string_view utf8);
// CP437 bytes to UTF-8 by the glyph table.
std::string cp437_to_utf8(std::string_view cp437);
// CP437 text meant as lines of a file: CR and LF stay line ends, every
// other byte is its glyph.
std::string cp437_lines_to_utf8(std::string_view cp437);
// Appends the glyph of one CP437 byte as UTF-8.
void append_cp437_as_utf8(std::string& out, std::uint8_t byte);

namespace detail {

template <std::size_t N>
struct Utf8Literal {
    char bytes[N]{};
    consteval Utf8Literal(const char (&text)[N])
    {
        for (std::size_t i = 0; i < N; ++i) {
            bytes[i] = text[i];
        }
    }
    constexpr std::string_view view() const { return {bytes, N - 1}; }
};

// In program text a control character (line feed, carriage return, bell)
// stands for its own byte; everything else for its glyph.
constexpr std::optional<std::uint8_t> literal_byte(char32_t code_point)
{
    if (code_point < 0x20) {
        return static_cast<std::uint8_t>(code_point);
    }
    return unicode_to_cp437(code_point);
}

consteval std::size_t cp437_length(std::string_view utf8)
{
    std::size_t count = 0;
    while (!utf8.empty()) {
        const auto decoded = decode_utf8(utf8);
        if (!decoded || !literal_byte(decoded->value)) {
            throw "string literal is not UTF-8 text that code page 437 can hold";
        }
        utf8.remove_prefix(decoded->length);
        ++count;
    }
    return count;
}

template <Utf8Literal Text>
struct Cp437Literal {
    static constexpr std::size_t length = cp437_length(Text.view());
    static constexpr std::array<char, length + 1> bytes = [] {
        std::array<char, length + 1> out{};
        std::string_view utf8 = Text.view();
        for (std::size_t i = 0; i < length; ++i) {
            const auto decoded = *decode_utf8(utf8);
            out[i] = static_cast<char>(*literal_byte(decoded.value));
            utf8.remove_prefix(decoded.length);
        }
        return out;
    }();
};

}  // namespace detail

// "Tapahtui eräänä..."_cp is the NUL-terminated CP437 text, made at compile time.
template <detail::Utf8Literal Text>
constexpr const char* operator""_cp()
{
    return detail::Cp437Literal<Text>::bytes.data();
}

}  // namespace laama
