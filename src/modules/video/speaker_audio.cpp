/*
 * Turns tone changes into an encoded audio stream. Changes go into synth_; settle_before() renders
 * the blocks that no later change can alter into samples_, and send_samples() cuts these into
 * frames, converts and encodes them. The end needs its order: end_at() sets the sound_end_ that
 * send_rest() reads, and finish() then drains the encoder.
 */
#include "modules/video/speaker_audio.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <span>

namespace laama {

namespace {

// The WAV recorder's blocks.
constexpr int speaker_block_samples = 8192;

}  // namespace

void SpeakerAudio::SwrFree::operator()(SwrContext* context) const { swr_free(&context); }

SpeakerAudio::SpeakerAudio(Muxer& muxer, const char* name, void (*set_options)(AVCodecContext& context))
    : muxer_(muxer), context_(muxer.encoder_context(name)), packet_(av_packet_alloc())
{
    AVCodecContext& context = *context_;
    context.sample_rate = SpeakerSynth::sample_rate;
    context.time_base = AVRational{1, SpeakerSynth::sample_rate};
    av_channel_layout_default(&context.ch_layout, 1);
    // The first sample format the codec lists, or 16-bit when it lists none; converter_ bridges
    // the difference from the synthesiser's 16-bit samples.
    context.sample_fmt = context.codec->sample_fmts != nullptr ? context.codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    context.bit_rate = 96'000;
    // After the defaults, so that it can replace them, and before avcodec_open2(), which fixes the
    // settings.
    set_options(context);
    muxer_.check(avcodec_open2(&context, context.codec, nullptr), name);
    stream_ = muxer_.add_stream(context);
    // An encoder that takes frames of any length reports 0 here.
    frame_size_ = context.frame_size > 0 ? context.frame_size : speaker_block_samples;
    small_last_frame_ = (context.codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0 ||
                        (context.codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
    SwrContext* converter = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    muxer_.check(swr_alloc_set_opts2(&converter, &context.ch_layout, context.sample_fmt, context.sample_rate, &mono,
                                     AV_SAMPLE_FMT_S16, SpeakerSynth::sample_rate, 0, nullptr),
                 "sample conversion");
    converter_.reset(converter);
    muxer_.check(swr_init(converter_.get()), "sample conversion");
    frame_.reset(av_frame_alloc());
    if (!frame_ || !packet_) {
        muxer_.fail("out of memory");
    }
}

SpeakerAudio::~SpeakerAudio() = default;

void SpeakerAudio::end_at(Micros at)
{
    // The first end given stands: both the sound sink and the finishing of the video call this.
    if (!sound_end_) {
        synth_.change_at(SpeakerSynth::position_of(at), 0);
        // Whole samples, rounded down: at 48,000 a second, 1,500,010 microseconds give 72,000.
        sound_end_ = at * SpeakerSynth::sample_rate / 1'000'000;
    }
}

void SpeakerAudio::settle_before(Micros now)
{
    // Changes can still come at `now`: only samples whose edges lie wholly
    // before it are settled.
    const auto settled =
        static_cast<std::int64_t>(SpeakerSynth::position_of(now)) - SpeakerSynth::edge_half_width - 2;
    // Whole blocks only, however often this is called: with 20,000 samples settled it renders up
    // to 16,384 and leaves the rest. Once the end is known, rendering is left to send_rest().
    while (!sound_end_ && synth_.rendered() + speaker_block_samples <= settled) {
        render_block();
    }
    send_samples(false);
}

void SpeakerAudio::send_rest()
{
    while (synth_.rendered() < *sound_end_) {
        render_block();
    }
    send_samples(true);
}

// A null frame tells the encoder that no more input comes, so it gives up what it holds.
void SpeakerAudio::finish() { muxer_.encode(*context_, *stream_, *packet_, nullptr); }

void SpeakerAudio::render_block()
{
    // The last block is cut short to stop exactly at sound_end_.
    const std::int64_t count = sound_end_ ? std::min<std::int64_t>(speaker_block_samples, *sound_end_ - synth_.rendered())
                                          : speaker_block_samples;
    const std::size_t start = samples_.size();
    samples_.resize(start + static_cast<std::size_t>(count));
    synth_.render(std::span(samples_.data() + start, static_cast<std::size_t>(count)));
}

// Encodes whole audio frames of the samples rendered; at the end the rest
// too, padded with silence where the encoder needs whole frames.
void SpeakerAudio::send_samples(bool at_end)
{
    const auto frame_size = static_cast<std::size_t>(frame_size_);
    std::size_t used = 0;
    // With frames of 1,024, 2,500 samples make two frames and leave 452 for the next call; at the
    // end those 452 go too.
    while (samples_.size() - used >= frame_size || (at_end && used < samples_.size())) {
        std::size_t count = std::min(frame_size, samples_.size() - used);
        if (count < frame_size && !small_last_frame_) {
            samples_.resize(used + frame_size, 0);
            count = frame_size;
        }
        AVFrame& frame = *frame_;
        // The encoder may still hold a reference to the previous buffer, so each frame gets a new
        // one. Unreferencing also resets the fields, which are therefore set again.
        av_frame_unref(&frame);
        frame.format = context_->sample_fmt;
        frame.nb_samples = static_cast<int>(count);
        frame.sample_rate = context_->sample_rate;
        muxer_.check(av_channel_layout_copy(&frame.ch_layout, &context_->ch_layout), "audio frame");
        muxer_.check(av_frame_get_buffer(&frame, 0), "audio frame");
        // Taken anew on each pass, as the padding above may have moved the vector's storage.
        const auto* source = reinterpret_cast<const std::uint8_t*>(samples_.data() + used);
        // Input and output rates are equal, so the same count goes in and comes out.
        muxer_.check(swr_convert(converter_.get(), frame.data, frame.nb_samples, &source, frame.nb_samples),
                     "samples");
        // Timestamps count samples, matching the time base of one over the sample rate.
        frame.pts = samples_sent_;
        samples_sent_ += static_cast<std::int64_t>(count);
        muxer_.encode(*context_, *stream_, *packet_, &frame);
        used += count;
    }
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(used));
}

}  // namespace laama
