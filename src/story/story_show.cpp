/*
 * Plays the comic scene by scene in a fixed order, mixing stored pictures, text printed in a
 * window and dialogue on the bottom row that waits for a key after each line. The scenes hand
 * state to one another through the console: the window the installer opens stays in force until
 * hang_up gives back the whole screen, and several scenes print in the colour the one before left
 * set. The menu sets board_choice, from which the naming scene and the typed oneliner take the
 * board's name, so it has to run before them.
 */
#include "console/console.h"
#include "screens/effects.h"
#include "screens/pictures.h"
#include "screens/speech_line.h"
#include "screens/transitions.h"
#include "story/story.h"
#include "text/cp437.h"

namespace laama {

namespace {

// Goes to cprintf as its format, so it may hold no percent sign.
const char* const credit_line = "\n\r  KoDEd BY: zOrGoNoX";

void configure_header()
{
    textcolor(13);
    cprintf("\n\n\r   pCBoaRD fUkki kOnFiGuRe");
    noise_burst(3);
    // 142 is 128 + 14: yellow with the blink bit. It stays set on return, so both callers choose a
    // new colour next.
    textcolor(142);
    cprintf(credit_line);
    noise_burst(10);
}

void opening_scene()
{
    clrscr();
    uncrunch(story_opening_image.bytes, screen_base, story_opening_image.length);
    textcolor(15);
    gotoxy(30, 1);
    cprintf("Tapahtui eräänä koulupäivänä..."_cp);
    getch();
    gotoxy(30, 1);
    cprintf("                                  ");
    gotoxy(1, 1);

    // The first argument is the column before the text: 54 puts these 25 characters in columns 55
    // to 79. Lines starting at 0 get other colours and leave to the left, which tells the two
    // voices apart.
    speech_line(54, "MITÄ SAIT JOULULAHJAKS ??"_cp);
    speech_line(0, "MOODEMI !!");
    speech_line(57, "PERUSTA OMA PUKE !!!!");
    speech_line(0, "MIKÄ ON PUKE ?\?!??"_cp);
    speech_line(40, "SE ON SEMMONEN JOHON VOI SOITTAA !!");
    speech_line(0, "MITEN ???? EIKÖ SE OO HIRRMUSEN VAIKEETA !???"_cp);
    speech_line(27, "EI SE OO VAIKEETA!! SÄ TARTTET VAAN SIIHEN SELLASEN..."_cp);
    speech_line(33, "SELLASEN OHJELMAN.. MIKÄ SE NY OLI BCBOARDS !!!"_cp);
    speech_line(0, "KOPSI SE MULLEKKIIII !!!!!!!");
    speech_line(25, "MÄ TUUN TÄNÄÄN KOULUN JÄLKEEN LAITTAAN SEN SULLE !!!!!!!"_cp);
    speech_line(0, "JOO!!!!!! MUA PUKETTAA TOSI KOVAA !!!!!!!");
    dissolve();
}

void installer()
{
    uncrunch(installer_image.bytes, screen_base, installer_image.length);
    // 48 columns by 11 rows. From here on clrscr and gotoxy work within this window, so gotoxy(20,
    // 8) below lands on screen column 32, row 11.
    window(13, 4, 60, 14);
    textcolor(7);
    textbackground(0);
    clrscr();

    textcolor(12);
    cprintf("\n\n   pCBoaRD fUkki auTO iNSTaLer bAtCH");
    noise_burst(3);
    textcolor(11);
    cprintf(credit_line);
    noise_burst(10);
    textcolor(15);
    cprintf("\n\n\r  pLaSiNG dA pCB PhIleZ iNTo KoReKt PLAzEz");
    textcolor(134);
    cprintf("\n\r   pLZ jUZt WaiT dA 4 a PHuKKi HouR");
    noise_burst(10);

    // "% k" is no conversion: the rest of the format shows as it stands.
    textcolor(14);
    // Each pass writes over the last one; the number never gets shorter, so nothing of the old
    // text sticks out. The last one shown is 99.
    for (int k = 0; k < 100; ++k) {
        gotoxy(20, 8);
        cprintf("%i % kOmPlEaT", k);
        noise_burst(1);
    }
}

void board_name_menu()
{
    clrscr();
    configure_header();
    textcolor(15);
    cprintf("\n\r bY wHch nAmE iZ uR dA BoarD KnOWn 2DaY???");
    textcolor(10);
    cprintf("\n\n\r        1> NEbULaX");
    noise_burst(1);
    textcolor(11);
    cprintf("\n\r        2> ZePHYrON");
    noise_burst(1);
    textcolor(12);
    cprintf("\n\r        3> ObSIDiAN");
    noise_burst(1);
    textcolor(13);
    cprintf("\n\r        4> VOrTEX");
    noise_burst(1);
    textcolor(14);
    cprintf("\n\r        5> KuJA");
    noise_burst(1);

    board_choice = 0;
    // Ends only on a key from 1 to 5, so the later scenes have a name to print.
    while (board_choice == 0) {
        textcolor(15);
        cprintf("\n\n\rENTaR dA TCHOiSE wHCh FiTS uR bRAiNZZ!!! => ");
        // 48 is the code of '0', so '3' gives 3. Keys below '0' wrap round in the byte: Enter, 13,
        // gives 221 and fails the range check.
        board_choice = static_cast<std::uint8_t>(getch() - 48);
        noise_burst(2);
        if (board_choice < 1 || board_choice > 5) {
            board_choice = 0;
            textcolor(12);
            cprintf("\n\riLeGal TcHOiSE TWURP!!! dA RaNgE R dA 1 2 5");
        }
    }
}

void naming()
{
    clrscr();
    configure_header();
    textcolor(15);
    cprintf("\n\n\r iZ THiZ 1 FUk REaLY dA NaME dAt U WaNnAH???");
    gotoxy(18, 8);
    textbackground(1);
    textcolor(15);
    cprintf("               ");
    gotoxy(18, 8);
    print_board_name();
    gotoxy(18, 8);

    speech_line(40, "VITTU TOIHAN ON IHAN LAAAMA NIMI !!!!");
    speech_line(0, "MIKÄS SE SITTEN PITÄS OLLA !?!?!?"_cp);
    speech_line(40, "ANNA VITTU KU VITTU MÄ VITTU NÄYTÄN.."_cp);

    // Each step writes one character more than the last, covering it.
    const char* const prefixes[] = {"D", "DA", "DAR", "DARK", "DARK "};
    // With choice 5 the field goes from KUJA through DKUJA, DAKUJA, DARKUJA and DARKKUJA to DARK
    // KUJA.
    for (const char* prefix : prefixes) {
        gotoxy(18, 8);
        cprintf(prefix);
        print_board_name();
        noise_burst(1);
        delay(250);
    }

    speech_line(0, "NYT ON PAREMPI !!!!!!");
    // The blue background still holds: the window flashes blue first.
    clrscr();
    // This colour outlives the scene: board_ready prints its first line in it.
    textcolor(13);
    noise_burst(20);
    textbackground(0);
    clrscr();
}

void board_ready()
{
    cprintf("\n\n\r uR BoaRD iZ nOW KoNfGuR'D ■ wElKUm 2 dA sCeNe"_cp);
    textcolor(14);
    noise_burst(4);
    cprintf("\n\n\n\r nOw wRiTe dA: BOaRD [ENTaR] 2 gEt dA LiFE !!!");
    textcolor(7);
    noise_burst(3);
    cprintf("\n\n\n\rC:\\PCB>");

    speech_line(0, "NYTKÖ MINULLA ON PUKE ???"_cp);
    speech_line(50, "SUN PITÄÄ MAINOSTAA SITÄ !!!"_cp);
    speech_line(0, "EIKÖ SE OO HIRMUSEN VAIKEETA ???"_cp);
    speech_line(35, "EI OLLESKAA!!! SOITAT VAAN JOHONKI PUKEEN !!!");
    speech_line(0, "SOITETAAN HETI JOHONKI PUKEEN !!!");
}

void dial()
{
    clrscr();
    noise_burst(40);
    cprintf("\n\n\rATDT9311524330");
    delay(400);
    clrscr();
    // 1000 characters overfill the window's 528 cells, so it scrolls while the noise runs. The
    // background has only 8 colours, as the attribute's top bit means blinking.
    for (int i = 0; i < 1000; ++i) {
        textcolor(rand() % 16);
        textbackground(rand() % 8);
        cprintf("▒"_cp);
    }
    textcolor(10);
    // Black has to be back before the clrscr below, which would otherwise fill the window with the
    // last random background.
    textbackground(0);
    cprintf(" \n\rEnter your FIRST name:");
    delay(400);
    clrscr();
}

// The heading, nine lines and the question take up the window's 11 rows exactly. The heading shows
// in the green that dial left set.
void oneliner_wall()
{
    cprintf("      · ■ ONELiNERS ■ ·"_cp);
    textcolor(15);
    for (int line = 0; line < 9; ++line) {
        // Drawn from all 21 slots, then in one case of three replaced by one of 15 to 19, so the
        // advertisements make up 11 lines in 21 on average. The same slot can come up twice on one
        // wall.
        int slot = rand() % 21;
        cprintf("\n\r");
        textcolor(rand() % 5 + 10);
        if (rand() % 3 == 0) {
            slot = rand() % 5 + 15;
        }
        print_oneliner(slot);
    }
    textcolor(15);
    cprintf("\n\rDo you wana add a onliner?");
    getch();
    clrscr();
}

void oneliner_entry()
{
    cprintf("\n\n\n\rYou must use all the following @X0 codes:");
    cprintf("\n\n\r");
    for (int i = 0; i < 30; ++i) {
        textcolor(rand() % 16);
        cprintf("@X0%c  ", '0' + rand() % 10);
    }
    textcolor(14);
    cprintf("\n\n\rEnter your oneliner:\n\r");
    textcolor(15);
    cprintf("=> ");

    speech_line(35, "TUOHON KOHTI SINUN TÄYTYY KIRJOTTAA GALL!!!"_cp);
    // Typing picks up where the prompt ended: speech_line writes only to the bottom row, and its
    // cursor move falls outside the window. Each count includes the leading space and must cover
    // the whole text, as a smaller one cuts it short.
    type_slowly(4, "GALL");
    speech_line(35, "JA SITTEN SEN PUKEN NIMI JA NUMBAAAHHHHH!!!");
    type_slowly(5, " DARK");
    speech_line(0, "MITEN SE KIRJOTETTAAN???");
    // Same numbering as the menu. With the longest name and 7 digits the finished line has 45
    // characters, which fits one row.
    if (board_choice == 1) {
        type_slowly(8, " NEBULAX");
    }
    if (board_choice == 2) {
        type_slowly(9, " ZEPHYRON");
    }
    if (board_choice == 3) {
        type_slowly(9, " OBSIDIAN");
    }
    if (board_choice == 4) {
        type_slowly(7, " VORTEX");
    }
    if (board_choice == 5) {
        type_slowly(5, " KUJA");
    }
    type_slowly(6, " PUH: ");

    // Typed like random_phone_number, with the typing pace.
    cprintf("%c", '2' + rand() % 8);
    noise_burst(1);
    delay(250);
    const int more_digits = rand() % 2 + 5;
    for (int i = 0; i < more_digits; ++i) {
        cprintf("%c", '0' + rand() % 10);
        noise_burst(1);
        delay(250);
    }

    speech_line(50, "SITTEN HUUTOMERKKEJÄ !!!!!"_cp);
    type_slowly(11, " !!!!!!!!!!");
    speech_line(50, "NYT PAINAT ENTTERIÄ !!"_cp);
}

void hang_up()
{
    textcolor(12);
    cprintf("\n\n\n\rPlease wait... adding oneliner...");
    speech_line(40, "NYT SE LAITTAA SEN MUISTIIIINNNNN !!!");
    cprintf("\n\n\rPress ENTER to continue");
    speech_line(50, "NYT PAINAT ALT-H:TA !!!!!!");
    textcolor(7);
    cprintf("\n\n\n\rNO CARRIER\n\r");
    speech_line(0, "SE ON HELPPOOOO !!!!!");
    speech_line(0, "HEI MÄ TEEN JOKA PUKESSA TÄLLLEEEEENNNNN!!!!"_cp);
    speech_line(25, "NO MÄ LÄHEN SIKS AIKAA KOTIIN PELAAN TAPPELU PELIÄ!!!"_cp);
    speech_line(65, "MOIKKA !!!!!");
    // Undoes the installer's window, in force since the second scene.
    window(1, 1, 80, 25);
    dissolve();
}

}  // namespace

// The other callers' chatter on the called board, and its advertisements.
// The user codes of slots 5, 6, 9 and 12 and the colour code of slot 13
// were left unexpanded by that board.
void print_oneliner(int slot)
{
    // A slot outside 0 to 20 prints nothing. The longest line, slot 18 with a 13-character name
    // and 7 digits, takes 47 characters and so stays on one row of the window.
    switch (slot) {
    case 0: cprintf("LAHNA on niin lameri ettei osaa ees imuroida!!"); break;
    case 1: cprintf("hAhAA LaHnA sAi TaAs KeNkÄä RaTiOsTa!!!"_cp); break;
    case 2: cprintf("LAHNAN pukessa on 3 fileä ja nekin rikki!!"_cp); break;
    case 3: cprintf("onko kellää myydä halpaa 14400 moodemia???"_cp); break;
    case 4: cprintf("ToSi HyVä PuKe, SyS0b On KuNkKu!!!"_cp); break;
    case 5: cprintf("@ USER @ on maailman suurin lameri !!!"); break;
    case 6: cprintf("kukaan ei oo yhtä LAMERI ku @ USER @"_cp); break;
    case 7: cprintf("MIKS MUN NIMI ON TÄÄLLÄ SEINÄLLÄ??? -LAHNA"_cp); break;
    case 8: cprintf("yöllä on halvempaa soittaa, faija sano niin!!"_cp); break;
    // The texts are formats, so a percent sign is doubled: this one shows %user%.
    case 9: cprintf("%%user%% haisee ja sen moodemi on 300 baudia!!"); break;
    case 10: cprintf("LAHNA soitti pukeen ja huusi luuriin HALOO!!!"); break;
    case 11: cprintf("pois mun nimi täältä tai mä suutun!!! -LAHNA"_cp); break;
    case 12: cprintf("@user@ imuroi kaikki filet eikä uppaa mitää!!"_cp); break;
    case 13: cprintf("|0DtErKkUjA kOkO sKeNeLlE jA sYs0b:LLe !!!"); break;
    case 14: cprintf("LAHNA luulee et baudi on joku juusto hehe"); break;
    // From here to slot 20 the number, and in all but slot 19 the name, is drawn anew at each
    // call.
    case 15:
        random_board_name();
        cprintf(" /");
        random_phone_number();
        cprintf(" /21.oo-o7.oo /lotsa ppes");
        break;
    case 16:
        cprintf("CALL ");
        random_board_name();
        cprintf(" - ");
        random_phone_number();
        cprintf(" - 22.00 - 07.00");
        break;
    case 17:
        random_board_name();
        cprintf(" BBS *");
        random_phone_number();
        cprintf(" *21-06 *CALL!!");
        break;
    case 18:
        cprintf("CALL ");
        random_board_name();
        cprintf(" BBS NOW Veke! :");
        random_phone_number();
        cprintf(" /ETC!");
        break;
    case 19:
        cprintf("Mun poksin numero on ");
        random_phone_number();
        cprintf(" ja auki 22-o7..");
        break;
    case 20:
        cprintf("■ "_cp);
        random_board_name();
        cprintf(" PCB ■ "_cp);
        random_phone_number();
        cprintf(" ■ 22-o7 ■ V.32bis"_cp);
        break;
    }
}

void story_show()
{
    opening_scene();
    installer();
    board_name_menu();
    naming();
    board_ready();
    dial();
    oneliner_wall();
    oneliner_entry();
    hang_up();
}

}  // namespace laama
