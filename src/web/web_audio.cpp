#include "web/web_audio.h"

#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "console/console_state.h"
#include "console/program_clock.h"
#include "sound/clocked_synth.h"

// clang-format off
EM_JS(void, page_attach_audio, (void* sink), {
    laamaPage.attachAudio(sink);
});
EM_JS(void, page_pause_audio, (int paused), {
    laamaPage.pauseAudio(paused !== 0);
});
// clang-format on

namespace laama {

namespace {

// The page keeps about this many samples queued ahead of the output, and
// asks for more a block at a time.
constexpr int queued_samples = 1024;
constexpr int block_samples = 256;
// Silence this long has pushed every sounding sample out of the queue, so
// the output can pause without cutting a tone's end.
constexpr int pause_after_silent_samples = queued_samples + 2 * block_samples;

// Samples are made when the page's audio output asks for them (see
// ClockedSynth); the output starts with the first key, so tones before it
// leave only the one in force then. While the speaker is silent the output
// pauses, costing nothing; the next tone resumes it and maps the clock
// afresh, so it sounds after the usual lead.
class WebAudio final : public SpeakerSink {
public:
    WebAudio()
    {
        synth_.set_queued_samples(queued_samples + block_samples);
        page_attach_audio(this);
    }
    ~WebAudio() override { page_attach_audio(nullptr); }
    WebAudio(const WebAudio&) = delete;
    WebAudio& operator=(const WebAudio&) = delete;

    void tone_from(Micros at, unsigned hertz) override
    {
        if (!synth_.lined_up()) {
            tone_before_start_ = hertz;
            return;
        }
        if (paused_ && hertz != 0) {
            synth_.line_up_again(console_run().front_end->now());
            paused_ = false;
            silent_samples_ = 0;
            page_pause_audio(0);
        }
        synth_.change_at(at, hertz);
    }

    void finish(Micros at) override { tone_from(at, 0); }

    const std::int16_t* render(int count)
    {
        const Micros now = console_run().front_end->now();
        if (!synth_.lined_up()) {
            synth_.line_up(now);
            if (tone_before_start_ != 0) {
                synth_.change_at(now, tone_before_start_);
            }
        }
        samples_.resize(static_cast<std::size_t>(count));
        synth_.render(now, samples_);
        silent_samples_ = synth_.silent() ? silent_samples_ + count : 0;
        if (!paused_ && silent_samples_ >= pause_after_silent_samples) {
            paused_ = true;
            page_pause_audio(1);
        }
        return samples_.data();
    }

private:
    ClockedSynth synth_;
    unsigned tone_before_start_ = 0;
    std::vector<std::int16_t> samples_;
    int silent_samples_ = 0;
    bool paused_ = false;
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
