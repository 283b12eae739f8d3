// .mkv: lossless H.264 of the RGB picture (x264rgb) and FLAC, so that every
// frame is the renderer's image and the sound the WAV's samples.
extern "C" {
#include <libavutil/opt.h>
}

#include "modules/video/video_formats.h"

namespace laama {

namespace {

// A fifth of FFV1's size, since a frame codes only what differs from the
// one before.
void set_lossless_options(AVCodecContext& context)
{
    av_opt_set(context.priv_data, "preset", "ultrafast", 0);
    av_opt_set(context.priv_data, "qp", "0", 0);
    context.thread_count = 0;
}

void set_flac_options(AVCodecContext& context)
{
    context.sample_fmt = AV_SAMPLE_FMT_S16;
    context.bit_rate = 0;
}

std::unique_ptr<VideoStream> open_rgb_h264(Muxer& muxer)
{
    return open_ffmpeg_video(muxer, "libx264rgb", AV_PIX_FMT_BGR0, set_lossless_options);
}

std::unique_ptr<SpeakerAudio> open_flac(Muxer& muxer)
{
    return std::make_unique<SpeakerAudio>(muxer, "flac", set_flac_options);
}

}  // namespace

const VideoFormat mkv_rgb_h264_flac{".mkv", "matroska", open_rgb_h264, open_flac, live_unless_seekable, nullptr};

}  // namespace laama
