/*
 * Turns SDL key presses and text input into the bytes that go on the key queue. A press is tried
 * against the fixed keys, then the scan code table, then Ctrl and Alt letters; whatever is left
 * waits for its text event, which is converted from UTF-8 to code page 437. The two methods share
 * one flag, so key_down must see a press before text_input sees its text.
 */
#include "modules/sdl/sdl_keys.h"

#include <optional>

#include "console/keys.h"
#include "text/cp437.h"

namespace laama {

namespace {

std::optional<std::uint8_t> scan_code_of(SDL_Keycode key, std::uint16_t modifiers)
{
    switch (key) {
    case SDLK_UP: return scan::up;
    case SDLK_DOWN: return scan::down;
    case SDLK_LEFT: return scan::left;
    case SDLK_RIGHT: return scan::right;
    case SDLK_HOME: return scan::home;
    case SDLK_END: return scan::end;
    case SDLK_PAGEUP: return scan::page_up;
    case SDLK_PAGEDOWN: return scan::page_down;
    case SDLK_INSERT: return scan::insert;
    case SDLK_DELETE: return scan::del;
    default: break;
    }
    // Relies on F1 to F10 being consecutive on both sides: F3 gives scan::f1 + 2. F11 and F12 have
    // no code here.
    if (key >= SDLK_F1 && key <= SDLK_F10) {
        return static_cast<std::uint8_t>(scan::f1 + (key - SDLK_F1));
    }
    // Without Num Lock the keypad is the cursor block.
    if ((modifiers & KMOD_NUM) == 0) {
        switch (key) {
        case SDLK_KP_8: return scan::up;
        case SDLK_KP_2: return scan::down;
        case SDLK_KP_4: return scan::left;
        case SDLK_KP_6: return scan::right;
        case SDLK_KP_7: return scan::home;
        case SDLK_KP_1: return scan::end;
        case SDLK_KP_9: return scan::page_up;
        case SDLK_KP_3: return scan::page_down;
        case SDLK_KP_0: return scan::insert;
        case SDLK_KP_PERIOD: return scan::del;
        default: break;
        }
    }
    return std::nullopt;
}

}  // namespace

KeyAction KeyTranslator::key_down(SDL_Keycode key, std::uint16_t modifiers)
{
    // A key such as F1 brings no text event, so a flag left from it would swallow the next
    // character typed.
    swallow_text_ = false;
    KeyAction action;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    // Right Alt is AltGr on most layouts: it types characters.
    const bool alt = (modifiers & KMOD_LALT) != 0;
    const bool letter = key >= SDLK_a && key <= SDLK_z;
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        if (alt) {
            action.toggle_fullscreen = true;
        } else {
            action.codes = {key::enter};
        }
    } else if (key == SDLK_ESCAPE) {
        action.codes = {key::escape};
    } else if (key == SDLK_BACKSPACE) {
        action.codes = {key::backspace};
    } else if (key == SDLK_TAB) {
        action.codes = {key::tab};
    } else if (const auto scan_code = scan_code_of(key, modifiers)) {
        // A leading 0 marks an extended key; the scan code follows as a second byte.
        action.codes = {0, *scan_code};
    } else if (ctrl && !alt && letter) {
        // Ctrl-C becomes an interrupt and queues nothing. Other letters give their place in the
        // alphabet: Ctrl-A is 1, Ctrl-Z is 26.
        if (key == SDLK_c) {
            action.interrupt = true;
        } else {
            action.codes = {static_cast<std::uint8_t>(key - SDLK_a + 1)};
        }
    } else if (alt && !ctrl && letter) {
        // SDL's letter keycodes are the lower-case ASCII values, so the cast gives the letter
        // itself.
        action.codes = {0, *alt_letter_scan_code(static_cast<char>(key))};
    } else {
        // Leaves the flag clear, so the character arrives through text_input.
        return action;
    }
    // Also reached by Ctrl-C and Alt+Enter, which queue no codes.
    swallow_text_ = true;
    return action;
}

std::vector<std::uint8_t> KeyTranslator::text_input(std::string_view utf8)
{
    std::vector<std::uint8_t> codes;
    if (swallow_text_) {
        swallow_text_ = false;
        return codes;
    }
    while (!utf8.empty()) {
        const auto decoded = decode_utf8(utf8);
        // Malformed UTF-8 ends the text; the codes found before it are kept.
        if (!decoded) {
            break;
        }
        // A character that code page 437 lacks is skipped and the rest still goes through.
        if (const auto code = unicode_to_cp437(decoded->value)) {
            codes.push_back(*code);
        }
        utf8.remove_prefix(decoded->length);
    }
    return codes;
}

}  // namespace laama
