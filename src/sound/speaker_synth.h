// The speaker's sound, rendered from a timeline of tone changes: a square
// wave centred on the rest level, so that it has no DC offset and silence
// is zero, with every edge a band-limited step (a windowed-sinc step: no
// aliases, nothing above the Nyquist frequency, rise time about 0.02 ms).
// Used by the WAV recorder and the live audio output alike.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "console/program_clock.h"

namespace laama {

class SpeakerSynth {
public:
    static constexpr int sample_rate = 48000;
    // Half-width of a band-limited edge in samples (its ringing; the rise
    // itself takes about one sample).
    static constexpr int edge_half_width = 16;
    static constexpr double amplitude = 8000.0;
    static constexpr int correction_ring_size = 4096;  // a power of two

    // Sample position of a program-clock instant when sample 0 is time 0.
    static constexpr double position_of(Micros at) { return static_cast<double>(at * sample_rate) / 1e6; }

    // From sample position `position` on the speaker sounds `hertz`, or is
    // silent for 0; every change at or after it is dropped. A change that
    // falls where edges were already worked out lands there instead.
    void change_at(double position, unsigned hertz);

    // The next out.size() samples, continuing from the last call.
    void render(std::span<std::int16_t> out);

    // Position of the next sample render() gives.
    std::int64_t rendered() const { return next_sample_; }
    // No tone sounds where rendering stands, and none is scheduled.
    bool silent() const;

private:
    struct Change {
        double position;
        unsigned hertz;
    };
    struct Edge {
        double position;
        double level;  // the level from the edge on
    };

    void generate_edges_until(double position);
    void add_edge(double position, double level);

    std::deque<Change> changes_;
    // Edge generation runs ahead of the output by the edge half-width.
    double generated_until_ = 0.0;
    unsigned hertz_ = 0;
    double phase_ = 0.0;  // cycles, [0, 1): the first half is high
    double level_ = 0.0;
    // Output side: level steps not yet reached, and the band-limiting
    // corrections of samples not yet given, indexed by sample modulo size.
    std::deque<Edge> pending_levels_;
    double output_level_ = 0.0;
    std::vector<double> corrections_ = std::vector<double>(correction_ring_size, 0.0);
    std::int64_t next_sample_ = 0;
};

}  // namespace laama
