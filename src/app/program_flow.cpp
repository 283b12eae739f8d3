#include "app/app.h"
#include "chat/chat.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/dos_stdio.h"
#include "screens/pictures.h"
#include "screens/transitions.h"
#include "story/story.h"

namespace laama {

namespace {

void hold_title(unsigned divisor_base, unsigned divisor_range)
{
    while (!kbhit()) {
        const unsigned a = static_cast<unsigned>(rand());
        const unsigned b = static_cast<unsigned>(rand());
        srand(a % (b % divisor_range + divisor_base));
    }
    getch();
}

}  // namespace

void main()
{
    textbackground(0);
    clrscr();
    uncrunch(title_face_image.bytes, screen_base, title_face_image.length);
    hold_title(30000, 600);
    curtain_wipe();

    uncrunch(title_lettering_image.bytes, screen_base, title_lettering_image.length);
    hold_title(32000, 500);
    curtain_wipe();

    uncrunch(question_frame_image.bytes, screen_base, question_frame_image.length);
    textcolor(15);
    textbackground(0);
    gotoxy(18, 11);
    cprintf("hAlUaTk0 t1eTäÄ m1tEn kAnNu pErUstEtAaN?"_cp);
    if (ask_yes_no() == 1) {
        story_show();
    }
    dissolve();

    uncrunch(question_frame_image.bytes, screen_base, question_frame_image.length);
    textcolor(15);
    textbackground(0);
    gotoxy(11, 11);
    cprintf("hAlUaTk0 t1eTäÄ m1lTä tUnTuiSi oLlA oMaN kAnNuN sYs0b?"_cp);
    int chat_played = 0;
    if (ask_yes_no() == 1) {
        chat_show();
        chat_played = 1;
    }

    textbackground(0);
    textcolor(7);
    dissolve();
    clrscr();
    if (chat_played == 1) {
        if (const char* failure = capture_failure_message()) {
            cprintf("\n\n\r%s\n\n\r", failure);
        } else {
            cprintf("\n\n\rLue vittu tiedosto saatana %s ja kuole nauruun!!!\n\n\r", host_file_name("laama.cap"));
        }
    }
}

}  // namespace laama
