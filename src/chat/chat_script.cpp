#include "chat/chat_script.h"

#include "chat/capture.h"
#include "console/cp437.h"

namespace laama {

const char* const small_talk_remarks[38] = {
    "JeeZ..."_cp,
    "ok....."_cp,
    "jaaha"_cp,
    "Niin?"_cp,
    "hyvä..."_cp,
    "Ahaa.. No siinä tapauksessa..."_cp,
    "kai mä voin luottaa sun sanaan..."_cp,
    "Nojoo... miten on?"_cp,
    "No mitäs luulet?"_cp,
    "enempää en voi kertoa..."_cp,
    "ethän kerro kellekään tästä ?"_cp,
    "kyllä se toimii, mullakin on tolleen..."_cp,
    "sellasta se iso bisnes on ..."_cp,
    "ai joo..."_cp,
    "joo..."_cp,
    "moih"_cp,
    "heh... mä kans hetki sitte joo..."_cp,
    "hee ... vainiin"_cp,
    "oota vähän, käyn röökillä..."_cp,
    "en tiiä"_cp,
    "totta..."_cp,
    "esim?"_cp,
    "okei..."_cp,
    "jop"_cp,
    "hee"_cp,
    "kuin ni"_cp,
    "ok pitää jutella"_cp,
    "jep mutta en mä treidaa silleen"_cp,
    "vittu saatana perkele helvetti!!! asdfjklöäasdöflkjasdf"_cp,
    "oujes... tuota..."_cp,
    "hmm.. perkele.."_cp,
    "kuinka kauan?"_cp,
    "kusetin sinua."_cp,
    "kerro."_cp,
    "noniin.. mutta anyway pitää mennä..."_cp,
    "jep en mä tarkottanukkaan sitä moitteeksi.."_cp,
    "joo.. vittu kun en muista kuin vanha olen.."_cp,
    "HaHHa.. ootas.. pääästätkö pois.. sa..."_cp,
};

namespace {

const char* const group_0[] = {"# Boksisoftista se tietää about yhtä paljon ku mun mummo."_cp, nullptr};
const char* const group_1[] = {
    "# Tässä kohtaa mä vaihdoin hitaasta kirjottelusta normaaliin vauhtiin..."_cp,
    "# ...eikä se huomannu yhtään mitään!"_cp,
    nullptr,
};
const char* const group_2[] = {"# (naurua pidätellen) seuraavaks mä kirjotin tän:"_cp, nullptr};
const char* const group_3[] = {"# BUHAHAHHAHAHAHH........Niin varmaan sanon joo...;)"_cp, nullptr};
const char* const group_4[] = {
    "# Hahhahhaa, se nielee ihan kaiken mitä sille syöttää!"_cp,
    "# Mikä LAAMA!!!"_cp,
    nullptr,
};
const char* const group_5[] = {"# Voi pikku raukkaa..."_cp, nullptr};
const char* const group_6[] = {
    "# Musta alkaa tuntua siltä..."_cp,
    "# ...että se yrittää nyt vetää meitä höplästä."_cp,
    "# Ei onnistu, lameri!"_cp,
    nullptr,
};
const char* const group_7[] = {"# Tästä se varsinainen kusetus sitten alko."_cp, nullptr};
const char* const group_8[] = {"# Miten joku voi olla noin herkkäuskonen?"_cp, nullptr};
const char* const group_9[] = {
    "# Tähän asti oli vasta lämmittelyä..."_cp,
    "# ...nyt alkaa se oikee juttu."_cp,
    nullptr,
};
const char* const group_10[] = {"# ainiin buabua!"_cp, nullptr};
const char* const group_11[] = {"# Se kirjottaa varmaan yhellä sormella."_cp, nullptr};
const char* const group_12[] = {"# Mikä pelle!!!"_cp, nullptr};
const char* const group_13[] = {"# Nyt se kusetus alkaa tosissaan."_cp, nullptr};
const char* const group_14[] = {
    "# Sen puhelinlasku on kuun lopussa aika kiva..."_cp,
    "# ...ja sen faija on sit tosi iloinen."_cp,
    "# Järkeä siltä ei kyllä löydy, vaikka hakis taskulampun kanssa."_cp,
    nullptr,
};
const char* const group_15[] = {"# Voi jeesus sentään!"_cp, nullptr};
const char* const group_16[] = {
    "# Se uskoo tosissaan kaiken..."_cp,
    "# ...vaikka sille sanois että joulupukki on oikeesti olemassa."_cp,
    nullptr,
};
const char* const group_17[] = {
    "# Tällasta lameria ei oo nähty vähään aikaan."_cp,
    "# Perkele."_cp,
    nullptr,
};
const char* const group_18[] = {
    "# Sysoppina se on ihan toivoton tapaus."_cp,
    "# Ja ne lehtien jutut siitä miten perustetaan oma boksi..."_cp,
    "# ...on ihan paskaa, jokainen idiootti luulee niiden jälkeen..."_cp,
    "# ...että se osaa pyörittää boksia!!!"_cp,
    nullptr,
};

const char* const header_0[] = {
    "Noniin, tässä teille capture chatista Kuolleen Laaman Luolan sysopin kaa!!!"_cp,
    "Varatkaa nenäliinoja, tää sysoppi on niin LAAMA ettei mitään rajaa."_cp,
    nullptr,
};
const char* const header_1[] = {
    "Tervetuloa lukeen capturea, joka nauhotettiin yks ilta modeemin ääressä."_cp,
    "Toisessa päässä on joku sysoppi, joka luulee olevansa ihan vitun ELiTE."_cp,
    "Sen boksissa on yks node, kaks juuseria ja pari vuotta vanhoja filuja."_cp,
    "Ja silti se on ylpee ihan jokaisesta niistä, hehe."_cp,
    "Kattokaa ite miten hienosti se pärjää!!!"_cp,
    nullptr,
};
const char* const header_2[] = {
    "Tässä ois capture chatista Kuolleen Laaman Luolan sysopin kaa."_cp,
    "Sysoppi on niin lameri, ettei sitä uskois todeks ennenku ite näkee."_cp,
    "Lukekaa ja kuolkaa nauruun!!!"_cp,
    nullptr,
};

const char* const second_0[] = {"Capturen nauhotti Mustikkamies & Pikku-Pingviini. Kiitti vaan, sysoppi!"_cp, nullptr};
const char* const second_1[] = {
    "Linjan tässä päässä istu Mustikkamies ja Pikku-Pingviini."_cp,
    "Kumpikaan ei pystyny olemaan nauramatta, eikä kyllä ees yrittäny."_cp,
    nullptr,
};
const char* const second_2[] = {
    "Tää capture on ihan aito, mitään ei oo muuteltu jälkeenpäin, ihan tosi."_cp,
    "Sysoppi kirjotti ihan ite kaikki tyhmyytensä, me ei autettu yhtään."_cp,
    "Ja sit ite chattiin:"_cp,
    nullptr,
};
const char* const second_3[] = {
    "Boksin numero on 1337666, auki joka yö klo 22-07 (jos sysoppi muistaa)."_cp,
    "Soittakaa sinne ja sanokaa sysopille terveisiä!"_cp,
    "Mut älkää kertoko et luitte tän täältä."_cp,
    "Muuten se rupee itkeen ja sulkee boksinsa, hehe."_cp,
    nullptr,
};

const char* const footer_0[] = {
    "Tää capture meni suoraan levylle kesken chatin, sysoppi ei tajunnu mitään."_cp,
    "Mitään ei oo jälkeenpäin muokattu, paitsi pari kirjotusvirhettä."_cp,
    "Meillä oli ihan vitun hauskaa tätä tehdessä."_cp,
    "Toivottavasti teilläkin oli hauskaa lukiessa."_cp,
    "Kiitti ja moro!"_cp,
    nullptr,
};
const char* const footer_1[] = {
    "Sysoppi ei varmaan vieläkään tajua mitä sille tapahtu."_cp,
    "Jos haluutte kertoo sille, niin soittakaa."_cp,
    "Sen kotinumero on 90148213, soittakaa vaikka keskellä yötä."_cp,
    "Se ilahtuu varmasti ihan vitusti."_cp,
    "Tai sit ei, hehe."_cp,
    nullptr,
};
const char* const footer_2[] = {
    "Tää oli taas yks niistä lamereista, joita riittää."_cp,
    "Jos haluutte ite kokeilla, niin boksi oottaa."_cp,
    "Kuolleen Laaman Luola: 1337666, soittakaa ja sanokaa sysopille terveisiä!"_cp,
    nullptr,
};
const char* const footer_3[] = {
    "Jos joku haluu ostaa tän sysopin halvalla, niin tarjoukset..."_cp,
    "...numeroon 990442079460013, vastataan sit ku huvittaa."_cp,
    "LAAMAAAAAAAAAAAA!!!!!!!!!!!! BUAHAHAHAHAHAHAHAHAHAHAHAHAHAHAHAHAHAHA!!!!!!!"_cp,
    nullptr,
};
const char* const footer_4[] = {
    "Sysoppi oottaa teidän soittoja ihan kuumeisesti."_cp,
    "Sen mutsin numero on 90148213..."_cp,
    "...ja sinne kannattaa soittaa klo 23-06, sillon sysoppi vastaa ite."_cp,
    "Kysykää siltä mitä se tietää skenestä."_cp,
    "Se kertoo ihan mielellään, kunhan mutsi ei herää."_cp,
    nullptr,
};
const char* const footer_5[] = {
    "Sen boksin ilmaislinja 98001337666 on auki klo 21-08, soittakaa ilmaseks!"_cp,
    "Siellä sysoppi kertoo lisää siitä uudesta maidosta."_cp,
    "Ja kaikesta muusta, mistä se ei tiedä yhtään mitään."_cp,
    "Moikka, lamerit!!!"_cp,
    nullptr,
};

}  // namespace

const char* const* const commentary_groups[19] = {
    group_0,  group_1,  group_2,  group_3,  group_4,  group_5,  group_6,  group_7,  group_8,  group_9,
    group_10, group_11, group_12, group_13, group_14, group_15, group_16, group_17, group_18,
};

const char* const* const header_variants[3] = {header_0, header_1, header_2};
const char* const* const second_blocks[4] = {second_0, second_1, second_2, second_3};

const char* const legend[] = {
    "#    >  = me (ELiTE:t)"_cp,
    "# tyhjä = se (LAAMA!!!)"_cp,
    nullptr,
};
const char* const opening_boast[] = {
    "Sysoppi tuli ihan ite chattiin, ei tarvinnu ees pyytää, hehe."_cp,
    "Kattokaa ny miten sitä vedetään nenästä:"_cp,
    nullptr,
};
const char* const split_screen_aside = "# Nyt se laitto split-screenin päälle, vau mikä hakkeri."_cp;
const char* const mock_disclaimer[] = {
    "(Huom! Mä esitin koko ajan tyhmää, en mä oikeesti oo noin tyhmä,"_cp,
    "vaikka siltä vähän näyttää. Sysoppi vaan ei tajunnu sitä"_cp,
    "ollenkaan, niin vitun ELiTE se on.)"_cp,
    nullptr,
};
const char* const disconnect_text = "...Automatic Disconnect Completed!"_cp;
const char* const footer_gloat = "Ja siihen se loppu, sysoppi jäi ruudun eteen ihmetteleen suu auki."_cp;

const char* const* const footer_variants[6] = {footer_0, footer_1, footer_2, footer_3, footer_4, footer_5};

void capture_block(const char* const* lines)
{
    for (; *lines != nullptr; ++lines) {
        capture_line(*lines);
    }
}

}  // namespace laama
