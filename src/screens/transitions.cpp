/*
 * Empties the text screen after an effect, made of inserted blank lines or of randomly blanked
 * cells.
 */
#include "screens/transitions.h"

#include "console/console.h"

namespace laama {

void curtain_wipe()
{
    for (int k = 9; k >= 1; --k) {
        gotoxy(1, 3 * k + 1);
        insline();
        delay(5);
    }
    clrscr();
}

void dissolve()
{
    for (int pass = 0; pass < 200; ++pass) {
        for (int cell = 0; cell < 10; ++cell) {
            const int s = rand() % 250;
            const int j = rand() % 16;
            // One segment step is 16 bytes: s = 10 and j = 3 reach byte 166, row 2, column 4.
            pokeb(0xB800 + s, 2 * j, 0x20);
            pokeb(0xB800 + s, 2 * j + 1, 0x00);
        }
        delay(1);
    }
    textbackground(0);
    clrscr();
}

}  // namespace laama
