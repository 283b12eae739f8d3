/*
 * Turns queued tone changes into samples in two stages. For each chunk, render first has
 * generate_edges_until walk the square wave to 16 samples past the chunk's end; add_edge queues
 * each new level and adds the edge's rounding to a ring of corrections. The output loop then sums
 * level and correction and clears the slot. Both stages only move forward, so a change must be
 * queued before edge generation has passed its position to land exactly there.
 */
#include "sound/speaker_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace laama {

namespace {

constexpr int table_steps_per_sample = 256;
constexpr int table_size = 2 * SpeakerSynth::edge_half_width * table_steps_per_sample + 1;
// Cut-off of the edges' low-pass as a fraction of the sample rate: with a
// Blackman window of this width the stop band begins at the Nyquist
// frequency.
constexpr double cutoff = 0.41;

// The band-limited unit step minus the ideal one, at
// t = -half_width .. +half_width samples from the edge.
const std::array<double, table_size>& edge_residuals()
{
    static const auto table = [] {
        constexpr double half_width = SpeakerSynth::edge_half_width;
        std::array<double, table_size> kernel{};
        for (int i = 0; i < table_size; ++i) {
            const double t = static_cast<double>(i) / table_steps_per_sample - half_width;
            const double x = std::numbers::pi * 2.0 * cutoff * t;
            const double sinc = t == 0.0 ? 1.0 : std::sin(x) / x;
            const double w = std::numbers::pi * t / half_width;
            kernel[i] = sinc * (0.42 + 0.5 * std::cos(w) + 0.08 * std::cos(2.0 * w));
        }
        std::array<double, table_size> step{};
        double sum = 0.0;
        // Trapezoid sum of the kernel. The spacing of 1/256 can be left out because dividing by
        // the final sum cancels it; that also ends the step at 1, so the residual is 0 at both
        // ends.
        for (int i = 1; i < table_size; ++i) {
            sum += 0.5 * (kernel[i - 1] + kernel[i]);
            step[i] = sum;
        }
        std::array<double, table_size> residual{};
        const int zero = table_size / 2;
        for (int i = 0; i < table_size; ++i) {
            residual[i] = step[i] / sum - (i >= zero ? 1.0 : 0.0);
        }
        return residual;
    }();
    return table;
}

double edge_residual(double t)
{
    const auto& table = edge_residuals();
    const double index = (t + SpeakerSynth::edge_half_width) * table_steps_per_sample;
    if (index <= 0.0 || index >= table_size - 1) {
        return 0.0;
    }
    const auto below = static_cast<int>(index);
    const double fraction = index - below;
    // Just before the edge the ideal step is still 0: interpolate the
    // band-limited step there, not across the jump of the residual.
    if (below == table_size / 2 - 1) {
        // The entry at the edge is -0.5, with the ideal step's 1 already taken off; adding it back
        // makes this side rise towards +0.5.
        return table[below] + (table[below + 1] + 1.0 - table[below]) * fraction;
    }
    return table[below] + (table[below + 1] - table[below]) * fraction;
}

}  // namespace

void SpeakerSynth::change_at(double position, unsigned hertz)
{
    position = std::max(position, generated_until_);
    // Keeps the queue in strictly rising order: with changes at 100 and 200, a new one at 150
    // drops 200 and leaves 100, 150.
    while (!changes_.empty() && changes_.back().position >= position) {
        changes_.pop_back();
    }
    changes_.push_back(Change{position, hertz});
}

bool SpeakerSynth::silent() const
{
    // hertz_ runs ahead of the output, so it can be 0 while the tone's last edge still waits in
    // pending_levels_.
    return hertz_ == 0 && output_level_ == 0.0 && pending_levels_.empty() &&
           std::all_of(changes_.begin(), changes_.end(), [](const Change& change) { return change.hertz == 0; });
}

void SpeakerSynth::add_edge(double position, double level)
{
    const double step = level - level_;
    level_ = level;
    pending_levels_.push_back(Edge{position, level});
    // An edge at 100.25 touches samples 85 to 116. Those already given are skipped, as their slots
    // now stand for samples 4096 later.
    const auto first = static_cast<std::int64_t>(std::ceil(position - edge_half_width));
    const auto last = static_cast<std::int64_t>(std::floor(position + edge_half_width));
    for (std::int64_t k = std::max(first, next_sample_); k <= last; ++k) {
        corrections_[static_cast<std::size_t>(k & (correction_ring_size - 1))] +=
            step * edge_residual(static_cast<double>(k) - position);
    }
}

void SpeakerSynth::generate_edges_until(double target)
{
    while (generated_until_ < target) {
        double segment_end = target;
        const bool reaches_change = !changes_.empty() && changes_.front().position <= target;
        if (reaches_change) {
            segment_end = std::max(changes_.front().position, generated_until_);
        }
        if (hertz_ != 0) {
            const double cycles_per_sample = static_cast<double>(hertz_) / sample_rate;
            for (;;) {
                const double boundary = phase_ < 0.5 ? 0.5 : 1.0;
                // At 440 Hz a half cycle lasts 0.5 / (440 / 48000), about 54.5 samples. The max
                // keeps rounding in phase_ from placing an edge before the point already reached.
                const double edge = std::max(generated_until_ + (boundary - phase_) / cycles_per_sample, generated_until_);
                if (edge > segment_end) {
                    break;
                }
                generated_until_ = edge;
                phase_ = boundary == 1.0 ? 0.0 : 0.5;
                add_edge(edge, phase_ == 0.0 ? amplitude : -amplitude);
            }
            phase_ += (segment_end - generated_until_) * cycles_per_sample;
        }
        generated_until_ = segment_end;
        if (!reaches_change) {
            break;
        }
        const unsigned hertz = changes_.front().hertz;
        changes_.pop_front();
        // Between two tones no edge is added and the phase runs on, so the pitch changes without a
        // jump in level.
        if (hertz == 0 && hertz_ != 0) {
            add_edge(segment_end, 0.0);
        } else if (hertz != 0 && hertz_ == 0) {
            // A tone starts at the beginning of its high half.
            phase_ = 0.0;
            add_edge(segment_end, amplitude);
        }
        hertz_ = hertz;
    }
}

void SpeakerSynth::render(std::span<std::int16_t> out)
{
    // Edges lie up to 16 samples past a chunk of 4032 and reach 16 further, 4064 at most, so no
    // slot of the ring serves two samples at once.
    constexpr std::size_t max_chunk = correction_ring_size - 4 * edge_half_width;
    while (!out.empty()) {
        const std::size_t count = std::min(out.size(), max_chunk);
        const std::int64_t end = next_sample_ + static_cast<std::int64_t>(count);
        generate_edges_until(static_cast<double>(end + edge_half_width));
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t k = next_sample_ + static_cast<std::int64_t>(i);
            while (!pending_levels_.empty() && pending_levels_.front().position <= static_cast<double>(k)) {
                output_level_ = pending_levels_.front().level;
                pending_levels_.pop_front();
            }
            double& correction = corrections_[static_cast<std::size_t>(k & (correction_ring_size - 1))];
            // A tone starting at position 0 gives about 4000 for sample 0: the level is already
            // 8000 and the correction is 8000 * -0.5.
            const double value = std::round(output_level_ + correction);
            correction = 0.0;
            out[i] = static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
        }
        next_sample_ = end;
        out = out.subspan(count);
    }
}

}  // namespace laama
