// Browser keydown events to the DOS key codes of the page.
#include <gtest/gtest.h>

#include "web/browser_keys.h"

namespace laama {
namespace {

using Codes = std::vector<std::uint8_t>;

// Checks a table of browser keydown events against the byte codes that browser_key_codes returns
// for them. Each row pairs the event's key, code and modifiers with the expected bytes, and one
// loop runs them all. An empty list means the event must give no codes.
struct KeyCase {
    const char* name;
    // What the layout types or the key's name, while `code` below is the key's place on the
    // keyboard whatever the layout.
    const char* key;
    const char* code;
    BrowserModifiers modifiers;
    Codes codes;
};

constexpr BrowserModifiers none{};
// The flags are positional: Ctrl, Alt, Meta.
constexpr BrowserModifiers ctrl{true, false, false};
constexpr BrowserModifiers alt{false, true, false};
// AltGr arrives as Ctrl and Alt together, yet '@' typed with it must give the plain character.
constexpr BrowserModifiers alt_gr{true, true, false};
constexpr BrowserModifiers meta{false, false, true};

TEST(BrowserKeys, KeydownsGiveTheCodesOfTheKeyTable)
{
    // Keys without a character give 0 and then a second byte, as Up gives 0, 72. Ctrl with a
    // letter gives its place in the alphabet, 1 for A and 26 for Z. Where the layout types
    // something else, as with "ф" or "å", KeyA decides.
    const KeyCase cases[] = {
        {"Enter", "Enter", "Enter", none, {13}},
        {"keypad Enter", "Enter", "NumpadEnter", none, {13}},
        {"Esc", "Escape", "Escape", none, {27}},
        {"Backspace", "Backspace", "Backspace", none, {8}},
        {"Tab", "Tab", "Tab", none, {9}},
        {"Space", " ", "Space", none, {32}},
        {"Up", "ArrowUp", "ArrowUp", none, {0, 72}},
        {"Down", "ArrowDown", "ArrowDown", none, {0, 80}},
        {"Left", "ArrowLeft", "ArrowLeft", none, {0, 75}},
        {"Right", "ArrowRight", "ArrowRight", none, {0, 77}},
        {"keypad Home without Num Lock", "Home", "Numpad7", none, {0, 71}},
        {"End", "End", "End", none, {0, 79}},
        {"PgUp", "PageUp", "PageUp", none, {0, 73}},
        {"PgDn", "PageDown", "PageDown", none, {0, 81}},
        {"Ins", "Insert", "Insert", none, {0, 82}},
        {"Del", "Delete", "Delete", none, {0, 83}},
        {"F1", "F1", "F1", none, {0, 59}},
        {"F10", "F10", "F10", none, {0, 68}},
        {"F11 is the browser's", "F11", "F11", none, {}},
        {"a", "a", "KeyA", none, {'a'}},
        {"Shift+A", "A", "KeyA", none, {'A'}},
        {"ä is 0x84", "ä", "Quote", none, {0x84}},
        {"Ö is 0x99", "Ö", "Semicolon", none, {0x99}},
        {"euro sign has no CP437 code", "€", "KeyE", alt_gr, {}},
        {"AltGr types the character", "@", "Digit2", alt_gr, {'@'}},
        {"Ctrl+A", "a", "KeyA", ctrl, {1}},
        {"Ctrl+Z", "z", "KeyZ", ctrl, {26}},
        {"Ctrl+C is the browser's copy", "c", "KeyC", ctrl, {}},
        {"Ctrl+letter by place when the layout gives none", "ф", "KeyA", ctrl, {1}},
        {"Alt+Q", "q", "KeyQ", alt, {0, 16}},
        {"Alt+M", "m", "KeyM", alt, {0, 50}},
        {"Alt+letter on a layout that types another character", "å", "KeyA", alt, {0, 30}},
        {"Alt+digit", "1", "Digit1", alt, {}},
        {"Meta+A is the system's", "a", "KeyA", meta, {}},
        {"Shift alone", "Shift", "ShiftLeft", none, {}},
        {"dead key", "Dead", "BracketRight", none, {}},
    };
    for (const auto& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch, and the name tells which row
        // failed.
        EXPECT_EQ(browser_key_codes(c.key, c.code, c.modifiers), c.codes) << c.name;
    }
}

}  // namespace
}  // namespace laama
