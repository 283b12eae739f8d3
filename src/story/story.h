// The story show and its small text generators.
#pragma once

#include <cstdint>

namespace laama {

// The comic, from the school-yard caption to the final dissolve.
void story_show();

// The board name picked at the menu, 1 to 5; 0 until then.
extern std::uint8_t board_choice;

// Each prints at the cursor in the current colours.
// The name for board_choice in capitals; nothing for 0 or above 5.
void print_board_name();
// "DARK " and one of the five names, or "HEVOSEN PASKA"; board_choice is kept.
void random_board_name();
// 6 or 7 digits, the first from 2 to 9.
void random_phone_number();
// The first n characters of text (all of it when shorter), each after 250 ms
// and one chirp.
void type_slowly(std::uint8_t n, const char* text);

// One line of the called board's oneliner wall, slot 0 to 20.
void print_oneliner(int slot);

}  // namespace laama
