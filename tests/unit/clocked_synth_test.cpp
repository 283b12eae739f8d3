// Live audio's mapping of the program clock onto the samples: it follows
// the output's average pace, and is lined up again only while silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/program_clock.h"
#include "sound/clocked_synth.h"

namespace laama {
namespace {

constexpr Micros block_us = 10'000;
constexpr int block_samples = 480;  // 10 ms at 48000 Hz
constexpr int blocks = 300;
constexpr int change_block = 50;
// How far the mapping may stand from the output's pace before it is lined
// up again: 10 ms of samples.
constexpr double resync_limit_samples = 480;

struct SyncCase {
    const char* name;
    // How late the requests from change_block on come; the last value holds
    // for the rest of the run.
    std::vector<Micros> late_us;
    int extra_samples;     // asked for once more at change_block
    Micros tone_until_us;  // 0: silent all along; no_deadline: the tone never stops
    bool follows_output;   // else the mapping made at the start is kept
};

TEST(ClockedSynth, MappingFollowsTheOutputsAveragePaceAndMovesOnlyInSilence)
{
    const SyncCase cases[] = {
        {"requests on pace", {0}, 0, 0, false},
        {"a request 30 ms late, then a burst that catches up", {30'000, 20'000, 10'000, 0}, 0, 0, false},
        {"requests 5 ms late from then on", {5'000}, 0, 0, false},
        {"requests 30 ms late from then on", {30'000}, 0, 0, true},
        {"one request takes 30 ms of samples more", {0}, 1440, 0, true},
        {"requests 30 ms late while a tone sounds", {30'000}, 0, no_deadline, false},
        {"requests 30 ms late, then the tone stops", {30'000}, 0, 1'500'000, true},
    };
    for (const auto& c : cases) {
        ClockedSynth synth;
        synth.set_queued_samples(1024);
        synth.line_up(0);
        if (c.tone_until_us != 0) {
            synth.change_at(0, 440);
            if (c.tone_until_us != no_deadline) {
                synth.change_at(c.tone_until_us, 0);
            }
        }
        std::vector<std::int16_t> samples;
        std::int64_t rendered = 0;
        double output_offset = 0;  // where the last request put the program clock among the samples
        for (int block = 0; block < blocks; ++block) {
            Micros now = block * block_us;
            if (block >= change_block) {
                now += c.late_us[std::min<std::size_t>(block - change_block, c.late_us.size() - 1)];
            }
            output_offset = static_cast<double>(rendered) + synth.lead_samples() -
                            static_cast<double>(now) * ClockedSynth::samples_per_us;
            samples.resize(block_samples + (block == change_block ? c.extra_samples : 0));
            synth.render(now, samples);
            rendered += static_cast<std::int64_t>(samples.size());
        }
        constexpr Micros at = 5'000'000;
        const double at_samples = static_cast<double>(at) * ClockedSynth::samples_per_us;
        if (c.follows_output) {
            EXPECT_NEAR(synth.sample_position(at), output_offset + at_samples, resync_limit_samples) << c.name;
        } else {
            EXPECT_NEAR(synth.sample_position(at), synth.lead_samples() + at_samples, 1e-6) << c.name;
        }
    }
}

}  // namespace
}  // namespace laama
