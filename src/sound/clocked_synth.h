// The speaker's synthesiser driven from the program clock for an audio
// output that asks for samples on its own clock.
#pragma once

#include <span>

#include "console/program_clock.h"
#include "sound/speaker_synth.h"

namespace laama {

// Tone changes are stamped on the program clock; samples are made when the
// output asks for them. A program instant maps to the sample that is made
// `lead` after it, so changes keep their spacing exactly; the mapping
// follows the output's average pace and is lined up again only while the
// speaker is silent.
class ClockedSynth {
public:
    // Rendering runs behind the program clock by this much besides what
    // the output keeps queued, so that a tone change reaches the
    // synthesiser before its samples are made.
    static constexpr double jitter_margin_us = 4000;
    static constexpr double samples_per_us = SpeakerSynth::sample_rate / 1e6;

    // `queued_samples`: what the output holds between a rendered sample and
    // the speaker.
    void set_queued_samples(double queued_samples)
    {
        lead_samples_ = queued_samples + SpeakerSynth::edge_half_width + jitter_margin_us * samples_per_us;
    }
    double lead_samples() const { return lead_samples_; }

    bool lined_up() const { return lined_up_; }
    // Maps the program clock onto the samples, the first time only.
    void line_up(Micros now);
    // Maps the program clock afresh at `now`, after the output paused
    // (while the speaker was silent: nothing sounding moves).
    void line_up_again(Micros now);
    // From `at` of the program clock on, `hertz` (0: silent). Lined up first.
    void change_at(Micros at, unsigned hertz);
    // The sample position an instant of the program clock maps to.
    double sample_position(Micros at) const { return offset_samples_ + static_cast<double>(at) * samples_per_us; }
    // The next samples, asked for at `now`; lines up first if need be.
    void render(Micros now, std::span<std::int16_t> samples);
    // No tone sounds where rendering stands, and none is scheduled.
    bool silent() const { return synth_.silent(); }

private:
    double ideal_offset(Micros now) const;

    SpeakerSynth synth_;
    double lead_samples_ = 0.0;
    bool lined_up_ = false;
    double offset_samples_ = 0.0;  // synthesiser position minus the program clock, in samples
    double smoothed_offset_ = 0.0;
};

}  // namespace laama
