// The audio stream of a video: the speaker's sound, rendered in the same
// blocks as the WAV recorder renders, so the samples are the WAV's exactly,
// and encoded as soon as they are settled.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "console/program_clock.h"
#include "modules/video/muxer.h"
#include "sound/speaker_synth.h"

struct SwrContext;

namespace laama {

class SpeakerAudio {
public:
    // FFmpeg's encoder `name`, mono at the synthesiser's rate, 96 kbit/s
    // unless `set_options` says otherwise.
    SpeakerAudio(Muxer& muxer, const char* name, void (*set_options)(AVCodecContext& context));
    ~SpeakerAudio();
    SpeakerAudio(const SpeakerAudio&) = delete;
    SpeakerAudio& operator=(const SpeakerAudio&) = delete;

    void tone_from(Micros at, unsigned hertz) { synth_.change_at(SpeakerSynth::position_of(at), hertz); }
    // The sound ends at `at`; changes after it are not heard.
    void end_at(Micros at);
    // Encodes the samples settled before `now`.
    void settle_before(Micros now);
    // Encodes every sample up to the end, which was given.
    void send_rest();
    // The frames still in the encoder, into the file.
    void finish();

private:
    struct SwrFree {
        void operator()(SwrContext* context) const;
    };

    void render_block();
    void send_samples(bool at_end);

    Muxer& muxer_;
    CodecContext context_;
    AVStream* stream_ = nullptr;
    std::unique_ptr<SwrContext, SwrFree> converter_;
    FramePtr frame_;
    PacketPtr packet_;
    int frame_size_ = 0;
    bool small_last_frame_ = false;

    SpeakerSynth synth_;
    std::optional<std::int64_t> sound_end_;
    std::vector<std::int16_t> samples_;  // rendered, not yet encoded
    std::int64_t samples_sent_ = 0;
};

}  // namespace laama
