// SDL keyboard events to the DOS key codes of the key table.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace laama {

struct KeyAction {
    std::vector<std::uint8_t> codes;  // for the key queue, in order
    bool interrupt = false;           // Ctrl-C
    bool toggle_fullscreen = false;   // Alt+Enter
};

// Keys that give codes of their own come as key presses; characters come as
// text input. A press that made codes swallows the text input of the same
// press (Alt+A must not also type "a").
class KeyTranslator {
public:
    KeyAction key_down(SDL_Keycode key, std::uint16_t modifiers);
    std::vector<std::uint8_t> text_input(std::string_view utf8);

private:
    bool swallow_text_ = false;
};

}  // namespace laama
