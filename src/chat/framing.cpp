/*
 * Wraps the conversation: chat_opening opens the capture, writes its randomly chosen opening and
 * draws the chat frame, and chat_closing plays a modem hang-up on the screen, writes the footer
 * and closes the capture.
 */
#include "chat/framing.h"

#include "chat/capture.h"
#include "chat/chat_script.h"
#include "console/console.h"
#include "screens/pictures.h"
#include "screens/transitions.h"

namespace laama {

void chat_opening()
{
    capture_open();
    capture_block(header_variants[rand() % 3]);
    capture_line("");
    capture_block(second_blocks[rand() % 4]);
    capture_line("");
    if (rand() % 2 != 0) {
        capture_block(legend);
        capture_line("");
    }
    clrscr();
    if (rand() % 2 != 0) {
        capture_block(opening_boast);
    }
    if (rand() % 2 != 0) {
        capture_line(split_screen_aside);
    }
    if (rand() % 2 != 0) {
        capture_line("");
        capture_block(mock_disclaimer);
    }
    // Has to follow clrscr, which would wipe the frame.
    uncrunch(chat_frame_image.bytes, screen_base, chat_frame_image.length);
}

void chat_closing()
{
    cprintf(disconnect_text);
    delay(1000);
    cprintf("+++");
    delay(1000);
    cprintf("ATZ");
    delay(400);
    // chat_exchange leaves the window on one pane, and clrscr clears only the current window, so
    // the full screen is restored first.
    window(1, 1, 80, 25);
    dissolve();
    clrscr();

    capture_line("");
    // The footer's line is the screen's text without its leading dots.
    capture_line(disconnect_text + 3);
    capture_line("");
    if (rand() % 2 != 0) {
        capture_line(footer_gloat);
    }
    capture_block(footer_variants[rand() % 6]);
    capture_close();
}

}  // namespace laama
