/*
 * Holds the wording of the chat and its capture as constant tables, plus the one function that
 * writes a block of lines. Blocks are arrays of strings closed by a null, and tables of pointers
 * to blocks let callers pick a variant by index; single lines are plain strings and must not be
 * passed to capture_block. The header's extern declarations have to be seen here, because a const
 * object at namespace scope is otherwise private to its source file.
 */
#include "chat/chat_script.h"

#include "chat/capture.h"
#include "text/cp437.h"

namespace laama {

// The position is the link to the node number: index 6 is node 206 and index 28 is node 228, the
// outburst of swearing that small_talk has an aside for. Inserting or moving a remark would
// therefore shift the asides and once-only flags onto other texts. A list shorter than 38 would
// still compile and leave null pointers at its end.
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
    "oota vähä, käyn röökillä... älä kerro mutsille"_cp,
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

// Commentary lines start with "# ", which sets them apart in the capture from the two speakers'
// lines. Groups are drawn without regard to the topic, so their wording has to suit whatever
// remark came before.
const char* const group_0[] = {"# se luulee et boksisofta asennetaan ruuvimeisselillä hehe"_cp, nullptr};
const char* const group_1[] = {
    "# tähän asti mä näpyttelin ku etana, nyt mä rupesin hakkaa täysillä..."_cp,
    "# ...eikä se huomannu mitää!!! ei yhtää mitää"_cp,
    nullptr,
};
// The closing colon leads on to whatever is written next, which works because a group is drawn at
// the end of a pass.
const char* const group_2[] = {"# ja sit mä kirjotin tän (pfffhhh... ei meinannu pokka pitää):"_cp, nullptr};
const char* const group_3[] = {"# BUHAHAHHAHAHAHH........Niin varmaan sanon joo...;)"_cp, nullptr};
const char* const group_4[] = {
    "# HAHHAHHAA se meni taas lankaan niinku aina"_cp,
    "# mikä LAAMA!!!"_cp,
    nullptr,
};
const char* const group_5[] = {"# voi pikku raukkaa... kohta se huutaa mutsia apuun"_cp, nullptr};
const char* const group_6[] = {
    "# hei nyt se rupes ite kusettaa meitä..."_cp,
    "# ...luuleeks se oikeesti et me niellään sen juttuja???"_cp,
    "# ei onnistu lameri, ei onnistu"_cp,
    nullptr,
};
const char* const group_7[] = {"# tästä se kunnon kusetus sit alko!!!"_cp, nullptr};
const char* const group_8[] = {"# tolle vois myydä vaikka rikkinäsen moodemin ilman piuhoja"_cp, nullptr};
// The two lines are one joke, the adverts before the film and then the film itself, so their order
// matters.
const char* const group_9[] = {
    "# tähän asti oli niinku mainoksia ennen leffaa..."_cp,
    "# ...nyt alkaa se itte leffa!!!"_cp,
    nullptr,
};
const char* const group_10[] = {"# ainiin buabua!"_cp, nullptr};
const char* const group_11[] = {"# se kirjottaa ku mun mummo, yks kirjain minuutissa"_cp, nullptr};
const char* const group_12[] = {"# HAHAA mikä LUUSERI!!!"_cp, nullptr};
const char* const group_13[] = {"# nyt sillä on koukku suussa, sit vaan kelataan sisään..."_cp, nullptr};
const char* const group_14[] = {
    "# sen faijalle tulee kuun lopussa kiva puhelinlasku..."_cp,
    "# ...ku se soittaa kaikkiin niihin numeroihin mitä me sille annetaan"_cp,
    "# ja järkee siltä ei löydy vaikka hakis kissojen ja koirien kaa"_cp,
    nullptr,
};
const char* const group_15[] = {"# voi jeesus mikä tapaus!!!"_cp, nullptr};
const char* const group_16[] = {
    "# sille vois sanoo et joulupukki soittaa sen boksiin..."_cp,
    "# ...ja se jäis oottaa sitä linjalle koko jouluyöks"_cp,
    nullptr,
};
const char* const group_17[] = {
    "# näin kovaa lameria ei oo tullu vastaan ikinä"_cp,
    "# perkele."_cp,
    nullptr,
};
// The last three lines are a single sentence broken at the dots: magazine articles make every
// idiot believe he can run a board.
const char* const group_18[] = {
    "# sysoppina se on ihan toivoton tapaus"_cp,
    "# ja vittu noi lehtien jutut et miten perustetaan oma purkki..."_cp,
    "# ...ne on ihan paskaa, kaikki idiootit luulee niitten jälkee..."_cp,
    "# ...et ne osaa pyörittää boksia!!!"_cp,
    nullptr,
};

// Header lines carry no "# " mark. The variants are 2, 5 and 3 lines long, and only the closing
// null tells capture_block where each one ends.
const char* const header_0[] = {
    "Noniin... tässä teille capture ku me chattailtiin yhen boksin sysopin kaa!!!"_cp,
    "se on niin LAAMA et ei mitää rajaa... älkää kuolko nauruun hehe"_cp,
    nullptr,
};
const char* const header_1[] = {
    "Tervetuloa lukee tätä capturea, se otettiin yks ilta ku oli tylsää"_cp,
    "toisessa päässä on joku sysoppi joka luulee et se on ihan vitun ELiTE"_cp,
    "sen boksissa on yks node, kaks juuseria ja kasa wanhoja filuja"_cp,
    "ja silti se on niinku ylpee jokaisesta niistä hehe"_cp,
    "kattokaa ite miten hienosti se pärjää!!!"_cp,
    nullptr,
};
const char* const header_2[] = {
    "tässä ois capture DARK CASTLE BBS:n sysopin kaa... jos se ny mikää sysoppi on"_cp,
    "se on niin lameri et ette usko ennenku näätte ite"_cp,
    "NAURAKAA ITTENNE HENGILTÄ!!!!"_cp,
    nullptr,
};

// These blocks grow from one line to four. They credit the pranksters, claim that the capture is
// genuine or advertise the victim's board.
const char* const second_0[] = {"capturen teki zOrGoNoX & DoOmLoRd ...kiitti vaan sysoppi, oli hauskaa :)"_cp, nullptr};
const char* const second_1[] = {
    "linjan tässä päässä istu zOrGoNoX ja DoOmLoRd samalla tuolilla"_cp,
    "kumpikaan ei pystyny olee nauramatta,, eikä kyl ees yritetty"_cp,
    nullptr,
};
const char* const second_2[] = {
    "tää capture on IHAN AITO, mitää ei oo muuteltu jälkeenpäin, ihan tosi!!!"_cp,
    "sysoppi kirjotti ihan ite kaikki tyhmyydet, me ei autettu yhtään"_cp,
    "ja sit ite chattiin -->"_cp,
    nullptr,
};
const char* const second_3[] = {
    "sen boksin numba on 1572044, auki joka yö 22-07 (jos sysoppi muistaa)"_cp,
    "soittakaa sinne ja sanokaa sysopille terkkuja!!!"_cp,
    "mut älkää kertoko et luitte tän täältä"_cp,
    "muuten se rupee itkee ja sulkee koko boksin hehe"_cp,
    nullptr,
};

// The footers speak to the reader of the finished capture and look back on the chat, so they make
// sense only after the conversation.
const char* const footer_0[] = {
    "capture meni suoraan levylle kesken chatin eikä sysoppi tajunnu mitää"_cp,
    "mitää ei oo muokattu jälkeenpäin paitsi pari kirjotusvirhettä ;)"_cp,
    "meillä oli ihan vitun hauskaa ku tätä tehtiin"_cp,
    "toivottavasti teilläki oli ku luitte"_cp,
    "kiitti ja moro!!!"_cp,
    nullptr,
};
const char* const footer_1[] = {
    "sysoppi ei varmaan vieläkää tajua mitä sille tapahtu"_cp,
    "jos haluutte kertoo sille ni soittakaa sille kotiin"_cp,
    "sen kotinumero on 90148213, soittakaa vaikka keskellä yötä"_cp,
    "se tykkää varmasti ihan vitusti"_cp,
    "tai sit ei hehe"_cp,
    nullptr,
};
const char* const footer_2[] = {
    "tää oli taas yks niistä lamereista joita riittää"_cp,
    "jos haluutte ite kokeilla ni boksi oottaa..."_cp,
    "DARK CASTLE BBS 1572044, soittakaa ja sanokaa sysopille terkkuja!!!"_cp,
    nullptr,
};
const char* const footer_3[] = {
    "jos joku haluu ostaa tän sysopin halvalla ni tarjouksia..."_cp,
    "...numeroon 990441719460013, vastataan sit ku huvittaa"_cp,
    "LAAMAAAAAAAAAAAA!!!!!!!!!!!! BUAHAHAHAHAHAHAHAHAHAHAHAHAHAHAHAHAHAHA!!!!!!!"_cp,
    nullptr,
};
const char* const footer_4[] = {
    "sysoppi oottaa teiän soittoja ihan täpinöissä"_cp,
    "sen mutsin numero on 90148213..."_cp,
    "...ja sinne kannattaa soittaa 23-06, sillon sysoppi vastaa ite"_cp,
    "kysykää siltä mitä se tietää skenestä"_cp,
    "se kertoo ihan mielellää kunhan mutsi ei herää"_cp,
    nullptr,
};
const char* const footer_5[] = {
    "sen boksin ilmaslinja 98001572044 on auki 22-07, soittakaa ilmaseks!!!"_cp,
    "siellä sysoppi kertoo lisää siitä uudesta maidosta"_cp,
    "ja kaikesta muusta mistä se ei tiiä yhtää mitää"_cp,
    "moikka!!! t. zOrGoNoX & DoOmLoRd"_cp,
    nullptr,
};

}  // namespace

// The index is the group's number. chat_show draws it with rand() % 19, so a new group needs this
// size, the header's declaration and that modulus changed together. A missing entry would become a
// null pointer, which capture_block would read through.
const char* const* const commentary_groups[19] = {
    group_0,  group_1,  group_2,  group_3,  group_4,  group_5,  group_6,  group_7,  group_8,  group_9,
    group_10, group_11, group_12, group_13, group_14, group_15, group_16, group_17, group_18,
};

const char* const* const header_variants[3] = {header_0, header_1, header_2};
const char* const* const second_blocks[4] = {second_0, second_1, second_2, second_3};

// Explains the marks in the transcript: "> " is what chat_exchange puts before the program's
// remarks, and a line without a mark is what the user typed.
const char* const legend[] = {
    "#    >  = me (ELiTE:t)"_cp,
    "# tyhjä = se (LAAMA!!!)"_cp,
    nullptr,
};
// Ends in a colon, so the transcript is meant to follow it.
const char* const opening_boast[] = {
    "sysoppi tuli ihan ite chattiin, ei tarvinnu ees pyytää hehe"_cp,
    "kattokaa ny miten sitä viiään ku pässiä narussa:"_cp,
    nullptr,
};
// A single string with the commentary mark already in it, ready for capture_line.
const char* const split_screen_aside = "# nyt se laitto split-screenin päälle... ooh mikä HAKKERI"_cp;
// One parenthesis spans all three lines, opened in the first and closed in the last, so they must
// stay together and in order.
const char* const mock_disclaimer[] = {
    "(HUOM!!! mä esitin kokoajan tyhmää, en mä oikeesti oo noin tyhmä"_cp,
    "vaikka siltä vähän näyttääki... sysoppi vaan ei tajunnu sitä"_cp,
    "ollenkaa, niin vitun ELiTE se on)"_cp,
    nullptr,
};
const char* const disconnect_text = "...Automatic Disconnect Completed!"_cp;
const char* const footer_gloat = "ja siihen se loppu, sysoppi istuu varmaan vieläki suu auki ruudun eessä"_cp;

// The variants run from 3 to 5 lines, so a reader must go by the null and not by a fixed length.
const char* const* const footer_variants[6] = {footer_0, footer_1, footer_2, footer_3, footer_4, footer_5};

// Walks its own copy of the pointer up to the null entry, leaving the caller's block untouched. A
// block holding just the null writes nothing, but lines itself must not be null. capture_line adds
// the line ends, so the strings must not contain any.
void capture_block(const char* const* lines)
{
    for (; *lines != nullptr; ++lines) {
        capture_line(*lines);
    }
}

}  // namespace laama
