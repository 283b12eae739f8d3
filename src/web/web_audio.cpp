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
// clang-format on

namespace laama {

namespace {

// The page keeps about this many samples queued ahead of the output, and
// asks for more a block at a time.
constexpr int queued_samples = 1024;
constexpr int block_samples = 256;

// Samples are made when the page's audio output asks for them (see
// ClockedSynth); the output starts with the first key, so tones before it
// leave only the one in force then.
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
        return samples_.data();
    }

private:
    ClockedSynth synth_;
    unsigned tone_before_start_ = 0;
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
