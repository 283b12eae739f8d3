// Browser keyboard events to the DOS key codes of the key table.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace laama {

struct BrowserModifiers {
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
};

// The codes of a keydown, from KeyboardEvent.key and .code; none when the
// show has no use for the key, so the browser keeps its own meaning for it
// (Ctrl-C among them: closing the tab ends the show). Ctrl with Alt is
// AltGr on some systems and types the character.
std::vector<std::uint8_t> browser_key_codes(std::string_view key, std::string_view code, BrowserModifiers modifiers);

}  // namespace laama
