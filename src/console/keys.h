// Key codes of the keyboard: the scan codes of keys that give two codes.
#pragma once

#include <cstdint>
#include <optional>

namespace laama {

namespace key {
inline constexpr std::uint8_t backspace = 8;
inline constexpr std::uint8_t tab = 9;
inline constexpr std::uint8_t enter = 13;
inline constexpr std::uint8_t escape = 27;
inline constexpr std::uint8_t space = 32;
}  // namespace key

namespace scan {
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
inline constexpr std::uint8_t f1 = 59;  // F1 to F10 are 59 to 68
}  // namespace scan

// The scan code of Alt with a letter (either case), as the PC keyboard
// gives it; nullopt for anything but A to Z.
constexpr std::optional<std::uint8_t> alt_letter_scan_code(char letter)
{
    constexpr const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    constexpr std::uint8_t row_starts[] = {16, 30, 44};
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; rows[row][i] != '\0'; ++i) {
            if (rows[row][i] == letter) {
                return static_cast<std::uint8_t>(row_starts[row] + i);
            }
        }
    }
    return std::nullopt;
}

}  // namespace laama
