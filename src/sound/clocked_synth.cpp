#include "sound/clocked_synth.h"

#include <cmath>

namespace laama {

namespace {

// How far the output's clock may drift from the program clock before the
// two are lined up again (while the speaker is silent).
constexpr double resync_limit_us = 10'000;

}  // namespace

void ClockedSynth::line_up(Micros now)
{
    if (!lined_up_) {
        offset_samples_ = smoothed_offset_ = ideal_offset(now);
        lined_up_ = true;
    }
}

void ClockedSynth::line_up_again(Micros now)
{
    lined_up_ = false;
    line_up(now);
}

void ClockedSynth::change_at(Micros at, unsigned hertz)
{
    synth_.change_at(sample_position(at), hertz);
}

void ClockedSynth::render(Micros now, std::span<std::int16_t> samples)
{
    line_up(now);
    // Requests come in bursts; follow the average, not each one.
    smoothed_offset_ += (ideal_offset(now) - smoothed_offset_) * 0.05;
    if (std::abs(smoothed_offset_ - offset_samples_) > resync_limit_us * samples_per_us && synth_.silent()) {
        offset_samples_ = smoothed_offset_;
    }
    synth_.render(samples);
}

double ClockedSynth::ideal_offset(Micros now) const
{
    return static_cast<double>(synth_.rendered()) + lead_samples_ - static_cast<double>(now) * samples_per_us;
}

}  // namespace laama
