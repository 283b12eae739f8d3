/*
 * Checks noise_burst and speech_line by what they leave on a test console: tones, pages, cursor,
 * random state and program time. Each test calls attach first, which builds the console with a
 * script of keys and adds the tone recorder to its speaker. While the effect runs, the front end
 * collects pages in presented and at_keys, and the test reads them afterwards together with the
 * live console. Durations are compared on the program clock, so many of them can be exact.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console/program_clock.h"
#include "console/screen_page.h"
#include "console/speaker.h"
#include "screens/effects.h"
#include "screens/speech_line.h"
#include "text/cp437.h"
#include "test_console.h"

namespace laama {
namespace {

// The defaulted comparison is what lets whole vectors of changes be compared in one ASSERT_EQ. A
// hertz of 0 means the speaker falls silent.
struct ToneChange {
    Micros at;
    unsigned hertz;
    bool operator==(const ToneChange&) const = default;
};

// Appends to a vector owned by the fixture, so a test can read or clear the changes while the
// recorder stays attached. The vector must outlive it.
class ToneRecorder final : public SpeakerSink {
public:
    explicit ToneRecorder(std::vector<ToneChange>& changes) : changes_(changes) {}
    void tone_from(Micros at, unsigned hertz) override { changes_.push_back({at, hertz}); }

private:
    std::vector<ToneChange>& changes_;
};

// The generator stepped by hand, to count and predict draws.
struct ReferenceRandom {
    std::uint32_t state;
    int next()
    {
        state = state * 22695477u + 1u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

class Effects : public ::testing::Test {
protected:
    void attach(const char* keys = "")
    {
        // The console has to exist before the next statement, which reaches its speaker through
        // console().
        attached.emplace(std::make_unique<testing::RecordingFrontEnd>(presented, &at_keys), parse_key_script(keys, "test"),
                         true);
        console().speaker.add_sink(tone_recorder);
    }

    static Micros now() { return console_run().front_end->now(); }
    static std::uint8_t bottom_character(const Page& page, int column) { return page[cell_offset(column, 25)]; }
    static std::uint8_t bottom_attribute(const Page& page, int column)
    {
        return page[cell_offset(column, 25) + 1];
    }
    // Columns count from 1 and both ends are included. The page holds one CP437 byte per
    // character, so the text is converted to compare with the UTF-8 literals.
    static std::string bottom_text(const Page& page, int first, int last)
    {
        std::string bytes;
        for (int column = first; column <= last; ++column) {
            bytes += static_cast<char>(bottom_character(page, column));
        }
        return cp437_to_utf8(bytes);
    }
    static void fill_bottom_row(std::uint8_t character, std::uint8_t attribute)
    {
        for (int column = 1; column <= 80; ++column) {
            console().page[cell_offset(column, 25)] = character;
            console().page[cell_offset(column, 25) + 1] = attribute;
        }
    }

    std::vector<testing::Shown> presented;
    std::vector<testing::Shown> at_keys;
    std::vector<ToneChange> tones;
    ToneRecorder tone_recorder{tones};
    // Declared last so that it is destroyed first, while the vectors and the recorder it was given
    // still exist.
    std::optional<testing::TestConsole> attached;
};

TEST_F(Effects, NoiseBurstOfZeroIsSilentAndDrawsNothing)
{
    attach();
    srand(777);
    noise_burst(0);
    EXPECT_TRUE(tones.empty());
    // A single draw would have changed the seed, so an equal state proves that none was made.
    EXPECT_EQ(console().random_state, 777u);
    EXPECT_EQ(now(), 0);
}

// Three draws shape a chirp: an odd first one holds the 50 Hz tone 5 ms longer, an odd second one
// adds 20 ms of silence, and a third divisible by 100 adds another 20 ms. The order matters, since
// swapping two draws gives other timings for the same seed.
TEST_F(Effects, ChirpPlaysItsTonesAndPausesByItsThreeDrawsInOrder)
{
    attach();
    bool long_tail_seen = false;
    for (unsigned seed = 0; seed < 1000; ++seed) {
        srand(seed);
        ReferenceRandom reference{seed};
        const bool tone_tail = reference.next() % 2 != 0;
        const bool long_silence = reference.next() % 2 != 0;
        const bool extra_pause = reference.next() % 100 == 0;
        long_tail_seen = long_tail_seen || extra_pause;

        tones.clear();
        const Micros start = now();
        noise_burst(1);
        // Without the tail the 50 Hz tone and the silence both fall at 4 ms, and both changes are
        // still expected. With it the silence comes at 9 ms.
        const Micros tail_end = start + (4 + (tone_tail ? 5 : 0)) * 1000;
        const std::vector<ToneChange> expected = {
            {start, 2000}, {start + 2000, 500}, {start + 4000, 50}, {tail_end, 0}};
        ASSERT_EQ(tones, expected) << "seed " << seed;
        const Micros pauses_ms = 4 + (tone_tail ? 5 : 0) + (long_silence ? 20 : 0) + 20 + (extra_pause ? 20 : 0);
        ASSERT_EQ(now() - start, pauses_ms * 1000) << "seed " << seed;
        ASSERT_EQ(console().random_state, reference.state) << "seed " << seed;
        ASSERT_EQ(console().speaker.tone_hz(), 0u);
    }
    // Guards the test itself: the pause with odds of 1 in 100 must turn up among the seeds, or it
    // would go unchecked.
    EXPECT_TRUE(long_tail_seen);
}

// The bounds are the sums of the chirp's pauses: 4 + 20 = 24 ms at least and 4 + 5 + 20 + 20 + 20
// = 69 ms at most. Ten chirps thus take 240 to 690 ms and 30 draws.
TEST_F(Effects, BurstLastsBetween24And69MsPerChirpAndEndsSilent)
{
    attach();
    for (const std::int16_t chirps : {2, 10, 40}) {
        ReferenceRandom reference{console().random_state};
        const Micros start = now();
        noise_burst(chirps);
        for (int draw = 0; draw < 3 * chirps; ++draw) {
            reference.next();
        }
        EXPECT_EQ(console().random_state, reference.state) << chirps;
        EXPECT_GE(now() - start, 24'000 * chirps) << chirps;
        EXPECT_LE(now() - start, 69'000 * chirps) << chirps;
        EXPECT_EQ(console().speaker.tone_hz(), 0u);
    }
}

TEST_F(Effects, LeftSpeakerAlternatesCyanAndWhiteAndSlidesLeft)
{
    attach("Space");
    fill_bottom_row('x', 0x4E);
    // speech_line blanks only columns 1 to 79, so an 'x' left here would slide into the text.
    console().page[cell_offset(80, 25)] = ' ';
    const Micros start = now();
    speech_line(0, "MOODEMI !!");

    ASSERT_EQ(at_keys.size(), 1u);
    const Page& shown = at_keys[0].page;
    EXPECT_EQ(bottom_text(shown, 1, 80), "MOODEMI !!" + std::string(70, ' '));
    for (int column = 1; column <= 10; ++column) {
        EXPECT_EQ(bottom_attribute(shown, column), column % 2 == 1 ? 11 : 15) << column;
    }
    for (int column = 11; column <= 80; ++column) {
        // Blanking replaces characters only, so cells past the text keep the attribute they had.
        EXPECT_EQ(bottom_attribute(shown, column), 0x4E) << column;
    }
    EXPECT_EQ(console().cursor_column, 3);
    EXPECT_EQ(console().cursor_row, 24);

    // One page per slide step; each moves the letters one column left and
    // keeps the colours where they were written.
    ASSERT_GE(presented.size(), 78u);
    // steps[n] is the page after n + 1 moves: steps[4] has lost five letters, which leaves "MI
    // !!".
    const std::vector<testing::Shown> steps(presented.end() - 78, presented.end());
    EXPECT_EQ(bottom_text(steps[0].page, 1, 10), "OODEMI !! ");
    EXPECT_EQ(bottom_attribute(steps[0].page, 1), 11);
    EXPECT_EQ(bottom_text(steps[4].page, 1, 10), "MI !!     ");
    EXPECT_EQ(bottom_text(steps[77].page, 1, 80), std::string(80, ' '));
    for (int column = 1; column <= 10; ++column) {
        EXPECT_EQ(bottom_attribute(steps[77].page, column), column % 2 == 1 ? 11 : 15) << column;
    }
    // 78 moves of 5 ms make 390 ms; the scripted key adds no time.
    EXPECT_EQ(now() - start, 78 * 5'000);
}

TEST_F(Effects, RightSpeakerUsesGreenAndYellowFromItsColumnAndSlidesRight)
{
    attach("Space");
    // The text must be in CP437, where Ä is one byte and so one cell. Its 25 characters after
    // column 54 fill columns 55 to 79.
    const char* text = "MITÄ SAIT JOULULAHJAKS ??"_cp;
    speech_line(54, text);

    const Page& shown = at_keys.at(0).page;
    EXPECT_EQ(bottom_text(shown, 1, 54), std::string(54, ' '));
    EXPECT_EQ(bottom_text(shown, 55, 79), "MITÄ SAIT JOULULAHJAKS ??");
    for (int column = 55; column <= 79; ++column) {
        EXPECT_EQ(bottom_attribute(shown, column), (column - 55) % 2 == 0 ? 10 : 14) << column;
    }
    EXPECT_EQ(bottom_attribute(shown, 54), 0x07);

    const std::vector<testing::Shown> steps(presented.end() - 78, presented.end());
    EXPECT_EQ(bottom_text(steps[0].page, 55, 80), " MITÄ SAIT JOULULAHJAKS ??");
    EXPECT_EQ(bottom_attribute(steps[0].page, 56), 14);
    EXPECT_EQ(bottom_text(steps[77].page, 1, 80), std::string(80, ' '));
}

TEST_F(Effects, EmptyLineBlanksTheRowButColumn80AndStillWaits)
{
    attach("\"k\"");
    fill_bottom_row('x', 0x07);
    speech_line(0, "");
    ASSERT_EQ(at_keys.size(), 1u);
    EXPECT_EQ(bottom_text(at_keys[0].page, 1, 80), std::string(79, ' ') + "x");
    // The one scripted key is gone, so the empty line did wait for it and read it.
    EXPECT_EQ(kbhit(), 0);
}

// The text has 56 characters and starts at column 26, so the last would be in column 81. That is
// byte 80 * 25 * 2 = 4000, just past the visible cells, and the slide leaves it there.
TEST_F(Effects, CharactersPastColumn80GoToTheUnseenBytesAndStay)
{
    attach("Space");
    const std::string text = "MÄ TUUN TÄNÄÄN KOULUN JÄLKEEN LAITTAAN SEN SULLE !!!!!!!";
    // The converted text is a temporary that lives until the call returns, so the pointer is good
    // only that long.
    speech_line(25, utf8_to_cp437(text)->c_str());

    const Page& shown = at_keys.at(0).page;
    EXPECT_EQ(bottom_text(shown, 26, 80), "MÄ TUUN TÄNÄÄN KOULUN JÄLKEEN LAITTAAN SEN SULLE !!!!!!");
    // Colours follow the index in the text, not the column.
    EXPECT_EQ(bottom_attribute(shown, 26), 10);
    EXPECT_EQ(bottom_attribute(shown, 27), 14);
    EXPECT_EQ(shown[4000], '!');
    EXPECT_EQ(shown[4001], 14);
    EXPECT_EQ(bottom_text(console().page, 1, 80), std::string(80, ' '));
    EXPECT_EQ(console().page[4000], '!');
}

TEST_F(Effects, MonitorWindowKeepsTheCursorAndColoursForTheNextText)
{
    attach("Space");
    window(13, 4, 60, 14);
    textcolor(13);
    gotoxy(5, 2);
    speech_line(40, "SE ON SEMMONEN JOHON VOI SOITTAA !!");
    // gotoxy counts from the window's corner: column 13 + 5 - 1 = 17 and row 4 + 2 - 1 = 5. The
    // bottom row lies outside the window, so the speech must leave both window and cursor as they
    // were.
    EXPECT_EQ(console().cursor_column, 17);
    EXPECT_EQ(console().cursor_row, 5);
    cprintf("X");
    EXPECT_EQ(console().page[cell_offset(17, 5)], 'X');
    EXPECT_EQ(console().page[cell_offset(17, 5) + 1], 13);
}

// An arrow key arrives as 0 and then a scan code, 72 for Up. speech_line reads one code, so the
// second is still waiting and would end the next wait at once.
TEST_F(Effects, TwoCodeKeyLeavesItsScanCodeForTheNextWait)
{
    attach("Up");
    speech_line(0, "MOODEMI !!");
    EXPECT_NE(kbhit(), 0);
    EXPECT_EQ(getch(), 72);
}

}  // namespace
}  // namespace laama
