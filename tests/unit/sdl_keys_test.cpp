// SDL key presses and text input to the DOS key codes of the window.
#include <gtest/gtest.h>

#ifdef LAAMA_HAVE_WINDOW

#include "modules/sdl/sdl_keys.h"

namespace laama {
namespace {

using Codes = std::vector<std::uint8_t>;

// An empty `codes` covers two cases: a key that has no DOS code, such as F11, and a key whose
// character is left to text_input, such as a plain "a". Only the row's name tells them apart.
struct PressCase {
    const char* name;
    SDL_Keycode key;
    std::uint16_t modifiers;
    Codes codes;
};

TEST(SdlKeys, KeyPressesGiveTheCodesOfTheKeyTable)
{
    // Keys without a character give two codes, 0 and then the key's own number, so Up is {0, 72}.
    // Ctrl with a letter gives the letter's place in the alphabet, from A = 1 to Z = 26, and Shift
    // makes no difference to it. AltGr is not treated as Alt, because it is needed to type
    // characters.
    const PressCase cases[] = {
        {"Enter", SDLK_RETURN, KMOD_NONE, {13}},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, {13}},
        {"Esc", SDLK_ESCAPE, KMOD_NONE, {27}},
        {"Backspace", SDLK_BACKSPACE, KMOD_NONE, {8}},
        {"Tab", SDLK_TAB, KMOD_NONE, {9}},
        {"Up", SDLK_UP, KMOD_NONE, {0, 72}},
        {"Down", SDLK_DOWN, KMOD_NONE, {0, 80}},
        {"Left", SDLK_LEFT, KMOD_NONE, {0, 75}},
        {"Right", SDLK_RIGHT, KMOD_NONE, {0, 77}},
        {"Home", SDLK_HOME, KMOD_NONE, {0, 71}},
        {"End", SDLK_END, KMOD_NONE, {0, 79}},
        {"PgUp", SDLK_PAGEUP, KMOD_NONE, {0, 73}},
        {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, {0, 81}},
        {"Ins", SDLK_INSERT, KMOD_NONE, {0, 82}},
        {"Del", SDLK_DELETE, KMOD_NONE, {0, 83}},
        {"Up with Shift", SDLK_UP, KMOD_LSHIFT, {0, 72}},
        {"F1", SDLK_F1, KMOD_NONE, {0, 59}},
        {"F5", SDLK_F5, KMOD_NONE, {0, 63}},
        {"F10", SDLK_F10, KMOD_NONE, {0, 68}},
        {"F11 has no code", SDLK_F11, KMOD_NONE, {}},
        {"keypad 8 without Num Lock", SDLK_KP_8, KMOD_NONE, {0, 72}},
        {"keypad 3 without Num Lock", SDLK_KP_3, KMOD_NONE, {0, 81}},
        {"keypad 8 with Num Lock types", SDLK_KP_8, KMOD_NUM, {}},
        {"Ctrl+A", SDLK_a, KMOD_LCTRL, {1}},
        {"Ctrl+H", SDLK_h, KMOD_RCTRL, {8}},
        {"Ctrl+Z with Shift", SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, {26}},
        {"Alt+Q", SDLK_q, KMOD_LALT, {0, 16}},
        {"Alt+A", SDLK_a, KMOD_LALT, {0, 30}},
        {"Alt+L", SDLK_l, KMOD_LALT, {0, 38}},
        {"Alt+Z", SDLK_z, KMOD_LALT, {0, 44}},
        {"Alt+M", SDLK_m, KMOD_LALT, {0, 50}},
        {"AltGr+E types", SDLK_e, KMOD_RALT, {}},
        {"a types", SDLK_a, KMOD_NONE, {}},
        {"Space types", SDLK_SPACE, KMOD_NONE, {}},
        {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, {}},
    };
    for (const auto& c : cases) {
        // Every row gets a fresh translator, because a press that gave codes is remembered and
        // would affect what follows.
        KeyTranslator translator;
        const KeyAction action = translator.key_down(c.key, c.modifiers);
        EXPECT_EQ(action.codes, c.codes) << c.name;
        EXPECT_FALSE(action.interrupt) << c.name;
        EXPECT_FALSE(action.toggle_fullscreen) << c.name;
    }
}

TEST(SdlKeys, CtrlCInterruptsAndAltEnterTogglesFullscreenWithoutCodes)
{
    KeyTranslator translator;
    const KeyAction interrupt = translator.key_down(SDLK_c, KMOD_LCTRL);
    EXPECT_TRUE(interrupt.interrupt);
    EXPECT_TRUE(interrupt.codes.empty());
    const KeyAction fullscreen = translator.key_down(SDLK_RETURN, KMOD_LALT);
    EXPECT_TRUE(fullscreen.toggle_fullscreen);
    EXPECT_TRUE(fullscreen.codes.empty());
}

TEST(SdlKeys, TextInputGivesCodePage437Codes)
{
    // The expected codes are single code page 437 bytes, while the texts are UTF-8. A character
    // the code page lacks is dropped without a substitute, so "aä€!" gives three codes.
    const struct {
        const char* text;
        Codes codes;
    } cases[] = {
        {"a", {'a'}},
        {" ", {32}},
        {"ä", {0x84}},
        {"Ö", {0x99}},
        {"å", {0x86}},
        {"§", {0x15}},
        {"€", {}},
        {"aä€!", {'a', 0x84, '!'}},
    };
    for (const auto& c : cases) {
        KeyTranslator translator;
        EXPECT_EQ(translator.text_input(c.text), c.codes) << c.text;
    }
}

TEST(SdlKeys, PressThatGaveCodesSwallowsItsOwnTextOnly)
{
    // One translator serves the whole test, since the state kept between key_down and text_input
    // is what is checked.
    KeyTranslator translator;
    EXPECT_EQ(translator.key_down(SDLK_a, KMOD_LALT).codes, (Codes{0, 30}));
    // Alt+A already gave 0 and 30, so its "a" must not arrive as a second key. The "b" that
    // follows passes, which shows that only one text is dropped.
    EXPECT_TRUE(translator.text_input("a").empty());
    EXPECT_EQ(translator.text_input("b"), Codes{'b'});

    EXPECT_TRUE(translator.key_down(SDLK_b, KMOD_NONE).codes.empty());
    EXPECT_EQ(translator.text_input("b"), Codes{'b'});

    // A press can swallow its text without giving codes: switching to full screen drops the "\r"
    // that comes with Enter.
    EXPECT_TRUE(translator.key_down(SDLK_RETURN, KMOD_LALT).toggle_fullscreen);
    EXPECT_TRUE(translator.text_input("\r").empty());
    // AltGr+E gives no codes and triggers nothing, so its text comes through.
    translator.key_down(SDLK_e, KMOD_RALT);
    EXPECT_EQ(translator.text_input("é"), Codes{0x82});
}

}  // namespace
}  // namespace laama

#endif
