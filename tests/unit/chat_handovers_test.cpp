// The chat's conversation against its node tables: which remark may follow
// which, the laughter and commentary after each, and where Esc ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chat/chat_exchange.h"
#include "chat/chat_script.h"
#include "text/cp437.h"
#include "chat_show_fixture.h"

namespace laama {
namespace {

using testing::ChatShow;
using testing::Exchange;
using testing::conversation;

// Each key comes long after the slowest remark could be typed, so every
// exchange ends on exactly one key, read after its remark.
std::string keys_with_esc_after(int exchanges)
{
    // The first keys are one Enter for each of the given number of exchanges, so Esc falls in the
    // exchange with that zero-based index: for 20, exchanges 0 to 19 end on Enter and exchange 20
    // on Esc. The three Enters after it answer remarks that the pass may still type before the
    // chat ends.
    std::string keys;
    for (int i = 0; i < exchanges; ++i) {
        keys += "wait:30000 Enter ";
    }
    return keys + "wait:30000 Esc wait:30000 Enter wait:30000 Enter wait:30000 Enter";
}

// Compared with whole lines, so the differently spelled "# BUAHAHAHAA!!!" does not count as
// closing laughter.
const std::string laughter = "# BUAHAHAHAH!!!!";

// The successors that the node tables allow for the remarks they quote.
// "" stands for any remark whose wording the script gives by role, "*" for
// any remark at all (the idle pick follows).
struct Next {
    // Kept in UTF-8, the encoding of the remarks it is compared with.
    const char* remark;
    // True when the successor is typed in the same pass. Only such a successor may still come
    // after Esc, and only for it does lines_between count.
    bool same_pass;
    int lines_between;  // at most this many lines, for a same-pass successor
};
// What must hold after one quoted remark: one entry of next has to match the following remark, and
// the commentary in between has to meet the two limits below.
struct Rule {
    std::vector<Next> next;
    // 0 means that the closing laughter must not appear after the remark at all.
    int laughter_within = 0;  // the closing laughter among the first N lines after
    int lines_at_least = 0;   // commentary the node always writes after its remark
};

const Next role_next{"", false, 0};
const Next any_next{"*", false, 0};
const Next to_100{"ai etsä muka tiiä mitä se on?\?!?", true, 0};
// Shared by the remarks that explain a term: a role remark or either of two quoted ones may
// follow, each in a later pass.
const std::vector<Next> to_151_to_153 = {role_next, {"öö.. kirjotat AT*** termixessä..", false, 0},
                                         {"se niinku kytketään sarjaporttiin se audio-ulostulo tai jotain ...", false, 0}};
// Closes a chain, so the next remark is free. With 2, the laughter must be there exactly once in
// the first two lines after the remark.
Rule ends_in_laughter(int within) { return Rule{{any_next}, within}; }
// Allows a single successor with any number of commentary lines before it, and no closing
// laughter.
Rule next_pass(const char* remark) { return Rule{{{remark, false, 0}}}; }
// Takes the rule by value, so it can wrap any of the other helpers without changing a shared rule.
Rule always_commenting(Rule rule)
{
    rule.lines_at_least = 1;
    return rule;
}

// The node tables as data, keyed by the remark in UTF-8. A remark added here must also turn up in
// the sampled chats, or the handover test fails for never reaching it.
const std::map<std::string, Rule>& quoted_rules()
{
    // Built on the first call, from within a test, when constants such as to_151_to_153 are
    // already initialised.
    static const std::map<std::string, Rule> rules = {
        {"tota... anna piraoikat...", Rule{{any_next}}},
        {"mä kuulin yheltä eliteltä että täällois suht uutta waree...", Rule{{any_next}}},
        {"moi... oikkia... fuck", Rule{{any_next}}},
        {"Minkäs ikäinen olitkaan?",
         always_commenting(next_pass("Eihän se ikä näissä purkki-puuhissa haittaa... eihän?"))},
        {"Eihän se ikä näissä purkki-puuhissa haittaa... eihän?",
         next_pass("paskaa... sensijaan skenellä ikä merkkaa jo jotain...")},
        {"paskaa... sensijaan skenellä ikä merkkaa jo jotain...", next_pass("tiedät siis mikä skene on?")},
        {"tiedät siis mikä skene on?", next_pass("no oletko ite skenellä?")},
        {"no oletko ite skenellä?", ends_in_laughter(1)},
        {"joo mulla on kotona 3 omaa nodee..", next_pass("no mulla on 3 konetta, joilla treidaan...")},
        {"no mulla on 3 konetta, joilla treidaan...",
         next_pass("ajattelin että joskus laitan 3 nodella buken pydeen...")},
        {"ajattelin että joskus laitan 3 nodella buken pydeen...", ends_in_laughter(2)},
        {"ootsä ikinä juonu maitoo???", next_pass("joo... ootko kokeillu ikinä tätä uutta ***-maitoo??")},
        {"joo... ootko kokeillu ikinä tätä uutta ***-maitoo??", Rule{{to_100}}},
        {"no miten koulu menee..?", next_pass("mulla vittu oli keskiarvo 5.1 ...")},
        {"mulla vittu oli keskiarvo 5.1 ...", Rule{{role_next}}},
        {"vittu... huomenna pitää taas muuttaa ku noi kytät on perässä", next_pass("mä kait muutan jenkkeihin...")},
        {"mä kait muutan jenkkeihin...", next_pass("mä meen ***:llä... maksaa miljoonan mutta on turvallinen")},
        {"mä meen ***:llä... maksaa miljoonan mutta on turvallinen", Rule{{{to_100.remark, true, 1}}}},
        {"missä kannuissa olet?", next_pass("ai ootsä siellä ***:ssä?")},
        {"ai ootsä siellä ***:ssä?", next_pass("hä!? keltä sait numban?")},
        {"hä!? keltä sait numban?", next_pass("mikäs mies se oikein on?")},
        {"mikäs mies se oikein on?", next_pass("vittu.. tiedätkö kuka toi on?")},
        {"vittu.. tiedätkö kuka toi on?", next_pass("ootko jo twitannu sen?")},
        {"ootko jo twitannu sen?", Rule{{role_next}}},
        {"vittu...", ends_in_laughter(1)},
        {"soitan amerikasta, mutta en enempää sano.....", Rule{{role_next}}},
        {"BTW, etkös alux puhunu niinku et ois tienny mitä ***:t on?", Rule{{to_100}}},
        {"ootkos ikinä nähny ufoa?", Rule{{role_next}}},
        {"ei niitä varmaan tuon ikäsenä vielä niin paljoo nää..",
         next_pass("vittu ku mun gruupin kooderi vietiin siriukseen... fuck")},
        {"vittu ku mun gruupin kooderi vietiin siriukseen... fuck", next_pass("pitää ettiä uus... vittusaatanaperkele")},
        {"pitää ettiä uus... vittusaatanaperkele", next_pass("me voitas vaikka ottaa sinut... koodaatsä?")},
        {"me voitas vaikka ottaa sinut... koodaatsä?", next_pass("ai ***:llä?")},
        {"ai ***:llä?", next_pass("ai... no siitä huolimatta...")},
        {"ai... no siitä huolimatta...", Rule{{{"no sä voit saada sit meidän gruuppietuja", true, 0}}}},
        {"muistatko muuten kun oltiin kalassa viime viikolla.", next_pass("ai se tais olla joku toinen kaveri...")},
        {"ai se tais olla joku toinen kaveri...", ends_in_laughter(1)},
        {"oot sä nähny ***:n uutta produa?", always_commenting(next_pass("aijaa... mä voisin uppia sen tänne"))},
        {"aijaa... mä voisin uppia sen tänne", next_pass("sitten jos haluut niin voisit liittyy ***:hen")},
        {"sitten jos haluut niin voisit liittyy ***:hen", next_pass("noi sun piirtämät ansit on kato aika siistejä ...")},
        {"noi sun piirtämät ansit on kato aika siistejä ...", next_pass("sä pääsisit meiän gruupin ansi-artistiks kato...")},
        {"sä pääsisit meiän gruupin ansi-artistiks kato...", Rule{{{"no sä voit saada sit meidän gruuppietuja", true, 0}}}},
        {"no sä voit saada sit meidän gruuppietuja", next_pass("esim mä voin hommata sulle sit halvalla ***:tä")},
        {"esim mä voin hommata sulle sit halvalla ***:tä", Rule{{{to_100.remark, true, 1}}}},
        // Always one aside after node 100's remark, then its closing remark in the same pass.
        {"ai etsä muka tiiä mitä se on?\?!?",
         always_commenting(
             Rule{{{"no olkoon...fuck", true, 1}, {"Luetkos koskaan fidon messuja?", false, 0}, role_next}})},
        {"no olkoon...fuck", Rule{{any_next}}},
        {"Luetkos koskaan fidon messuja?", Rule{{{"Juu,, no kai olet lukenut ***:sta?\?!!", false, 0}, role_next}}},
        {"Juu,, no kai olet lukenut ***:sta?\?!!", Rule{{role_next}}},
        {"öö.. kirjotat AT*** termixessä..", ends_in_laughter(2)},
        {"se niinku kytketään sarjaporttiin se audio-ulostulo tai jotain ...", ends_in_laughter(1)},
        {"no jaa... pitää testailla ny ensin localina ennenkun menee hackaa", Rule{to_151_to_153}},
        {"noita vitun *** ja muita muka npd-mestoja..", Rule{to_151_to_153}},
        {"sillä saa halvemmat ulkomaanpuhelut ja kaikkee kiwaa", Rule{to_151_to_153}},
        {"niillä voi soittaa ilmasex, kun tietää sen numeron...", Rule{to_151_to_153}},
        {"niissä on varmaan joku korkeempi kolesterolipitoisuus tai jotain...", Rule{to_151_to_153}},
        {"sillä saa kytkettyä motun laskurin pois päältä...", Rule{to_151_to_153}},
        {"joo... sillä voi soittaa ilmaseks, vähän niinkun ***:llä...", Rule{to_151_to_153}},
    };
    return rules;
}

// The first exchange must have one of these, and no later exchange may.
const std::set<std::string> opening_remarks = {"tota... anna piraoikat...",
                                               "mä kuulin yheltä eliteltä että täällois suht uutta waree...",
                                               "moi... oikkia... fuck"};
// Remarks that a role remark may hand over to within its own pass, which is why they are accepted
// even after Esc.
const std::set<std::string> remarks_160_to_165 = {
    "sillä saa halvemmat ulkomaanpuhelut ja kaikkee kiwaa",
    "niillä voi soittaa ilmasex, kun tietää sen numeron...",
    "niissä on varmaan joku korkeempi kolesterolipitoisuus tai jotain...",
    "sillä saa kytkettyä motun laskurin pois päältä...",
    "joo... sillä voi soittaa ilmaseks, vähän niinkun ***:llä...",
};

// Quoted remarks of nodes reached only from a node whose remark is given by role.
const std::set<std::string> after_role_remarks = {
    "vittu...",
    "BTW, etkös alux puhunu niinku et ois tienny mitä ***:t on?",
    "ei niitä varmaan tuon ikäsenä vielä niin paljoo nää..",
    "Juu,, no kai olet lukenut ***:sta?\?!!",
    "no jaa... pitää testailla ny ensin localina ennenkun menee hackaa",
    "noita vitun *** ja muita muka npd-mestoja..",
    "sillä saa halvemmat ulkomaanpuhelut ja kaikkee kiwaa",
    "niillä voi soittaa ilmasex, kun tietää sen numeron...",
    "niissä on varmaan joku korkeempi kolesterolipitoisuus tai jotain...",
    "sillä saa kytkettyä motun laskurin pois päältä...",
    "joo... sillä voi soittaa ilmaseks, vähän niinkun ***:llä...",
};

// For every quoted remark inside a chain, the quoted remarks that may come
// right before it.
std::map<std::string, std::set<std::string>> quoted_predecessors()
{
    // Turns the rules around, from remark to successors into successor to predecessors. Node 100's
    // remark, for example, collects the four remarks whose rules name it.
    std::map<std::string, std::set<std::string>> predecessors;
    for (const auto& [remark, rule] : quoted_rules()) {
        for (const Next& next : rule.next) {
            // The wildcards name no particular remark, so they give no predecessor. Handovers from
            // role remarks are covered by after_role_remarks instead.
            if (*next.remark != '\0' && std::strcmp(next.remark, "*") != 0) {
                predecessors[next.remark].insert(remark);
            }
        }
    }
    return predecessors;
}

// True for remarks whose exact wording the tests know: those with a rule, and small talk apart
// from two entries. Everything else counts as a remark given by role.
bool is_quoted(const std::string& remark)
{
    if (quoted_rules().count(remark) != 0) {
        return true;
    }
    // Small talk is quoted but for nodes 218 and 228.
    for (const char* small_talk : small_talk_remarks) {
        // The script holds its remarks in CP437, so each is converted before it is compared with
        // the UTF-8 remark.
        if (cp437_to_utf8(small_talk) == remark) {
            // Indexes 18 and 28 are nodes 218 and 228; they are found in the list but still count
            // as role remarks.
            return remark != cp437_to_utf8(small_talk_remarks[18]) && remark != cp437_to_utf8(small_talk_remarks[28]);
        }
    }
    return false;
}

bool matches(const char* expected, const std::string& remark)
{
    if (std::strcmp(expected, "*") == 0) {
        return true;
    }
    // The empty pattern accepts only unquoted remarks, so a quoted remark in the wrong place
    // cannot pass as a role remark.
    if (*expected == '\0') {
        return !is_quoted(remark);
    }
    return remark == expected;
}

// Checks one whole conversation in two passes: first each remark with its neighbours and
// commentary, then what still ran after Esc. The caller's seen set gathers remarks over many
// conversations.
void check_handovers(const std::vector<Exchange>& exchanges, std::size_t esc_exchange, std::set<std::string>& seen)
{
    // The index is zero-based, so Esc in exchange 20 needs at least 21 exchanges. A failed ASSERT
    // leaves only this function, before anything is indexed.
    ASSERT_GT(exchanges.size(), esc_exchange);
    static const auto predecessors = quoted_predecessors();
    EXPECT_EQ(opening_remarks.count(exchanges[0].remark), 1u) << exchanges[0].remark;
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        const Exchange& exchange = exchanges[i];
        seen.insert(exchange.remark);
        // Length is checked in CP437, where a letter such as ä is one byte and one screen column;
        // in UTF-8 it would count as two.
        const auto stored = utf8_to_cp437(exchange.remark);
        ASSERT_TRUE(stored.has_value());
        EXPECT_TRUE(!stored->empty() && stored->size() <= 79) << exchange.remark;
        // Without the cast, CP437 letters from 128 up would be negative where char is signed and
        // be counted as control characters.
        EXPECT_EQ(std::count_if(stored->begin(), stored->end(), [](char c) { return static_cast<unsigned char>(c) < 32; }), 0)
            << exchange.remark;
        if (i > 0) {
            EXPECT_EQ(opening_remarks.count(exchange.remark), 0u) << "opening remark later: " << exchange.remark;
            const std::string& previous = exchanges[i - 1].remark;
            // Looks backwards as well, because a free successor such as "*" would let a chain
            // start in the middle. Here a remark from inside a chain must come from one of its own
            // predecessors.
            const auto from = predecessors.find(exchange.remark);
            const bool inner = from != predecessors.end() || after_role_remarks.count(exchange.remark) != 0;
            const bool reached = (from != predecessors.end() && from->second.count(previous) != 0) ||
                                 (after_role_remarks.count(exchange.remark) != 0 && !is_quoted(previous));
            EXPECT_TRUE(!inner || reached) << exchange.remark << "\n  reached from " << previous;
        }
        const auto rule = quoted_rules().find(exchange.remark);
        const auto laughs = std::count(exchange.after.begin(), exchange.after.end(), laughter);
        // Without a rule there is no successor to check, only laughter: none after quoted small
        // talk, at most one after a role remark.
        if (rule == quoted_rules().end()) {
            EXPECT_LE(laughs, is_quoted(exchange.remark) ? 0 : 1) << exchange.remark;
            continue;
        }
        EXPECT_GE(exchange.after.size(), static_cast<std::size_t>(rule->second.lines_at_least))
            << "no commentary after " << exchange.remark;
        if (exchange.remark == "Minkäs ikäinen olitkaan?" && !exchange.after.empty()) {
            EXPECT_EQ(exchange.after[0], "# BUAHAHAHAA!!!");
        }
        if (rule->second.laughter_within > 0) {
            // Capped at the number of lines there are, so that the iterator below does not run
            // past the end when less commentary follows than the rule looks at.
            const auto within = std::min<std::size_t>(exchange.after.size(), rule->second.laughter_within);
            EXPECT_EQ(std::count(exchange.after.begin(), exchange.after.begin() + within, laughter), 1)
                << "no closing laughter right after " << exchange.remark;
        } else {
            EXPECT_EQ(laughs, 0) << "laughter after " << exchange.remark;
        }
        // The last exchange has no successor, but its laughter and commentary have been checked
        // above.
        if (i + 1 >= exchanges.size()) {
            continue;
        }
        const Exchange& following = exchanges[i + 1];
        bool allowed = false;
        for (const Next& next : rule->second.next) {
            // One matching entry is enough. Node 100's remark may be followed by "no
            // olkoon...fuck" in the same pass with at most one line between; as its rule also
            // demands at least one line, that makes exactly one.
            if (matches(next.remark, following.remark) &&
                (!next.same_pass || exchange.after.size() <= static_cast<std::size_t>(next.lines_between))) {
                allowed = true;
            }
        }
        EXPECT_TRUE(allowed) << exchange.remark << "\n  followed by " << following.remark << " after "
                             << exchange.after.size() << " lines";
    }

    // After the exchange with Esc only the rest of its pass runs.
    for (std::size_t i = esc_exchange; i + 1 < exchanges.size(); ++i) {
        // Starts with the exchange that got Esc. If that one is the last, the loop does nothing;
        // otherwise each further remark must be a same-pass successor of the one before, since no
        // new pass may begin.
        const Exchange& exchange = exchanges[i];
        const Exchange& following = exchanges[i + 1];
        const auto rule = quoted_rules().find(exchange.remark);
        bool same_pass = false;
        if (rule == quoted_rules().end()) {
            // A preface of node 105 hands over to 160 to 165 at once.
            same_pass = !is_quoted(exchange.remark) && remarks_160_to_165.count(following.remark) != 0 &&
                        exchange.after.empty();
        } else {
            // Successors marked for a later pass are passed over here, although the loop above
            // accepts them.
            for (const Next& next : rule->second.next) {
                same_pass = same_pass || (next.same_pass && matches(next.remark, following.remark));
            }
        }
        EXPECT_TRUE(same_pass) << "after Esc in " << exchanges[esc_exchange].remark << ": " << following.remark;
    }
}

TEST_F(ChatShow, EveryHandoverFollowsTheNodeTablesAndEscEndsAfterItsPass)
{
    // Filled over all seeds, since no single conversation has to visit every chain.
    std::set<std::string> seen;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Moves Esc between exchanges 20 and 50 in steps of 5, so it lands at different points of
        // the chains: seed 7 gives 20, seed 1 gives 25 and seed 6 gives 50.
        const int esc_exchange = 20 + static_cast<int>(seed % 7) * 5;
        const auto lines = run_chat(keys_with_esc_after(esc_exchange), seed);
        EXPECT_EQ(chat_ended, 1);
        check_handovers(conversation(lines), static_cast<std::size_t>(esc_exchange), seen);
    }
    // The sample reaches every quoted remark, so every rule above was checked.
    for (const auto& [remark, rule] : quoted_rules()) {
        // Guards against a rule that passes only because its remark never came up, for instance
        // after a change to the wording or to the random choices.
        EXPECT_EQ(seen.count(remark), 1u) << "never reached: " << remark;
    }
}

TEST_F(ChatShow, EscDuringTheOpeningRemarkEndsTheChatAfterTheFirstPass)
{
    std::set<std::string> openings;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // With no wait before it, the key is there while the opening remark is still being typed.
        const auto lines = run_chat("Esc", seed);
        const auto exchanges = conversation(lines);
        // Exactly one exchange: Esc must not let another remark start, and the indexing below
        // needs the first to exist.
        ASSERT_EQ(exchanges.size(), 1u);
        openings.insert(exchanges[0].remark);
        // At most the ironic aside and a commentary group of up to four lines.
        EXPECT_LE(exchanges[0].after.size(), 5u);
        EXPECT_EQ(chat_ended, 1);
    }
    // Set equality works both ways: the twelve seeds together must produce all the openings, and
    // nothing else may open a chat.
    EXPECT_EQ(openings, opening_remarks);
}

}  // namespace
}  // namespace laama
