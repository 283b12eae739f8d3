/*
 * Plays the conversation as a walk through numbered nodes, with the current one kept in a single
 * topic variable. A node hands its remark to chat_exchange, may add a mocking line to the capture
 * and yields its successor, where 0 asks for a fresh pick. Small talk is over after one remark,
 * while a subject is a chain of nodes that can span several passes. chat_exchange does the typing,
 * the key reading and the transcript, and it also sets chat_ended, the only thing that stops the
 * loop. Opening and closing frame the whole.
 */
#include "chat/capture.h"
#include "chat/chat.h"
#include "chat/chat_exchange.h"
#include "chat/chat_script.h"
#include "chat/framing.h"
#include "console/console.h"
#include "text/cp437.h"

namespace laama {

std::uint8_t topic_used[20] = {};

namespace {

// The start node of each subject, by the idle pick's number - 150.
constexpr std::uint8_t subject_starts[12] = {1, 6, 9, 11, 14, 18, 21, 30, 34, 37, 45, 47};

void comment_one_in_two(const char* line)
{
    if (rand() % 2 != 0) {
        capture_line(line);
    }
}

// Marks a once-only flag used; true when it was still free.
bool claim(int flag)
{
    // Testing and marking happen in one call, so a caller that gets true must go on to use the
    // topic. The subjects hold flags 0 to 10 and small talk 11 to 13.
    if (topic_used[flag] == 1) {
        return false;
    }
    topic_used[flag] = 1;
    return true;
}

// Nodes 200 to 237, run by the idle pick.
void small_talk(std::uint8_t topic)
{
    // Three of the remarks are kept from repeating: 216 uses flag 11, 227 flag 12 and 237 flag 13.
    // When the flag is taken nothing is typed, and the main loop draws again on its next pass.
    if (topic == 216 || topic == 227 || topic == 237) {
        if (!claim(topic == 216 ? 11 : topic == 227 ? 12 : 13)) {
            return;
        }
    }
    chat_exchange(small_talk_remarks[topic - 200]);
    if (topic == 206) {
        comment_one_in_two("# JOO... BUAHAHAHAH!!!"_cp);
    }
    if (topic == 228) {
        comment_one_in_two("# noi kirosanat oli muuten sille, ei se vaan tajunnu hehe"_cp);
    }
    if (topic == 232) {
        comment_one_in_two("# ja se ei usko ees tota... hehe"_cp);
    }
}

// The nodes of a shape of their own; each returns its successor.

std::uint8_t node_105()
{
    // The lead-in is typed about half the time, but the successor is drawn either way. Nodes 160
    // to 165 stand further down the table, so the explanation follows in the same pass.
    if (rand() % 2 != 0) {
        chat_exchange("kuuntele ny tarkkaa, tyhmempiki tajuu tän:"_cp);
    }
    return static_cast<std::uint8_t>(160 + rand() % 6);
}

std::uint8_t node_103()
{
    chat_exchange("no ei ihme ettet tiiä mitää... lameri"_cp);
    return rand() % 2 != 0 ? 105 : 104;
}

std::uint8_t node_102()
{
    chat_exchange("Juu,, no kai olet lukenut ***:sta?\?!!"_cp);
    return rand() % 2 != 0 ? 104 : 103;
}

std::uint8_t node_101()
{
    if (rand() % 2 != 0) {
        chat_exchange("luetsä koskaan ***-lehteä?"_cp);
    } else {
        chat_exchange("Luetkos koskaan fidon messuja?"_cp);
    }
    return rand() % 2 != 0 ? 103 : 102;
}

std::uint8_t node_100()
{
    chat_exchange("ai etsä muka tiiä mitä se on?\?!?"_cp);
    if (rand() % 2 != 0) {
        capture_line("# ei se tiiä hehheh"_cp);
    } else {
        capture_line("# nyt se esittää et se tietää..."_cp);
    }
    // A successor is drawn first and then, about two times in three, thrown away when the program
    // gives up on the topic. That leaves roughly one chance in six each for 103 and 101.
    std::uint8_t next = rand() % 2 != 0 ? 103 : 101;
    if (rand() % 3 != 0) {
        chat_exchange("no olkoon...fuck"_cp);
        next = 0;
        comment_one_in_two("# no siihen se sit tyssäs... tylsää"_cp);
    }
    return next;
}

std::uint8_t node_150()
{
    // Drawn before the aside makes its own draw; swapping the two would give a different chat from
    // the same seed.
    const auto next = static_cast<std::uint8_t>(151 + rand() % 3);
    comment_one_in_two("# HAHAA toi meni ihan täydestä!!!"_cp);
    return next;
}

std::uint8_t node_120()
{
    if (rand() % 2 != 0) {
        chat_exchange("no jaa... pitää testailla ny ensin localina ennenkun menee hackaa"_cp);
    } else {
        chat_exchange("noita vitun *** ja muita muka npd-mestoja.."_cp);
    }
    // Node 150 stands above this one in the table, so it has to wait for the next pass.
    return 150;
}

// The shared end of many subjects: a laugh in the capture, then back to the idle pick. As the last
// row it can be reached in the same pass from every other row.
std::uint8_t node_250()
{
    capture_line("# BUAHAHAHAH!!!!"_cp);
    return 0;
}

// Negative because 0 is a real flag, the one that node 1 claims.
constexpr std::int8_t none = -1;
enum AsideChance : std::uint8_t { one_in_two, always };

// A node of the common shape: its once-only flag, claimed before the
// exchange (a used one leaves the pass without an exchange), its remark,
// the aside written after it and its successor. A node with code runs that
// instead.
struct ChatNode {
    // Must not be 0, which stands for no topic.
    std::uint8_t node;
    std::int8_t flag = none;
    // Needs at least one character, since chat_exchange returns only after typing the last one. An
    // asterisk appears on screen as a random capital letter but goes into the capture as it is.
    const char* remark = nullptr;
    const char* aside = nullptr;
    // With the default of 0 the subject ends here and the next pass makes a new pick.
    std::uint8_t next = 0;
    AsideChance chance = one_in_two;
    // When set, the function does the node's whole work, and the flag, remark, aside and next
    // fields are not looked at.
    std::uint8_t (*code)() = nullptr;
};

// In the order a pass tests them.
constexpr ChatNode chat_nodes[] = {
    {8, none, "ajattelin että joskus laitan 3 nodella buken pydeen..."_cp,
     "# ei se ees tiiä mikä on buken pydee... eikä kyl mekää"_cp, 250},
    {7, none, "no mulla on 3 konetta, joilla treidaan..."_cp, nullptr, 8},
    {6, none, "joo mulla on kotona 3 omaa nodee.."_cp,
     "# kolme nodee hehe... meillä on yks moodemi ja sekin on lainassa naapurilta"_cp, 7},
    {5, none, "no oletko ite skenellä?"_cp, nullptr, 250},
    {4, none, "tiedät siis mikä skene on?"_cp, "# skene... se luulee varmaa et se on joku bändi hah"_cp, 5},
    {3, none, "paskaa... sensijaan skenellä ikä merkkaa jo jotain..."_cp, nullptr, 4},
    {2, none, "Eihän se ikä näissä purkki-puuhissa haittaa... eihän?"_cp, nullptr, 3},
    {1, 0, "Minkäs ikäinen olitkaan?"_cp, "# BUAHAHAHAA!!!"_cp, 2, always},

    {13, none, "no ei se mitää, kaikki on joskus ollu lamereita..."_cp, nullptr, 250},
    {12, none, "ai... no tiiätsä ees mikä on baudi?"_cp, "# nyt sillä rupes hiki valuu hehheh"_cp, 13},
    {11, 2, "kuule onks sul ees omaa moodemia vai lainaatsä faijan???"_cp, nullptr, 12},
    {10, none, "joo... ootko kokeillu ikinä tätä uutta ***-maitoo??"_cp, nullptr, 100},
    {9, 1, "ootsä ikinä juonu maitoo???"_cp, nullptr, 10},

    {17, none, "...jos nyt ees jaksan elää siihe asti.. elämä on paskaa"_cp, nullptr, 250},
    {16, none, "ens vuonna mä ostan 10 nodee ja teen maailman isoimman boksin!!!"_cp, nullptr, 17},
    {15, none, "mulla vittu oli keskiarvo 5.1 ..."_cp, nullptr, 16},
    {14, 3, "no miten koulu menee..?"_cp, "# koulu hehe... se on varmaa vielä ala-asteella"_cp, 15},

    {20, none, "mä meen ***:llä... maksaa miljoonan mutta on turvallinen"_cp,
     "# *** on muuten meiän lähikioski, älkää kertoko sille"_cp, 100},
    {19, none, "mä kait muutan jenkkeihin..."_cp, nullptr, 20},
    {18, 4, "vittu... huomenna pitää taas muuttaa ku noi kytät on perässä"_cp, nullptr, 19},

    {29, none, "vittu..."_cp, nullptr, 250},
    {28, none, "miks vittu sä ees puhut sen kaa?"_cp, nullptr, 29},
    {27, none, "se jätkä on semmonen kusipää et sen haistaa tänne asti"_cp,
     "# ja se lukee tätä silmät ymmyrkäisinä!!!"_cp, 28},
    {26, none, "ootko jo twitannu sen?"_cp, nullptr, 27},
    {25, none, "vittu.. tiedätkö kuka toi on?"_cp, nullptr, 26},
    {24, none, "mikäs mies se oikein on?"_cp, nullptr, 25},
    {23, none, "hä!? keltä sait numban?"_cp, "# numba oli muuten luettelossa... ei tarvinnu ees hakkeroida"_cp, 24},
    {22, none, "ai ootsä siellä ***:ssä?"_cp, "# se meni ihan hiljaseks..."_cp, 23},
    {21, 5, "missä kannuissa olet?"_cp, nullptr, 22},

    {33, none, "BTW, etkös alux puhunu niinku et ois tienny mitä ***:t on?"_cp, nullptr, 100},
    {32, none, "mun eno on se *** joka keksi koko modeemin, tiesitsä??"_cp,
     "# ja se uskoo senki... voi luoja"_cp, 33},
    {31, none, "mulla on täällä oikee pro-modeemi, ei mitää tommosta romua ku sulla"_cp,
     "# meiän moodemi on oikeesti vanhempi ku me ite hehe"_cp, 32},
    {30, 6, "soitan amerikasta, mutta en enempää sano....."_cp, nullptr, 31},

    {36, none, "et sä kuitenkaa uskalla... ootsä noin pelkuri vai?"_cp, nullptr, 250},
    {35, none, "soita sinne vaikka heti ja sano et ***:n pojat lähetti"_cp,
     "# nyt se soittaa sinne ihan oikeesti BUAHAHA!!!"_cp, 36},
    {34, 7, "ootsä koskaan uskaltanu soittaa *** boxiin?"_cp, nullptr, 35},

    {44, none, "ai... no siitä huolimatta..."_cp, nullptr, 60},
    {43, none, "ai ***:llä?"_cp, nullptr, 44},
    {42, none, "me voitas vaikka ottaa sinut... koodaatsä?"_cp, "# BUAHAHAHAAAAAAA!"_cp, 43},
    {41, none, "pitää ettiä uus... vittusaatanaperkele"_cp, nullptr, 42},
    {40, none, "vittu ku mun gruupin kooderi vietiin siriukseen... fuck"_cp,
     "# siriukseen hahaa... ja se kysy et onks se kaukana"_cp, 41},
    {39, none, "ei niitä varmaan tuon ikäsenä vielä niin paljoo nää.."_cp, nullptr, 40},
    {38, none, "näätsä ees mitää noitten pullonpohjien läpi?"_cp, nullptr, 39},
    {37, 8, "ootkos ikinä nähny ufoa?"_cp, nullptr, 38},

    {46, none, "ai se tais olla joku toinen kaveri..."_cp, nullptr, 250},
    {45, 9, "muistatko muuten kun oltiin kalassa viime viikolla."_cp, nullptr, 46},

    {51, none, "sä pääsisit meiän gruupin ansi-artistiks kato..."_cp, nullptr, 60},
    {50, none, "noi sun piirtämät ansit on kato aika siistejä ..."_cp,
     "# sen ansit on ku kissa ois kävelly näppiksen yli"_cp, 51},
    {49, none, "sitten jos haluut niin voisit liittyy ***:hen"_cp,
     "# ***:hen hahaa... ei sellasta gruuppia ees oo!!!"_cp, 50},
    {48, none, "aijaa... mä voisin uppia sen tänne"_cp,
     "# joo me upataan sille tyhjä zippi ja sanotaan et se on se produ"_cp, 49},
    {47, 10, "oot sä nähny ***:n uutta produa?"_cp, "# ei se ees tiiä mikä on produ"_cp, 48, always},

    {61, none, "esim mä voin hommata sulle sit halvalla ***:tä"_cp,
     "# gruuppietuja hahhah... se innostu ihan oikeesti"_cp, 100},
    {60, none, "no sä voit saada sit meidän gruuppietuja"_cp, nullptr, 61},

    {180, none, "tota... anna piraoikat..."_cp, nullptr, 0},
    {181, none, "mä kuulin yheltä eliteltä että täällois suht uutta waree..."_cp,
     "# uutta warea just joo... täällä on kolme wanhaa demoo ja tetris"_cp, 0},
    {182, none, "moi... oikkia... fuck"_cp, nullptr, 0},

    {.node = 105, .code = node_105},
    {104, none, "tilaa ny vittu se lehti, ni tiiät ees jotain!!!"_cp, nullptr, 105},
    {.node = 103, .code = node_103},
    {.node = 102, .code = node_102},
    {.node = 101, .code = node_101},
    {.node = 100, .code = node_100},
    {.node = 150, .code = node_150},
    {151, none, "mun kaveri kokeili sitä ja sen moodemi rupes soittaa ite japaniin"_cp,
     "# ja se osti tänki!!! ei voi olla totta"_cp, 250},
    {152, none, "öö.. kirjotat AT*** termixessä.."_cp, "# se ei osaa ees ATZ:aa hehe"_cp, 250},
    {153, none, "se niinku kytketään sarjaporttiin se audio-ulostulo tai jotain ..."_cp, nullptr, 250},
    {.node = 120, .code = node_120},
    {160, none, "sillä saa halvemmat ulkomaanpuhelut ja kaikkee kiwaa"_cp, nullptr, 150},
    {161, none, "niillä voi soittaa ilmasex, kun tietää sen numeron..."_cp, nullptr, 150},
    {162, none, "niissä on varmaan joku korkeempi kolesterolipitoisuus tai jotain..."_cp, nullptr, 150},
    {163, none, "sillä saa kaadettua minkä vaan boksin ku soittaa sinne"_cp, nullptr, 120},
    {164, none, "sillä saa kytkettyä motun laskurin pois päältä..."_cp, nullptr, 150},
    {165, none, "joo... sillä voi soittaa ilmaseks, vähän niinkun ***:llä..."_cp, nullptr, 150},
    {.node = 250, .code = node_250},
};

std::uint8_t run_node(const ChatNode& node)
{
    if (node.code != nullptr) {
        return node.code();
    }
    // A subject whose flag is taken is dropped in silence: 0 sends the main loop back to the idle
    // pick.
    if (node.flag != none && !claim(node.flag)) {
        return 0;
    }
    chat_exchange(node.remark);
    if (node.aside != nullptr) {
        // An aside marked always is written without a draw, so changing a row's chance also shifts
        // the random numbers that follow.
        if (node.chance == always) {
            capture_line(node.aside);
        } else {
            comment_one_in_two(node.aside);
        }
    }
    return node.next;
}

}  // namespace

void chat_show()
{
    chat_opening();

    // The panes' positions and the end flag outlive the call, so they are set back to the start
    // here. A chat_ended left at 1 would skip the loop altogether.
    upper_row = 1;
    lower_column = 1;
    lower_row = 1;
    chat_ended = 0;
    for (std::uint8_t& flag : topic_used) {
        flag = 0;
    }
    // Starts on one of the greeting nodes 180 to 182, so the first pass makes no idle pick. All
    // three hand over to 0.
    std::uint8_t topic = static_cast<std::uint8_t>(180 + rand() % 3);

    // One pass walks chat_nodes from top to bottom, so the rows' order is
    // behaviour: a node that hands over to a row further down has that row
    // run in the same pass; one that hands over to a row further up waits
    // for the next pass, with the chance remarks at the end of this one and
    // the start of that one between.
    while (chat_ended == 0) {
        if (topic == 0) {
            // About two picks in three are small talk, from 200 to 237; the rest start one of the
            // twelve subjects.
            if (rand() % 3 != 0) {
                topic = static_cast<std::uint8_t>(200 + rand() % 38);
            } else {
                topic = subject_starts[rand() % 12];
            }
            if (topic >= 200) {
                small_talk(topic);
            }
            if (topic < 100) {
                // Each subject pick releases one random flag, so used topics can come back in a
                // long chat. It may hit the flag of the subject just picked, or one that is
                // already free, which changes nothing.
                topic_used[rand() % 20] = 0;
            }
            // Small talk has had its remark by now. Left in place, the number would match no row
            // and block further picks, and with no exchange running Esc could never be read.
            if (topic > 199) {
                topic = 0;
            }
        }

        // Comes before the nodes, so in about one pass in five this jeer precedes the remark of a
        // running subject, though it follows small talk.
        if (rand() % 5 == 0) {
            if (rand() % 2 != 0) {
                capture_line("# hehheh... se nielee kaiken mitä sille syötetään"_cp);
            } else {
                capture_line("# kattokaa ny mitä se lameri tähän sanoo..."_cp);
            }
        }

        // The walk does not stop at a match. From node 9, the successor 10 stands above and waits
        // a pass; 10 then hands over to 100 further down, which runs at once.
        for (const ChatNode& node : chat_nodes) {
            if (topic == node.node) {
                topic = run_node(node);
            }
        }

        // Drawn on every pass, about one in seven succeeding, even when the pass typed no remark
        // or Esc has just ended the chat. The same group may come up again.
        if (rand() % 7 == 0) {
            capture_block(commentary_groups[rand() % 19]);
        }
    }

    chat_closing();
}

}  // namespace laama
