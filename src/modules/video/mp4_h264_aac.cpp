// .mp4: H.264 (x264) and AAC.
extern "C" {
#include <libavutil/opt.h>
}

#include "modules/video/video_formats.h"

namespace laama {

namespace {

// x264's threads: 4 was the fastest for 720x400 frames (2 and 8 slower, as
// many as the machine has slower still).
constexpr int x264_threads = 4;

void set_h264_options(AVCodecContext& context)
{
    // Each frame costs x264 the whole picture however little moved: the
    // fastest preset, with CABAC back for a fifth smaller files.
    av_opt_set(context.priv_data, "preset", "ultrafast", 0);
    av_opt_set(context.priv_data, "coder", "cabac", 0);
    av_opt_set(context.priv_data, "crf", "20", 0);
    context.thread_count = x264_threads;
}

// The speaker's square waves need none of the AAC encoder's slow search for
// the best quantisers.
void set_aac_options(AVCodecContext& context) { av_opt_set(context.priv_data, "aac_coder", "fast", 0); }

std::unique_ptr<VideoStream> open_h264(Muxer& muxer)
{
    return open_ffmpeg_video(muxer, "libx264", AV_PIX_FMT_YUV420P, set_h264_options);
}

std::unique_ptr<SpeakerAudio> open_aac(Muxer& muxer) { return std::make_unique<SpeakerAudio>(muxer, "aac", set_aac_options); }

// The index in front so that the file plays while it downloads; to a pipe,
// an empty index and a fragment from each key frame.
MuxerOption mp4_option(bool seekable)
{
    return {"movflags", seekable ? "+faststart" : "+frag_keyframe+empty_moov+delay_moov+default_base_moof"};
}

}  // namespace

const VideoFormat mp4_h264_aac{".mp4", "mp4", open_h264, open_aac, mp4_option, nullptr};

}  // namespace laama
