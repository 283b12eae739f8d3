#include "app/app.h"
#include "console/console.h"
#include "console/cp437.h"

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
        if (code == 0) {
            code = static_cast<std::uint8_t>(getch());
        }
        gotoxy(32, marked_row);
        textcolor(15);
        textbackground(0);
        cprintf("___");
        if (code == 56 || code == 72) {
            marked_row -= 3;
        }
        if (code == 50 || code == 80) {
            marked_row += 3;
        }
        if (marked_row == 11) {
            marked_row = 14;
        }
        if (marked_row == 20) {
            marked_row = 17;
        }
        if (code == 27) {
            code = 13;
        }
        if (code == 32 || code == 13) {
            return marked_row == 14 ? 1 : 0;
        }
    }
}

}  // namespace laama
