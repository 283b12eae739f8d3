#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chat/capture.h"
#include "chat/chat.h"
#include "chat/chat_exchange.h"
#include "chat/chat_script.h"
#include "chat/framing.h"
#include "console/console.h"
#include "console/console_state.h"
#include "console/screen_page.h"
#include "screens/pictures.h"
#include "text/cp437.h"
#include "capture_lines.h"
#include "scratch_directory.h"
#include "test_console.h"

namespace laama {
namespace {

using testing::RecordingFrontEnd;
using testing::Shown;

std::string row_text(const Page& page, int row)
{
    std::string bytes;
    for (int column = 1; column <= 80; ++column) {
        bytes += static_cast<char>(page[cell_offset(column, row)]);
    }
    return cp437_to_utf8(bytes);
}

// Capture lines as UTF-8.
std::vector<std::string> capture_lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    for (const auto& line : testing::capture_lines(bytes)) {
        lines.push_back(cp437_to_utf8(line));
    }
    return lines;
}

std::vector<std::string> block_lines(const char* const* block)
{
    std::vector<std::string> lines;
    for (; *block != nullptr; ++block) {
        lines.push_back(cp437_to_utf8(*block));
    }
    return lines;
}

// chat_show on the recording console in a directory of its own.
class ChatShow : public ::testing::Test {
protected:
    // The console as the question screen leaves it: white on black.
    void attach(std::string_view keys, unsigned seed)
    {
        attached.reset();
        shown.clear();
        attached.emplace(std::make_unique<RecordingFrontEnd>(shown), parse_key_script(keys, "test"), true);
        textcolor(15);
        textbackground(0);
        srand(seed);
    }
    std::vector<std::string> run_chat(std::string_view keys, unsigned seed)
    {
        attach(keys, seed);
        chat_show();
        return capture();
    }
    std::vector<std::string> capture() const { return capture_lines(scratch_.read("laama.cap")); }

    std::vector<Shown> shown;
    std::optional<testing::TestConsole> attached;

private:
    testing::ScratchDirectory scratch_{"chat_show"};
};

// Each key comes long after the slowest remark could be typed, so every
// exchange ends on exactly one key, read after its remark.
std::string keys_with_esc_after(int exchanges)
{
    std::string keys;
    for (int i = 0; i < exchanges; ++i) {
        keys += "wait:30000 Enter ";
    }
    return keys + "wait:30000 Esc wait:30000 Enter wait:30000 Enter wait:30000 Enter";
}

const std::string laughter = "# BUAHAHAHAH!!!!";
const std::string disconnect_line = "Automatic Disconnect Completed!";

// The successors that the node tables allow for the remarks they quote.
// "" stands for any remark whose wording the script gives by role, "*" for
// any remark at all (the idle pick follows).
struct Next {
    const char* remark;
    bool same_pass;
    int lines_between;  // at most this many lines, for a same-pass successor
};
struct Rule {
    std::vector<Next> next;
    int laughter_within = 0;  // the closing laughter among the first N lines after
    int lines_at_least = 0;   // commentary the node always writes after its remark
};

const Next role_next{"", false, 0};
const Next any_next{"*", false, 0};
const Next to_100{"ai etsä muka tiiä mitä se on?\?!?", true, 0};
const std::vector<Next> to_151_to_153 = {role_next, {"öö.. kirjotat AT*** termixessä..", false, 0},
                                         {"se niinku kytketään sarjaporttiin se audio-ulostulo tai jotain ...", false, 0}};
Rule ends_in_laughter(int within) { return Rule{{any_next}, within}; }
Rule next_pass(const char* remark) { return Rule{{{remark, false, 0}}}; }
Rule always_commenting(Rule rule)
{
    rule.lines_at_least = 1;
    return rule;
}

const std::map<std::string, Rule>& quoted_rules()
{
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

const std::set<std::string> opening_remarks = {"tota... anna piraoikat...",
                                               "mä kuulin yheltä eliteltä että täällois suht uutta waree...",
                                               "moi... oikkia... fuck"};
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
    std::map<std::string, std::set<std::string>> predecessors;
    for (const auto& [remark, rule] : quoted_rules()) {
        for (const Next& next : rule.next) {
            if (*next.remark != '\0' && std::strcmp(next.remark, "*") != 0) {
                predecessors[next.remark].insert(remark);
            }
        }
    }
    return predecessors;
}

bool is_quoted(const std::string& remark)
{
    if (quoted_rules().count(remark) != 0) {
        return true;
    }
    // Small talk is quoted but for nodes 218 and 228.
    for (const char* small_talk : small_talk_remarks) {
        if (cp437_to_utf8(small_talk) == remark) {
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
    if (*expected == '\0') {
        return !is_quoted(remark);
    }
    return remark == expected;
}

// One exchange of the capture: its remark and the lines after its typed
// line, up to the next remark.
struct Exchange {
    std::string remark;
    std::vector<std::string> after;
};

// The conversation part: from the first remark to the footer.
std::vector<Exchange> conversation(const std::vector<std::string>& lines)
{
    std::size_t footer = lines.size();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i] == disconnect_line && lines[i - 1].empty()) {
            footer = i - 1;
        }
    }
    std::vector<Exchange> exchanges;
    for (std::size_t i = 0; i < footer; ++i) {
        if (lines[i].rfind("> ", 0) == 0) {
            exchanges.push_back({lines[i].substr(2), {}});
            // Every key of these chats is Enter or Esc: one empty typed line.
            EXPECT_TRUE(i + 1 < footer && lines[i + 1].empty()) << "after " << lines[i];
            ++i;
        } else if (!exchanges.empty()) {
            EXPECT_EQ(lines[i].rfind("# ", 0), 0u) << "not a commentary line: " << lines[i];
            exchanges.back().after.push_back(lines[i]);
        }
    }
    return exchanges;
}

void check_handovers(const std::vector<Exchange>& exchanges, std::size_t esc_exchange, std::set<std::string>& seen)
{
    ASSERT_GT(exchanges.size(), esc_exchange);
    static const auto predecessors = quoted_predecessors();
    EXPECT_EQ(opening_remarks.count(exchanges[0].remark), 1u) << exchanges[0].remark;
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        const Exchange& exchange = exchanges[i];
        seen.insert(exchange.remark);
        const auto stored = utf8_to_cp437(exchange.remark);
        ASSERT_TRUE(stored.has_value());
        EXPECT_TRUE(!stored->empty() && stored->size() <= 79) << exchange.remark;
        EXPECT_EQ(std::count_if(stored->begin(), stored->end(), [](char c) { return static_cast<unsigned char>(c) < 32; }), 0)
            << exchange.remark;
        if (i > 0) {
            EXPECT_EQ(opening_remarks.count(exchange.remark), 0u) << "opening remark later: " << exchange.remark;
            const std::string& previous = exchanges[i - 1].remark;
            const auto from = predecessors.find(exchange.remark);
            const bool inner = from != predecessors.end() || after_role_remarks.count(exchange.remark) != 0;
            const bool reached = (from != predecessors.end() && from->second.count(previous) != 0) ||
                                 (after_role_remarks.count(exchange.remark) != 0 && !is_quoted(previous));
            EXPECT_TRUE(!inner || reached) << exchange.remark << "\n  reached from " << previous;
        }
        const auto rule = quoted_rules().find(exchange.remark);
        const auto laughs = std::count(exchange.after.begin(), exchange.after.end(), laughter);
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
            const auto within = std::min<std::size_t>(exchange.after.size(), rule->second.laughter_within);
            EXPECT_EQ(std::count(exchange.after.begin(), exchange.after.begin() + within, laughter), 1)
                << "no closing laughter right after " << exchange.remark;
        } else {
            EXPECT_EQ(laughs, 0) << "laughter after " << exchange.remark;
        }
        if (i + 1 >= exchanges.size()) {
            continue;
        }
        const Exchange& following = exchanges[i + 1];
        bool allowed = false;
        for (const Next& next : rule->second.next) {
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
        const Exchange& exchange = exchanges[i];
        const Exchange& following = exchanges[i + 1];
        const auto rule = quoted_rules().find(exchange.remark);
        bool same_pass = false;
        if (rule == quoted_rules().end()) {
            // A preface of node 105 hands over to 160 to 165 at once.
            same_pass = !is_quoted(exchange.remark) && remarks_160_to_165.count(following.remark) != 0 &&
                        exchange.after.empty();
        } else {
            for (const Next& next : rule->second.next) {
                same_pass = same_pass || (next.same_pass && matches(next.remark, following.remark));
            }
        }
        EXPECT_TRUE(same_pass) << "after Esc in " << exchanges[esc_exchange].remark << ": " << following.remark;
    }
}

TEST_F(ChatShow, EveryHandoverFollowsTheNodeTablesAndEscEndsAfterItsPass)
{
    std::set<std::string> seen;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const int esc_exchange = 20 + static_cast<int>(seed % 7) * 5;
        const auto lines = run_chat(keys_with_esc_after(esc_exchange), seed);
        EXPECT_EQ(chat_ended, 1);
        check_handovers(conversation(lines), static_cast<std::size_t>(esc_exchange), seen);
    }
    // The sample reaches every quoted remark, so every rule above was checked.
    for (const auto& [remark, rule] : quoted_rules()) {
        EXPECT_EQ(seen.count(remark), 1u) << "never reached: " << remark;
    }
}

TEST_F(ChatShow, EscDuringTheOpeningRemarkEndsTheChatAfterTheFirstPass)
{
    std::set<std::string> openings;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto lines = run_chat("Esc", seed);
        const auto exchanges = conversation(lines);
        ASSERT_EQ(exchanges.size(), 1u);
        openings.insert(exchanges[0].remark);
        // At most the ironic aside and a commentary group of up to four lines.
        EXPECT_LE(exchanges[0].after.size(), 5u);
        EXPECT_EQ(chat_ended, 1);
    }
    EXPECT_EQ(openings, opening_remarks);
}

TEST_F(ChatShow, TheChatStartsWithEveryFlagFreeAndThePanesAtTheirFirstRows)
{
    attach("Esc", 5);
    for (std::uint8_t& flag : topic_used) {
        flag = 1;
    }
    upper_row = 9;
    lower_row = 9;
    lower_column = 40;
    chat_ended = 1;
    chat_show();
    const auto exchanges = conversation(capture());
    ASSERT_EQ(exchanges.size(), 1u);
    for (const std::uint8_t flag : topic_used) {
        EXPECT_EQ(flag, 0);
    }
    // The Esc came at once: the opening remark ended on its last character,
    // and its pane row is the second.
    EXPECT_EQ(upper_row, 2);
    EXPECT_EQ(lower_row, 2);
    EXPECT_EQ(lower_column, 1);
}

// The structure of the header: blocks by their choice, in order.
std::vector<std::vector<std::string>> possible_headers()
{
    std::vector<std::vector<std::string>> headers;
    for (const char* const* variant : header_variants) {
        for (const char* const* second : second_blocks) {
            for (int optional = 0; optional < 16; ++optional) {
                std::vector<std::string> lines = block_lines(variant);
                lines.push_back("");
                for (const auto& line : block_lines(second)) {
                    lines.push_back(line);
                }
                lines.push_back("");
                if ((optional & 1) != 0) {
                    for (const auto& line : block_lines(legend)) {
                        lines.push_back(line);
                    }
                    lines.push_back("");
                }
                if ((optional & 2) != 0) {
                    for (const auto& line : block_lines(opening_boast)) {
                        lines.push_back(line);
                    }
                }
                if ((optional & 4) != 0) {
                    lines.push_back(cp437_to_utf8(split_screen_aside));
                }
                if ((optional & 8) != 0) {
                    lines.push_back("");
                    for (const auto& line : block_lines(mock_disclaimer)) {
                        lines.push_back(line);
                    }
                }
                headers.push_back(lines);
            }
        }
    }
    return headers;
}

TEST_F(ChatShow, TheHeaderIsOnDiskAndTheScreenClearedWhenTheFrameIsDrawn)
{
    // The frame drawn on a screen cleared in white on black; bytes past the
    // visible page stay as they were.
    attach("", 1);
    console().page.fill(0x41);
    for (std::size_t i = 0; i < visible_page_bytes; i += 2) {
        console().page[i] = 0x20;
        console().page[i + 1] = 0x0F;
    }
    uncrunch(chat_frame_image.bytes, screen_base, chat_frame_image.length);
    const Page expected = console().page;

    const auto headers = possible_headers();
    std::set<std::size_t> sizes;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        attach("", seed);
        console().page.fill(0x41);
        chat_opening();
        const auto lines = capture();
        EXPECT_NE(std::find(headers.begin(), headers.end(), lines), headers.end());
        sizes.insert(lines.size());
        EXPECT_EQ(console().page, expected);
        EXPECT_EQ(console().cursor_column, 1);
        EXPECT_EQ(console().cursor_row, 1);
        capture_close();
    }
    EXPECT_GE(*sizes.begin(), 5u);
    EXPECT_LE(*sizes.rbegin(), 21u);
    EXPECT_GE(sizes.size(), 8u);
}

TEST_F(ChatShow, TheLegendHasItsExactBytes)
{
    EXPECT_STREQ(legend[0], "#    >  = me (ELiTE:t)");
    EXPECT_STREQ(legend[1], "# tyhj\x84 = se (LAAMA!!!)");
    EXPECT_EQ(legend[2], nullptr);
}

int line_count(const char* const* block)
{
    int count = 0;
    for (; *block != nullptr; ++block) {
        ++count;
    }
    return count;
}

TEST_F(ChatShow, BlocksAndCommentaryGroupsHaveTheirLineCounts)
{
    const int header_counts[] = {2, 5, 3};
    const int second_counts[] = {1, 2, 3, 4};
    const int footer_counts[] = {5, 5, 3, 3, 5, 4};
    const int group_counts[] = {1, 2, 1, 1, 2, 1, 3, 1, 1, 2, 1, 1, 1, 1, 3, 1, 2, 2, 4};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(line_count(header_variants[i]), header_counts[i]) << "header " << i;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(line_count(second_blocks[i]), second_counts[i]) << "second block " << i;
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(line_count(footer_variants[i]), footer_counts[i]) << "footer " << i;
    }
    for (int g = 0; g < 19; ++g) {
        EXPECT_EQ(line_count(commentary_groups[g]), group_counts[g]) << "group " << g;
        for (const char* const* line = commentary_groups[g]; *line != nullptr; ++line) {
            EXPECT_EQ(std::strncmp(*line, "# ", 2), 0) << *line;
        }
    }
    EXPECT_STREQ(commentary_groups[3][0], "# BUHAHAHHAHAHAHH........Niin varmaan sanon joo...;)");
    EXPECT_STREQ(commentary_groups[10][0], "# ainiin buabua!");
    EXPECT_EQ(line_count(opening_boast), 2);
    EXPECT_EQ(line_count(mock_disclaimer), 3);
    EXPECT_EQ(std::strncmp(split_screen_aside, "# ", 2), 0);
    EXPECT_EQ(std::strlen(disconnect_text), 34u);
}

// Lengths of the runs of digits in a line.
std::vector<std::size_t> digit_runs(const std::string& line)
{
    std::vector<std::size_t> runs;
    std::size_t run = 0;
    for (const char c : line + " ") {
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    return runs;
}

TEST_F(ChatShow, FixedNumbersStandInTheirLinesWithTheirLengths)
{
    struct Place {
        const char* const* block;
        int line;
        std::size_t digits;
        bool opening_hours;
    };
    const Place places[] = {
        {second_blocks[3], 0, 7, true},   {footer_variants[1], 2, 8, false}, {footer_variants[2], 2, 7, false},
        {footer_variants[3], 1, 15, false}, {footer_variants[4], 1, 8, false}, {footer_variants[5], 0, 11, true},
    };
    const std::regex hours(R"(\b\d\d-\d\d\b)");
    auto check_block = [&](const char* const* block) {
        for (int i = 0; block[i] != nullptr; ++i) {
            const std::string line = block[i];
            EXPECT_LT(line.size(), 80u) << line;
            for (const unsigned char c : line) {
                EXPECT_GE(c, 32) << line;
            }
            std::size_t expected_digits = 0;
            bool expected_hours = false;
            for (const Place& place : places) {
                if (place.block == block && place.line == i) {
                    expected_digits = place.digits;
                    expected_hours = place.opening_hours;
                }
            }
            // Opening hours have two digits a side; longer runs are numbers.
            std::size_t longest = 0;
            for (const std::size_t run : digit_runs(line)) {
                if (run > 2) {
                    longest = std::max(longest, run);
                }
            }
            EXPECT_EQ(longest, expected_digits) << line;
            if (expected_hours) {
                EXPECT_TRUE(std::regex_search(line, hours)) << line;
            }
        }
    };
    for (const char* const* block : header_variants) {
        check_block(block);
    }
    for (const char* const* block : second_blocks) {
        check_block(block);
    }
    for (const char* const* block : footer_variants) {
        check_block(block);
    }
    // Footer 4 gives its opening hours on the line after the number.
    EXPECT_TRUE(std::regex_search(std::string(footer_variants[4][2]), hours)) << footer_variants[4][2];
    check_block(opening_boast);
    check_block(mock_disclaimer);
}

// The number in a line: its run of more than two digits.
std::string number_in(const std::string& line)
{
    const std::regex number(R"(\d{3,})");
    std::smatch match;
    return std::regex_search(line, match, number) ? match.str() : std::string();
}

// The board's number is the same in the header and the footers, and so is
// the sysop's home number in the two footers that give it.
TEST_F(ChatShow, TheSameNumbersAgreeInHeaderAndFooters)
{
    const std::string board = number_in(second_blocks[3][0]);
    ASSERT_EQ(board.size(), 7u);
    EXPECT_EQ(number_in(footer_variants[2][2]), board);
    const std::string free_line = number_in(footer_variants[5][0]);
    ASSERT_EQ(free_line.size(), 11u);
    EXPECT_EQ(free_line.substr(4), board);
    EXPECT_EQ(number_in(footer_variants[1][2]), number_in(footer_variants[4][1]));
}

TEST_F(ChatShow, RemarksFitOnOnePaneRow)
{
    for (const char* remark : small_talk_remarks) {
        EXPECT_GT(std::strlen(remark), 0u);
        EXPECT_LE(std::strlen(remark), 79u) << remark;
        for (const char* p = remark; *p != '\0'; ++p) {
            EXPECT_GE(static_cast<unsigned char>(*p), 32) << remark;
        }
    }
}

TEST_F(ChatShow, TheClosingPlaysTheDisconnectWritesTheFooterAndClosesTheCapture)
{
    std::set<std::size_t> footer_sizes;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Esc read after the remark: the cursor waits in the lower pane.
        const auto lines = run_chat("wait:30000 Esc", seed);
        std::size_t start = lines.size();
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (lines[i] == disconnect_line) {
                start = i - 1;
            }
        }
        ASSERT_LT(start + 2, lines.size());
        const std::vector<std::string> footer(lines.begin() + static_cast<long>(start), lines.end());
        footer_sizes.insert(footer.size());
        ASSERT_GE(footer.size(), 6u);
        EXPECT_EQ(footer[0], "");
        EXPECT_EQ(footer[2], "");
        bool is_a_variant = false;
        for (const char* const* variant : footer_variants) {
            auto expected = block_lines(variant);
            const std::vector<std::string> tail(footer.begin() + 3, footer.end());
            std::vector<std::string> with_gloat{cp437_to_utf8(footer_gloat)};
            with_gloat.insert(with_gloat.end(), expected.begin(), expected.end());
            is_a_variant = is_a_variant || tail == expected || tail == with_gloat;
        }
        EXPECT_TRUE(is_a_variant);

        // The disconnect in column 1 of the lower pane's second row.
        const auto disconnect_shown = std::find_if(shown.begin(), shown.end(), [](const Shown& s) {
            return row_text(s.page, 15).rfind("...Automatic Disconnect Completed!", 0) == 0;
        });
        ASSERT_NE(disconnect_shown, shown.end());
        EXPECT_EQ(row_text(disconnect_shown->page, 15),
                  "...Automatic Disconnect Completed!" + std::string(46, ' '));
        const auto plus_shown = std::find_if(disconnect_shown, shown.end(), [](const Shown& s) {
            return row_text(s.page, 15).rfind("...Automatic Disconnect Completed!+++", 0) == 0;
        });
        ASSERT_NE(plus_shown, shown.end());
        EXPECT_EQ(plus_shown->at - disconnect_shown->at, 1'000'000);
        const auto atz_shown = std::find_if(plus_shown, shown.end(), [](const Shown& s) {
            return row_text(s.page, 15) == "...Automatic Disconnect Completed!+++ATZ" + std::string(40, ' ');
        });
        ASSERT_NE(atz_shown, shown.end());
        EXPECT_EQ(atz_shown->at - plus_shown->at, 1'000'000);
        // The dissolve starts 400 ms later, then the screen is cleared.
        ASSERT_GT(shown.size(), static_cast<std::size_t>(atz_shown - shown.begin()) + 1);
        EXPECT_EQ((atz_shown + 1)->at - atz_shown->at, 400'000);
        for (int row = 1; row <= 25; ++row) {
            EXPECT_EQ(row_text(console().page, row), std::string(80, ' ')) << row;
        }
        EXPECT_EQ(console().window.left, 1);
        EXPECT_EQ(console().window.top, 1);
        EXPECT_EQ(console().window.right, 80);
        EXPECT_EQ(console().window.bottom, 25);
    }
    EXPECT_EQ(*footer_sizes.begin(), 6u);
    EXPECT_EQ(*footer_sizes.rbegin(), 9u);
}

TEST_F(ChatShow, AnEnterBeforeTheLastRemarkWasTypedPutsTheDisconnectInTheUpperPane)
{
    run_chat("Esc", 3);
    const bool in_upper_pane = std::any_of(shown.begin(), shown.end(), [](const Shown& s) {
        return row_text(s.page, 4) == "...Automatic Disconnect Completed!+++ATZ" + std::string(40, ' ');
    });
    EXPECT_TRUE(in_upper_pane);
}

}  // namespace
}  // namespace laama
