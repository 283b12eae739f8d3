/*
 * Moves a marker between row 14 (yes) and row 17 (no), redrawing it around each key read, until a
 * key confirms the row.
 */
#include "app/app.h"
#include "console/console.h"
#include "console/keys.h"
#include "text/cp437.h"

namespace laama {

int ask_yes_no()
{
    std::uint8_t marked_row = 14;
    std::uint8_t code = 0;
    for (;;) {
        gotoxy(32, marked_row);
        textcolor(143);
        textbackground(0);
        cprintf("███"_cp);
        code = static_cast<std::uint8_t>(getch());
        // A zero byte announces an extended key, whose scan code is the next byte.
        if (code == 0) {
            code = static_cast<std::uint8_t>(getch());
        }
        gotoxy(32, marked_row);
        textcolor(15);
        textbackground(0);
        cprintf("___");
        if (code == '8' || code == scan::up) {
            marked_row -= 3;
        }
        if (code == '2' || code == scan::down) {
            marked_row += 3;
        }
        // Steps are three rows, so 11 and 20 are the overshoots; undoing them stops the marker at
        // either end.
        if (marked_row == 11) {
            marked_row = 14;
        }
        if (marked_row == 20) {
            marked_row = 17;
        }
        // Esc confirms the marked row; it does not mean no.
        if (code == key::escape) {
            code = key::enter;
        }
        if (code == key::space || code == key::enter) {
            return marked_row == 14 ? 1 : 0;
        }
    }
}

}  // namespace laama
