/*
 * Maps a browser key event to one code, or to a zero followed by a scan code. The tests run in a
 * fixed order and the first that fits decides: Meta, named keys, function keys, Ctrl or Alt alone
 * with a letter, and last a typed character. An empty result means the key is not taken.
 */
#include "web/browser_keys.h"

#include <optional>
#include <utility>

#include "console/keys.h"
#include "text/cp437.h"

namespace laama {

namespace {

constexpr std::pair<std::string_view, std::uint8_t> one_code_keys[] = {
    {"Enter", key::enter}, {"Escape", key::escape}, {"Backspace", key::backspace}, {"Tab", key::tab},
};

constexpr std::pair<std::string_view, std::uint8_t> scan_code_keys[] = {
    {"ArrowUp", scan::up},     {"ArrowDown", scan::down},    {"ArrowLeft", scan::left},
    {"ArrowRight", scan::right}, {"Home", scan::home},       {"End", scan::end},
    {"PageUp", scan::page_up}, {"PageDown", scan::page_down}, {"Insert", scan::insert},
    {"Delete", scan::del},
};

// F1 to F10 map to consecutive scan codes, so F3 gives scan::f1 + 2. A lone "F" is too short and
// stays a letter; F11, F12 and a leading zero are refused.
std::optional<std::uint8_t> function_key_scan_code(std::string_view key)
{
    if (key.size() < 2 || key.size() > 3 || key[0] != 'F') {
        return std::nullopt;
    }
    int number = 0;
    for (const char digit : key.substr(1)) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        number = number * 10 + (digit - '0');
    }
    if (number < 1 || number > 10 || (key[1] == '0')) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(scan::f1 + number - 1);
}

// The letter A to Z of the key, by the layout's character when it is one,
// else by the key's place on the keyboard.
std::optional<char> letter_of(std::string_view key, std::string_view code)
{
    if (key.size() == 1) {
        const char c = key[0];
        if (c >= 'a' && c <= 'z') {
            return static_cast<char>(c - 'a' + 'A');
        }
        if (c >= 'A' && c <= 'Z') {
            return c;
        }
    }
    // A layout without Latin letters still works here: code "KeyQ" gives Q when the key types some
    // other script.
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
        return code[3];
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> browser_key_codes(std::string_view key, std::string_view code, BrowserModifiers modifiers)
{
    if (modifiers.meta) {
        return {};
    }
    // Named keys are matched before Ctrl and Alt are looked at, so Ctrl with Enter gives plain
    // Enter.
    for (const auto& [name, value] : one_code_keys) {
        if (key == name) {
            return {value};
        }
    }
    for (const auto& [name, value] : scan_code_keys) {
        if (key == name) {
            return {0, value};
        }
    }
    if (const auto scan_code = function_key_scan_code(key)) {
        return {0, *scan_code};
    }
    if (modifiers.ctrl != modifiers.alt) {
        const auto letter = letter_of(key, code);
        if (!letter) {
            return {};
        }
        if (modifiers.alt) {
            return {0, *alt_letter_scan_code(*letter)};
        }
        if (*letter == 'C') {
            return {};
        }
        // Ctrl-A gives 1 and Ctrl-Z gives 26.
        return {static_cast<std::uint8_t>(*letter - 'A' + 1)};
    }
    const auto decoded = decode_utf8(key);
    // The key must be a single character: "Shift" decodes to S with length 1 but is five bytes
    // long, so it gives nothing.
    if (!decoded || decoded->length != key.size()) {
        return {};
    }
    if (const auto character = unicode_to_cp437(decoded->value)) {
        return {*character};
    }
    return {};
}

}  // namespace laama
