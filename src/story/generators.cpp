/*
 * Prints the story's variable texts straight at the cursor: the chosen board name, random names
 * and phone numbers, and text typed at a slow pace. The name printers share board_choice.
 */
#include "console/console.h"
#include "screens/effects.h"
#include "story/story.h"

namespace laama {

std::uint8_t board_choice = 0;

void print_board_name()
{
    if (board_choice == 1) {
        cprintf("NEBULAX");
    }
    if (board_choice == 2) {
        cprintf("ZEPHYRON");
    }
    if (board_choice == 3) {
        cprintf("OBSIDIAN");
    }
    if (board_choice == 4) {
        cprintf("VORTEX");
    }
    if (board_choice == 5) {
        cprintf("KUJA");
    }
}

void random_board_name()
{
    const std::uint8_t saved_choice = board_choice;
    // Draws 1 to 7: 1 to 5 pick a name, 6 and 7 the other text. print_board_name reads only the
    // global, so the menu's choice is replaced for the call and put back below.
    board_choice = static_cast<std::uint8_t>(rand() % 7 + 1);
    if (board_choice <= 5) {
        cprintf("DARK ");
        print_board_name();
    } else {
        cprintf("HEVOSEN PASKA");
    }
    board_choice = saved_choice;
}

void random_phone_number()
{
    cprintf("%c", '2' + rand() % 8);
    const int more_digits = rand() % 2 + 5;
    for (int i = 0; i < more_digits; ++i) {
        cprintf("%c", '0' + rand() % 10);
    }
}

void type_slowly(std::uint8_t n, const char* text)
{
    for (unsigned i = 0; i < n && text[i] != '\0'; ++i) {
        delay(250);
        noise_burst(1);
        cprintf("%c", static_cast<unsigned char>(text[i]));
    }
}

}  // namespace laama
