#include "web/web_audio.h"

#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "console/console_state.h"
#include "sound/speaker_synth.h"

// clang-format off
EM_JS(void, page_attach_audio, (void* sink), {
    laamaPage.attachAudio(sink);
});
// clang-format on

namespace laama {

namespace {

constexpr double samples_per_us = SpeakerSynth::sample_rate / 1e6;
// The page keeps about this many samples queued ahead of the output, and
// asks for more a block at a time.
constexpr int queued_samples = 1024;
constexpr int block_samples = 256;
// Rendering runs behind the program clock by this much, so that a tone
// change reaches the synthesiser before its samples are made.
constexpr double jitter_margin_us = 4000;
constexpr double lead_samples =
    queued_samples + block_samples + SpeakerSynth::edge_half_width + jitter_margin_us * samples_per_us;
// How far the audio clock may drift from the program clock before the two
// are lined up again (while the speaker is silent).
constexpr double resync_limit_us = 10'000;

// Tone changes are stamped on the program clock; samples are made when the
// page's audio output asks for them. A program instant maps to the sample
// that is made `lead` after it.
class WebAudio final : public SpeakerSink {
public:
    WebAudio() { page_attach_audio(this); }
    ~WebAudio() override { page_attach_audio(nullptr); }
    WebAudio(const WebAudio&) = delete;
    WebAudio& operator=(const WebAudio&) = delete;

    void tone_from(Micros at, unsigned hertz) override
    {
        if (!lined_up_) {
            tone_before_start_ = hertz;
            return;
        }
        synth_.change_at(offset_samples_ + static_cast<double>(at) * samples_per_us, hertz);
    }

    void finish(Micros at) override { tone_from(at, 0); }

    const std::int16_t* render(int count)
    {
        const Micros now = console_run().front_end->now();
        if (!lined_up_) {
            offset_samples_ = smoothed_offset_ = ideal_offset(now);
            lined_up_ = true;
            if (tone_before_start_ != 0) {
                synth_.change_at(offset_samples_ + static_cast<double>(now) * samples_per_us, tone_before_start_);
            }
        }
        // Requests come in bursts; follow the average, not each one.
        smoothed_offset_ += (ideal_offset(now) - smoothed_offset_) * 0.05;
        if (std::abs(smoothed_offset_ - offset_samples_) > resync_limit_us * samples_per_us && synth_.silent()) {
            offset_samples_ = smoothed_offset_;
        }
        samples_.resize(static_cast<std::size_t>(count));
        synth_.render(samples_);
        return samples_.data();
    }

private:
    double ideal_offset(Micros now) const
    {
        return static_cast<double>(synth_.rendered()) + lead_samples - static_cast<double>(now) * samples_per_us;
    }

    SpeakerSynth synth_;
    bool lined_up_ = false;
    unsigned tone_before_start_ = 0;
    double offset_samples_ = 0.0;
    double smoothed_offset_ = 0.0;
    std::vector<std::int16_t> samples_;
};

}  // namespace

std::unique_ptr<SpeakerSink> make_web_audio() { return std::make_unique<WebAudio>(); }

}  // namespace laama

extern "C" {

// The next `count` samples for the page's audio output (16-bit, 48000 Hz).
EMSCRIPTEN_KEEPALIVE const std::int16_t* laama_render_audio(void* sink, int count)
{
    return static_cast<laama::WebAudio*>(sink)->render(count);
}

}
