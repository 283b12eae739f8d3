#include "chat/capture.h"
#include "chat/chat.h"
#include "chat/chat_exchange.h"
#include "chat/chat_script.h"
#include "chat/framing.h"
#include "console/console.h"
#include "console/cp437.h"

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
    if (topic_used[flag] == 1) {
        return false;
    }
    topic_used[flag] = 1;
    return true;
}

// Nodes 200 to 237, run by the idle pick.
void small_talk(std::uint8_t topic)
{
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
        comment_one_in_two("# Toi oli muuten tarkotettu sille, mutta se ei tajunnu."_cp);
    }
    if (topic == 232) {
        comment_one_in_two("# Ja se luulee vieläkin että mä oon tosissani..."_cp);
    }
}

// A subject's first node runs only while its flag is free, and uses it; a
// used one leaves the pass without an exchange.
bool first_time(std::uint8_t& topic, int flag)
{
    if (claim(flag)) {
        return true;
    }
    topic = 0;
    return false;
}

}  // namespace

void chat_show()
{
    chat_opening();

    upper_row = 1;
    lower_column = 1;
    lower_row = 1;
    chat_ended = 0;
    for (std::uint8_t& flag : topic_used) {
        flag = 0;
    }
    std::uint8_t topic = static_cast<std::uint8_t>(180 + rand() % 3);

    // One pass runs the node blocks from top to bottom, so their order is
    // behaviour: a node that hands over to a block further down has that
    // block run in the same pass; one that hands over to a block further up
    // waits for the next pass, with the chance remarks at the end of this
    // one and the start of that one between.
    while (chat_ended == 0) {
        if (topic == 0) {
            if (rand() % 3 != 0) {
                topic = static_cast<std::uint8_t>(200 + rand() % 38);
            } else {
                topic = subject_starts[rand() % 12];
            }
            if (topic >= 200) {
                small_talk(topic);
            }
            if (topic < 100) {
                topic_used[rand() % 20] = 0;
            }
            if (topic > 199) {
                topic = 0;
            }
        }

        if (rand() % 5 == 0) {
            if (rand() % 2 != 0) {
                capture_line("# Hehheh... se uskoo ihan kaiken."_cp);
            } else {
                capture_line("# Katotaan mitä se lameri tähän vastaa..."_cp);
            }
        }

        if (topic == 8) {
            chat_exchange("ajattelin että joskus laitan 3 nodella buken pydeen..."_cp);
            comment_one_in_two("# Buken pydee... se ei ees tiiä mitä se tarkottaa."_cp);
            topic = 250;
        }
        if (topic == 7) {
            chat_exchange("no mulla on 3 konetta, joilla treidaan..."_cp);
            topic = 8;
        }
        if (topic == 6) {
            chat_exchange("joo mulla on kotona 3 omaa nodee.."_cp);
            comment_one_in_two("# Kolme nodee... meillä on yks modeemi ja sekin lainassa!"_cp);
            topic = 7;
        }
        if (topic == 5) {
            chat_exchange("no oletko ite skenellä?"_cp);
            topic = 250;
        }
        if (topic == 4) {
            chat_exchange("tiedät siis mikä skene on?"_cp);
            comment_one_in_two("# Skene... se ei tiiä mikä on skene, hah."_cp);
            topic = 5;
        }
        if (topic == 3) {
            chat_exchange("paskaa... sensijaan skenellä ikä merkkaa jo jotain..."_cp);
            topic = 4;
        }
        if (topic == 2) {
            chat_exchange("Eihän se ikä näissä purkki-puuhissa haittaa... eihän?"_cp);
            topic = 3;
        }
        if (topic == 1 && first_time(topic, 0)) {
            chat_exchange("Minkäs ikäinen olitkaan?"_cp);
            capture_line("# BUAHAHAHAA!!!"_cp);
            topic = 2;
        }

        if (topic == 13) {
            chat_exchange("no ei se mitään, kaikki on joskus ollu lamereita..."_cp);
            topic = 250;
        }
        if (topic == 12) {
            chat_exchange("ai... no kai sä sentään tiedät mikä on baudi?"_cp);
            comment_one_in_two("# Nyt se alkaa hikoilla, hehheh."_cp);
            topic = 13;
        }
        if (topic == 11 && first_time(topic, 2)) {
            chat_exchange("kuule, onks sulla ees omaa modeemia vai lainaatsä faijan?"_cp);
            topic = 12;
        }
        if (topic == 10) {
            chat_exchange("joo... ootko kokeillu ikinä tätä uutta ***-maitoo??"_cp);
            topic = 100;
        }
        if (topic == 9 && first_time(topic, 1)) {
            chat_exchange("ootsä ikinä juonu maitoo???"_cp);
            topic = 10;
        }

        if (topic == 17) {
            chat_exchange("...jos nyt ees jaksan elää siihen asti. elämä on paskaa."_cp);
            topic = 250;
        }
        if (topic == 16) {
            chat_exchange("ens vuonna mä ostan 10 nodee ja perustan maailman isoimman boksin"_cp);
            topic = 17;
        }
        if (topic == 15) {
            chat_exchange("mulla vittu oli keskiarvo 5.1 ..."_cp);
            topic = 16;
        }
        if (topic == 14 && first_time(topic, 3)) {
            chat_exchange("no miten koulu menee..?"_cp);
            comment_one_in_two("# Koulu... se on varmaan vielä ala-asteella."_cp);
            topic = 15;
        }

        if (topic == 20) {
            chat_exchange("mä meen ***:llä... maksaa miljoonan mutta on turvallinen"_cp);
            comment_one_in_two("# *** on muuten meiän lähikioski, mutta älkää kertoko sille."_cp);
            topic = 100;
        }
        if (topic == 19) {
            chat_exchange("mä kait muutan jenkkeihin..."_cp);
            topic = 20;
        }
        if (topic == 18 && first_time(topic, 4)) {
            chat_exchange("vittu... huomenna pitää taas muuttaa ku noi kytät on perässä"_cp);
            topic = 19;
        }

        if (topic == 29) {
            chat_exchange("vittu..."_cp);
            topic = 250;
        }
        if (topic == 28) {
            chat_exchange("miks vittu sä ees puhut sen kanssa?"_cp);
            topic = 29;
        }
        if (topic == 27) {
            chat_exchange("se jätkä on semmonen kusipää et sen haistaa tänne asti"_cp);
            comment_one_in_two("# Ja se kuuntelee tätä ihan tosissaan!"_cp);
            topic = 28;
        }
        if (topic == 26) {
            chat_exchange("ootko jo twitannu sen?"_cp);
            topic = 27;
        }
        if (topic == 25) {
            chat_exchange("vittu.. tiedätkö kuka toi on?"_cp);
            topic = 26;
        }
        if (topic == 24) {
            chat_exchange("mikäs mies se oikein on?"_cp);
            topic = 25;
        }
        if (topic == 23) {
            chat_exchange("hä!? keltä sait numban?"_cp);
            comment_one_in_two("# Numba oli muuten puhelinluettelossa, hah."_cp);
            topic = 24;
        }
        if (topic == 22) {
            chat_exchange("ai ootsä siellä ***:ssä?"_cp);
            comment_one_in_two("# Se meni ihan hiljaseks."_cp);
            topic = 23;
        }
        if (topic == 21 && first_time(topic, 5)) {
            chat_exchange("missä kannuissa olet?"_cp);
            topic = 22;
        }

        if (topic == 33) {
            chat_exchange("BTW, etkös alux puhunu niinku et ois tienny mitä ***:t on?"_cp);
            topic = 100;
        }
        if (topic == 32) {
            chat_exchange("mun eno on se *** joka keksi koko modeemin, tiesitsä?"_cp);
            comment_one_in_two("# Se uskoo senkin, voi pyhä yksinkertaisuus."_cp);
            topic = 33;
        }
        if (topic == 31) {
            chat_exchange("mulla on täällä oikee pro-modeemi, ei mitään tommosta romua ku sulla"_cp);
            comment_one_in_two("# Meiän modeemi on oikeesti vanhempi ku me ite, hehe."_cp);
            topic = 32;
        }
        if (topic == 30 && first_time(topic, 6)) {
            chat_exchange("soitan amerikasta, mutta en enempää sano....."_cp);
            topic = 31;
        }

        if (topic == 36) {
            chat_exchange("et sä kuitenkaan uskalla... ootsä noin pelkuri, lameri?"_cp);
            topic = 250;
        }
        if (topic == 35) {
            chat_exchange("soita sinne vaikka heti ja sano että ***:n pojat lähetti"_cp);
            comment_one_in_two("# Nyt se soittaa sinne ihan oikeesti, BUAHAHA!"_cp);
            topic = 36;
        }
        if (topic == 34 && first_time(topic, 7)) {
            chat_exchange("ootsä koskaan uskaltanu soittaa *** boxiin?"_cp);
            topic = 35;
        }

        if (topic == 44) {
            chat_exchange("ai... no siitä huolimatta..."_cp);
            topic = 60;
        }
        if (topic == 43) {
            chat_exchange("ai ***:llä?"_cp);
            topic = 44;
        }
        if (topic == 42) {
            chat_exchange("me voitas vaikka ottaa sinut... koodaatsä?"_cp);
            comment_one_in_two("# BUAHAHAHAAAAAAA!"_cp);
            topic = 43;
        }
        if (topic == 41) {
            chat_exchange("pitää ettiä uus... vittusaatanaperkele"_cp);
            topic = 42;
        }
        if (topic == 40) {
            chat_exchange("vittu ku mun gruupin kooderi vietiin siriukseen... fuck"_cp);
            comment_one_in_two("# Siriukseen! Ja se nielee senkin."_cp);
            topic = 41;
        }
        if (topic == 39) {
            chat_exchange("ei niitä varmaan tuon ikäsenä vielä niin paljoo nää.."_cp);
            topic = 40;
        }
        if (topic == 38) {
            chat_exchange("näätsä ees näytöltä mitään noin paksujen lasien läpi?"_cp);
            topic = 39;
        }
        if (topic == 37 && first_time(topic, 8)) {
            chat_exchange("ootkos ikinä nähny ufoa?"_cp);
            topic = 38;
        }

        if (topic == 46) {
            chat_exchange("ai se tais olla joku toinen kaveri..."_cp);
            topic = 250;
        }
        if (topic == 45 && first_time(topic, 9)) {
            chat_exchange("muistatko muuten kun oltiin kalassa viime viikolla."_cp);
            topic = 46;
        }

        if (topic == 51) {
            chat_exchange("sä pääsisit meiän gruupin ansi-artistiks kato..."_cp);
            topic = 60;
        }
        if (topic == 50) {
            chat_exchange("noi sun piirtämät ansit on kato aika siistejä ..."_cp);
            comment_one_in_two("# Sen ansit näyttää siltä ku kissa ois kävelly näppiksellä."_cp);
            topic = 51;
        }
        if (topic == 49) {
            chat_exchange("sitten jos haluut niin voisit liittyy ***:hen"_cp);
            comment_one_in_two("# Liittyy ***:hen... ei sellasta gruuppia ees oo!"_cp);
            topic = 50;
        }
        if (topic == 48) {
            chat_exchange("aijaa... mä voisin uppia sen tänne"_cp);
            comment_one_in_two("# Joo, me upataan sille tyhjä zippi ja sanotaan et se on produ."_cp);
            topic = 49;
        }
        if (topic == 47 && first_time(topic, 10)) {
            chat_exchange("oot sä nähny ***:n uutta produa?"_cp);
            capture_line("# Se ei varmaan ees tiiä mikä on produ."_cp);
            topic = 48;
        }

        if (topic == 61) {
            chat_exchange("esim mä voin hommata sulle sit halvalla ***:tä"_cp);
            comment_one_in_two("# Gruuppietuja, hahhah, se oikeesti innostu."_cp);
            topic = 100;
        }
        if (topic == 60) {
            chat_exchange("no sä voit saada sit meidän gruuppietuja"_cp);
            topic = 61;
        }

        if (topic == 180) {
            chat_exchange("tota... anna piraoikat..."_cp);
            topic = 0;
        }
        if (topic == 181) {
            chat_exchange("mä kuulin yheltä eliteltä että täällois suht uutta waree..."_cp);
            comment_one_in_two("# Uutta warea, just joo... täällä on vaan vanhoja demoja."_cp);
            topic = 0;
        }
        if (topic == 182) {
            chat_exchange("moi... oikkia... fuck"_cp);
            topic = 0;
        }

        if (topic == 105) {
            if (rand() % 2 != 0) {
                chat_exchange("kuuntele ny tarkkaan, tyhmempikin tajuu tän:"_cp);
            }
            topic = static_cast<std::uint8_t>(160 + rand() % 6);
        }
        if (topic == 104) {
            chat_exchange("tilaa ny vittu se lehti, ni tiiät ees jotain!!!"_cp);
            topic = 105;
        }
        if (topic == 103) {
            chat_exchange("no ei ihme ettet tiiä mitään, lameri."_cp);
            topic = rand() % 2 != 0 ? 105 : 104;
        }
        if (topic == 102) {
            chat_exchange("Juu,, no kai olet lukenut ***:sta?\?!!"_cp);
            topic = rand() % 2 != 0 ? 104 : 103;
        }
        if (topic == 101) {
            if (rand() % 2 != 0) {
                chat_exchange("luetsä koskaan ***-lehteä?"_cp);
            } else {
                chat_exchange("Luetkos koskaan fidon messuja?"_cp);
            }
            topic = rand() % 2 != 0 ? 103 : 102;
        }
        if (topic == 100) {
            chat_exchange("ai etsä muka tiiä mitä se on?\?!?"_cp);
            if (rand() % 2 != 0) {
                capture_line("# Se ei tosiaan tiiä, hehheh."_cp);
            } else {
                capture_line("# Nyt se yrittää esittää että tietää."_cp);
            }
            topic = rand() % 2 != 0 ? 103 : 101;
            if (rand() % 3 != 0) {
                chat_exchange("no olkoon...fuck"_cp);
                topic = 0;
                comment_one_in_two("# Tähän se sitten lopahti, tylsää."_cp);
            }
        }
        if (topic == 150) {
            topic = static_cast<std::uint8_t>(151 + rand() % 3);
            comment_one_in_two("# Nyt se on ihan koukussa."_cp);
        }
        if (topic == 151) {
            chat_exchange("mun kaveri kokeili sitä ja sen modeemi alko soittaa ite japaniin"_cp);
            comment_one_in_two("# Ja se uskoo tänkin, uskomatonta!"_cp);
            topic = 250;
        }
        if (topic == 152) {
            chat_exchange("öö.. kirjotat AT*** termixessä.."_cp);
            comment_one_in_two("# AT-komennot on sille ihan hepreaa."_cp);
            topic = 250;
        }
        if (topic == 153) {
            chat_exchange("se niinku kytketään sarjaporttiin se audio-ulostulo tai jotain ..."_cp);
            topic = 250;
        }
        if (topic == 120) {
            if (rand() % 2 != 0) {
                chat_exchange("no jaa... pitää testailla ny ensin localina ennenkun menee hackaa"_cp);
            } else {
                chat_exchange("noita vitun *** ja muita muka npd-mestoja.."_cp);
            }
            topic = 150;
        }
        if (topic == 160) {
            chat_exchange("sillä saa halvemmat ulkomaanpuhelut ja kaikkee kiwaa"_cp);
            topic = 150;
        }
        if (topic == 161) {
            chat_exchange("niillä voi soittaa ilmasex, kun tietää sen numeron..."_cp);
            topic = 150;
        }
        if (topic == 162) {
            chat_exchange("niissä on varmaan joku korkeempi kolesterolipitoisuus tai jotain..."_cp);
            topic = 150;
        }
        if (topic == 163) {
            chat_exchange("sillä saa kaadettua minkä tahansa boksin vaan soittamalla sinne"_cp);
            topic = 120;
        }
        if (topic == 164) {
            chat_exchange("sillä saa kytkettyä motun laskurin pois päältä..."_cp);
            topic = 150;
        }
        if (topic == 165) {
            chat_exchange("joo... sillä voi soittaa ilmaseks, vähän niinkun ***:llä..."_cp);
            topic = 150;
        }
        if (topic == 250) {
            capture_line("# BUAHAHAHAH!!!!"_cp);
            topic = 0;
        }

        if (rand() % 7 == 0) {
            capture_block(commentary_groups[rand() % 19]);
        }
    }

    chat_closing();
}

}  // namespace laama
