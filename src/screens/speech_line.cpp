#include "console/console.h"
#include "screens/speech_line.h"

namespace laama {

namespace {

// Row 25 of the display page.
constexpr unsigned bottom_row_segment = 0xB8F0;

unsigned character_offset(unsigned column)
{
    return 2 * (column - 1);
}

}  // namespace

void speech_line(std::uint8_t start_column, const char* text)
{
    // Outside the monitor window this move is ignored, so the monitor's
    // printing carries on where it stopped.
    gotoxy(3, 24);
    for (unsigned column = 1; column <= 79; ++column) {
        pokeb(bottom_row_segment, character_offset(column), 0x20);
    }
    const std::uint8_t base_color = start_column == 0 ? 11 : 10;
    // Characters past column 80 land in the page's unseen bytes.
    for (unsigned i = 0; text[i] != '\0'; ++i) {
        const unsigned offset = 2 * (start_column + i);
        pokeb(bottom_row_segment, offset, static_cast<std::uint8_t>(text[i]));
        pokeb(bottom_row_segment, offset + 1, static_cast<std::uint8_t>(base_color + 4 * (i & 1)));
    }
    getch();
    // Only character bytes move: each letter takes the colour of the cell it crosses.
    for (int step = 0; step < 78; ++step) {
        if (start_column == 0) {
            for (unsigned column = 1; column <= 79; ++column) {
                pokeb(bottom_row_segment, character_offset(column),
                      peekb(bottom_row_segment, character_offset(column + 1)));
            }
        } else {
            for (unsigned column = 80; column >= 4; --column) {
                pokeb(bottom_row_segment, character_offset(column),
                      peekb(bottom_row_segment, character_offset(column - 1)));
            }
        }
        delay(5);
    }
}

}  // namespace laama
