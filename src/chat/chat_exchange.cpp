#include "chat/chat_exchange.h"

#include "chat/capture.h"
#include "console/console.h"
#include "console/keys.h"

namespace laama {

std::uint8_t upper_row = 1;
std::uint8_t lower_column = 1;
std::uint8_t lower_row = 1;
std::uint8_t chat_ended = 0;

namespace {

// Lines fill rows 1 to 9 of a pane; after row 9 the pane scrolls by three.
constexpr std::uint8_t pane_full_row = 10;
constexpr std::uint8_t pane_row_after_scroll = 7;
constexpr std::uint8_t lower_line_full_column = 80;

// Moves a pane's cursor to the start of its next line; finishing a line on
// row 9 scrolls the pane by three rows first.
void next_line(std::uint8_t& row)
{
    ++row;
    if (row == pane_full_row) {
        cprintf("\n\n\n\n");
        row = pane_row_after_scroll;
    }
    gotoxy(1, row);
}

// The countdown as `passes` more passes of the loop would leave it, each
// that runs it out drawing the next one.
void count_down(std::uint8_t& countdown, long long passes)
{
    while (passes >= countdown) {
        passes -= countdown;
        countdown = static_cast<std::uint8_t>(rand() % 20 + 8);
    }
    countdown = static_cast<std::uint8_t>(countdown - passes);
}

}  // namespace

void chat_exchange(const char* remark)
{
    unsigned position = 0;
    std::uint8_t countdown = static_cast<std::uint8_t>(rand() % 50 + 10);
    std::uint8_t last_key = 0;
    int typed = 0;

    capture_byte('>');
    capture_byte(' ');
    for (const char* p = remark; *p != '\0'; ++p) {
        capture_byte(*p);
    }
    capture_byte('\n');

    for (;;) {
        delay(10);
        --countdown;
        if (countdown == 0 && remark[position] != '\0') {
            window(1, 3, 80, 12);
            gotoxy(static_cast<int>(position) + 1, upper_row);
            if (remark[position] == '*') {
                cprintf("%c", rand() % 26 + 65);
            } else {
                cprintf("%c", remark[position]);
            }
            ++position;
            if (remark[position] == '\0') {
                typed = 1;
                next_line(upper_row);
            }
        }
        if (countdown == 0) {
            countdown = static_cast<std::uint8_t>(rand() % 20 + 8);
        }

        if (kbhit()) {
            last_key = static_cast<std::uint8_t>(getch());
            window(1, 14, 80, 23);
            gotoxy(lower_column, lower_row);
            cprintf("%c", last_key);
            ++lower_column;
            if (lower_column == lower_line_full_column) {
                // The line is full. A key of its own is kept before the
                // forced line end; Enter, Esc and Backspace only end the line.
                if (last_key != key::enter && last_key != key::escape && last_key != key::backspace) {
                    capture_byte(last_key);
                }
                last_key = key::enter;
            }
            if (last_key == key::backspace && lower_column >= 3) {
                lower_column = static_cast<std::uint8_t>(lower_column - 2);
                last_key = '.';
            }
            if (last_key == key::escape) {
                chat_ended = 1;
                last_key = key::enter;
            }
            capture_byte(last_key == key::enter ? '\n' : last_key);
            if (last_key == key::enter) {
                lower_column = 1;
                next_line(lower_row);
            }
        }

        if (typed == 1 && last_key == key::enter) {
            return;
        }
        if (typed == 1) {
            // Until a key comes the passes only count down: a long wait
            // is stepped over.
            count_down(countdown, wait_out_empty_delay_passes(10));
        }
    }
}

}  // namespace laama
