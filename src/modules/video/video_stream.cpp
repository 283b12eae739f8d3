/*
 * Sends a recording's pictures through an FFmpeg encoder chosen by name. open_ffmpeg_video
 * describes the picture in a new context, lets the caller set options and opens the codec, and
 * only then does FfmpegVideo add the stream to the muxer. Pictures then pass one at a time through
 * a reused frame and packet until finish drains the encoder.
 */
#include "modules/video/video_stream.h"

#include "modules/video/picture_frame.h"
#include "recording/video.h"

namespace laama {

namespace {

class FfmpegVideo final : public VideoStream {
public:
    FfmpegVideo(Muxer& muxer, CodecContext context, AVPixelFormat format)
        : muxer_(muxer), context_(std::move(context)), stream_(muxer.add_stream(*context_)), frame_(muxer, format),
          packet_(av_packet_alloc())
    {
        if (!packet_) {
            muxer_.fail("out of memory");
        }
    }

    void encode(const VideoPicture& picture) override
    {
        frame_.update(picture.pixels, picture.changed);
        // Noted before encoding, because an encoder may give out this picture's packet during this
        // call or a later one.
        durations_.add(picture.tick, picture.duration);
        AVFrame& frame = frame_.frame();
        // The frame is reused, so NONE must be set again after a key picture; it leaves the choice
        // to the encoder.
        frame.pict_type = picture.key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        frame.pts = picture.tick;
        muxer_.encode(*context_, *stream_, *packet_, &frame, &durations_);
    }

    // A null frame is FFmpeg's sign for the end of input, so no picture may follow it.
    void finish() override { muxer_.encode(*context_, *stream_, *packet_, nullptr, &durations_); }

private:
    Muxer& muxer_;
    // Stays declared before stream_, whose initialiser reads the context already moved in here.
    CodecContext context_;
    AVStream* stream_;
    PictureFrame frame_;
    PacketPtr packet_;
    FrameDurations durations_;
};

}  // namespace

void describe_picture(AVCodecContext& context, AVPixelFormat format)
{
    context.width = text_pixels_wide;
    context.height = text_pixels_high;
    // An integer division: the tick must divide a second evenly, or every timestamp is slightly
    // off.
    context.time_base = AVRational{1, 1'000'000 / static_cast<int>(video_tick_us)};
    // 720x400 is shown at 4:3: each pixel 20/27 as wide as tall.
    context.sample_aspect_ratio = AVRational{20, 27};
    // Key frames come by time (key_frame_interval_ticks); this only bounds
    // a run of quick changes.
    context.gop_size = 1000;
    context.pix_fmt = format;
    if (format == AV_PIX_FMT_YUV420P) {
        context.colorspace = AVCOL_SPC_SMPTE170M;
        context.color_primaries = AVCOL_PRI_SMPTE170M;
        context.color_trc = AVCOL_TRC_SMPTE170M;
        context.color_range = AVCOL_RANGE_MPEG;
    }
}

std::unique_ptr<VideoStream> open_ffmpeg_video(Muxer& muxer, const char* name, AVPixelFormat format,
                                               void (*set_options)(AVCodecContext& context))
{
    CodecContext context = muxer.encoder_context(name);
    describe_picture(*context, format);
    set_options(*context);
    muxer.check(avcodec_open2(context.get(), context->codec, nullptr), name);
    return std::make_unique<FfmpegVideo>(muxer, std::move(context), format);
}

}  // namespace laama
