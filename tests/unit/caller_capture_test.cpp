/*
 * Pins down how a caller's outside text becomes part of a capture file name. Tables of inputs and
 * exact results cover the reducing step on its own first, then whole names built from node, time,
 * handle and attempt number. A last sweep over many attempts looks for two that share a name. The
 * tests touch no disk: they compare strings, and hold each built name to max_capture_name_bytes.
 */
#include "door/caller_capture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace laama {
namespace {

TEST(CallerCapture, OutsideBytesAreReducedToSafeFileNameCharacters)
{
    struct Case {
        std::string text;
        std::size_t max_bytes;
        std::string expected;
    };
    // Runs of unwanted bytes become one underscore, and separators at either end go. The cut comes
    // before the last trim: "Kalle Koodari" at 6 bytes is first "Kalle_", then "Kalle". Dots
    // inside a name stay, as in "a..b". The text with a zero byte gives its length, since a plain
    // literal would end at "a".
    const std::vector<Case> cases = {
        {"Kalle", 12, "Kalle"},
        {"Kalle Koodari", 20, "Kalle_Koodari"},
        {"Kalle   Koodari", 20, "Kalle_Koodari"},
        {"Kalle Koodari", 8, "Kalle_Ko"},
        {"Kalle Koodari", 6, "Kalle"},  // no separator left at the cut
        {"../../etc/passwd", 20, "etc_passwd"},
        {"/", 12, ""},
        {"..", 12, ""},
        {"-rf", 12, "rf"},
        {".hidden", 12, "hidden"},
        {"a..b", 12, "a..b"},
        {"\x1b[2Jevil\x07", 12, "2Jevil"},
        {"\x8e" "ij\x84", 12, "ij"},  // CP437 letters
        {"\xc3\x84ij\xc3\xa4", 12, "ij"},  // UTF-8 letters
        {"\xff\xfe\xc3", 12, ""},
        {std::string("a\0b", 3), 12, "a_b"},
        {std::string(4096, 'k'), 12, std::string(12, 'k')},
        {"192.0.2.7", 15, "192.0.2.7"},
        {"2001:db8::1", 15, "2001_db8_1"},
        {"", 12, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reduced_name_part(c.text, c.max_bytes), c.expected) << ::testing::PrintToString(c.text);
    }
}

TEST(CallerCapture, NamesCarryNodeTimeAndHandleWithinTheEndScreensRoom)
{
    std::tm time{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 print as 2601 in the expected
    // names.
    time.tm_year = 126;
    time.tm_mon = 0;
    time.tm_mday = 15;
    time.tm_hour = 14;
    time.tm_min = 30;
    time.tm_sec = 5;
    struct Case {
        CaptureNaming naming;
        int attempt;
        std::string expected;
    };
    // The longest names expected here have 33 characters. Attempt 12 adds "-12", so the handle
    // shrinks from the 12 characters of "Kalle_Koodar" to the 9 of "Kalle_Koo" and the total stays
    // the same. A handle that reduces to nothing becomes "caller", an empty node "node".
    const std::vector<Case> cases = {
        {{"n3", "Kalle", true, time}, 1, "n3-260115-143005-Kalle.cap"},
        {{"n3", "Kalle", true, time}, 2, "n3-260115-143005-Kalle-2.cap"},
        {{"n3", "Kalle Koodari the Great", true, time}, 1, "n3-260115-143005-Kalle_Koodar.cap"},
        {{"n3", "Kalle Koodari the Great", true, time}, 12, "n3-260115-143005-Kalle_Koo-12.cap"},
        {{"n3", "../..", true, time}, 1, "n3-260115-143005-caller.cap"},
        {{"n3", std::string(4096, '\x1b'), true, time}, 1, "n3-260115-143005-caller.cap"},
        {{"192.0.2.7", "", false, time}, 1, "192.0.2.7-260115-143005.cap"},
        {{"203.0.113.200", "", false, time}, 3, "203.0.113.200-260115-143005-3.cap"},
        {{"/../", "", false, time}, 1, "node-260115-143005.cap"},
        // A number without room of its own takes it from the handle, then from the node's last parts.
        {{"n3", "Kalle", true, time}, 100000, "n3-260115-143005-Kalle-100000.cap"},
        {{"n3", "Kalle", true, time}, 1000000, "n3-260115-143005-Kall-1000000.cap"},
        {{"192.168.100.200", "", false, time}, 2, "192.168.100-260115-143005-2.cap"},
        {{"192.168.100.200", "", false, time}, 2147483647, "192-260115-143005-2147483647.cap"},
        {{"n99999", "Kalle", true, time}, 2147483647, "n999-260115-143005-2147483647.cap"},
    };
    for (const auto& c : cases) {
        const std::string name = caller_capture_name(c.naming, c.attempt);
        EXPECT_EQ(name, c.expected) << c.naming.node << " " << ::testing::PrintToString(c.naming.handle);
        EXPECT_LE(name.size(), max_capture_name_bytes) << name;
    }
}

TEST(CallerCapture, EveryAttemptNamesAnotherFile)
{
    for (const CaptureNaming& naming : {CaptureNaming{"192.168.100.200", "", false, {}},
                                        CaptureNaming{"n3", "Kalle Koodari the Great", true, {}}}) {
        std::set<std::string> names;
        // The time is fixed, so the number alone tells the names apart. Going to 20000 takes it
        // from one digit to five, and the text before it gets shorter on the way.
        for (int attempt = 1; attempt <= 20000; ++attempt) {
            const std::string name = caller_capture_name(naming, attempt);
            ASSERT_LE(name.size(), max_capture_name_bytes) << name;
            // insert gives false in second when the name is already there; the assertion stops at
            // the first repeat.
            ASSERT_TRUE(names.insert(name).second) << name;
        }
    }
}

}  // namespace
}  // namespace laama
