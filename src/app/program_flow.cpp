/*
 * Runs the show from start to finish: two titles held until a key comes, two yes/no questions that
 * may lead to the story and the chat, then the closing text. While a title is held, the random
 * generator is reseeded from its own output again and again, so the length of the hold shapes what
 * rand() yields afterwards.
 */
#include <vector>

#include "app/app.h"
#include "chat/capture.h"
#include "chat/chat.h"
#include "console/console.h"
#include "console/dos_stdio.h"
#include "screens/pictures.h"
#include "screens/transitions.h"
#include "story/story.h"
#include "text/cp437.h"

namespace laama {

namespace {

// One stirring pass; returns the new seed.
unsigned stir(unsigned divisor_base, unsigned divisor_range)
{
    // The first draw is the dividend and the second picks the divisor, so the draws must stay in
    // this order. With 30000 and 600 the divisor lies between 30000 and 30599, which keeps the
    // seed below 30599.
    const unsigned a = static_cast<unsigned>(rand());
    const unsigned b = static_cast<unsigned>(rand());
    const unsigned seed = a % (b % divisor_range + divisor_base);
    srand(seed);
    return seed;
}

// `passes` more stirring passes from `seed`, as many as the polls a long
// hold waited out. Each pass depends only on the seed before it, so the
// passes run into a cycle among the 65536 seeds: found once, stepped over.
void stir_many(unsigned seed, long long passes, unsigned divisor_base, unsigned divisor_range)
{
    constexpr long long seeds = 0x10000;
    if (passes <= seeds) {  // fewer than the table of seeds would cost
        for (long long pass = 0; pass < passes; ++pass) {
            srand(seed);
            seed = stir(divisor_base, divisor_range);
        }
        srand(seed);
        return;
    }
    // Holds the pass at which each seed first came up, -1 for not yet. More passes than seeds
    // guarantee a repeat before the loop runs out.
    std::vector<long long> pass_of_seed(seeds, -1);
    for (long long pass = 0; pass < passes; ++pass) {
        if (pass_of_seed[seed] >= 0) {
            const long long cycle = pass - pass_of_seed[seed];
            // If a seed seen at pass 40 returns at pass 100, the cycle is 60 long; of 70010 passes
            // 69910 are left, and only 69910 % 60 = 10 need running.
            for (long long left = (passes - pass) % cycle; left > 0; --left) {
                srand(seed);
                seed = stir(divisor_base, divisor_range);
            }
            break;
        }
        pass_of_seed[seed] = pass;
        srand(seed);
        seed = stir(divisor_base, divisor_range);
    }
    srand(seed);
}

}  // namespace

void hold_title(unsigned divisor_base, unsigned divisor_range)
{
    while (!kbhit()) {
        const unsigned seed = stir(divisor_base, divisor_range);
        if (const long long waited_out = wait_out_empty_kbhits(); waited_out > 0) {
            stir_many(seed, waited_out, divisor_base, divisor_range);
        }
    }
    // Takes the waiting key off the queue, so that it cannot end the next hold as well.
    getch();
}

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
    // Without a chat there is no capture to report on, so the screen stays empty.
    if (chat_played == 1) {
        if (const char* failure = capture_failure_message()) {
            // The message goes in as an argument, not as the format, because the system's wording
            // could hold a percent sign.
            cprintf("\n\n\r%s\n\n\r", failure);
        } else {
            cprintf("\n\n\rLue vittu tiedosto saatana %s ja kuole nauruun!!!\n\n\r", host_file_name(capture_file_name));
        }
    }
}

}  // namespace laama
