// .webm: VP8 from libvpx itself (vp8_encoder.h), not through FFmpeg, and
// Opus; the complete file is given its display size at 4:3.
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "modules/video/picture_frame.h"
#include "modules/video/video_formats.h"
#include "modules/video/vp8_encoder.h"

namespace laama {

namespace {

class Vp8Video final : public VideoStream {
public:
    explicit Vp8Video(Muxer& muxer) : muxer_(muxer), context_(avcodec_alloc_context3(nullptr))
    {
        if (!context_ || !packet_) {
            muxer_.fail("out of memory");
        }
        // The stream's description for the muxer, where no FFmpeg encoder
        // is opened.
        context_->codec_type = AVMEDIA_TYPE_VIDEO;
        context_->codec_id = AV_CODEC_ID_VP8;
        describe_picture(*context_, AV_PIX_FMT_YUV420P);
        static_assert(cell_height == vp8_macroblock_size, "a row of cells is a row of macroblocks");
        static_assert(text_pixels_wide % vp8_macroblock_size == 0);
        try {
            vp8_.emplace(context_->width, context_->height, context_->time_base.den);
        } catch (const std::runtime_error& error) {
            muxer_.fail(error.what());
        }
        stream_ = muxer_.add_stream(*context_);
        frame_.emplace(muxer_, AV_PIX_FMT_YUV420P);
    }

    void encode(const VideoPicture& picture) override
    {
        const auto rows = frame_->update(picture.pixels, picture.changed);
        durations_.add(picture.tick, picture.duration);
        const AVFrame& frame = frame_->frame();
        const Yuv420Picture yuv{{frame.data[0], frame.data[1], frame.data[2]},
                                {frame.linesize[0], frame.linesize[1], frame.linesize[2]}};
        write([&] { return vp8_->encode(yuv, picture.tick, picture.duration, picture.key, rows); });
    }

    void finish() override
    {
        write([&] { return vp8_->finish(); });
    }

private:
    // The frames that `encode_vp8` returns, into the file.
    template <typename Encode>
    void write(Encode&& encode_vp8)
    {
        std::vector<Vp8Frame> frames;
        try {
            frames = encode_vp8();
        } catch (const std::runtime_error& error) {
            muxer_.fail(error.what());
        }
        for (const Vp8Frame& frame : frames) {
            muxer_.check(av_new_packet(packet_.get(), static_cast<int>(frame.bytes.size())), "encoding");
            std::copy(frame.bytes.begin(), frame.bytes.end(), packet_->data);
            packet_->pts = frame.pts;
            packet_->dts = frame.pts;
            packet_->flags = frame.key ? AV_PKT_FLAG_KEY : 0;
            durations_.apply(*packet_);
            muxer_.write_packet(*packet_, *context_, *stream_);
        }
    }

    Muxer& muxer_;
    CodecContext context_;
    PacketPtr packet_{av_packet_alloc()};
    std::optional<Vp8Encoder> vp8_;
    AVStream* stream_ = nullptr;
    std::optional<PictureFrame> frame_;
    FrameDurations durations_;
};

// Nor Opus's analyses above complexity 3: as near the WAV's samples as at
// its default of 10, in two thirds of the time.
void set_opus_options(AVCodecContext& context) { context.compression_level = 3; }

std::unique_ptr<VideoStream> open_vp8(Muxer& muxer) { return std::make_unique<Vp8Video>(muxer); }

std::unique_ptr<SpeakerAudio> open_opus(Muxer& muxer)
{
    return std::make_unique<SpeakerAudio>(muxer, "libopus", set_opus_options);
}

// 720x540: the picture at 4:3. Written to a pipe, where the muxer cannot go
// back to its header either, the file keeps the muxer's size.
std::vector<BytePatch> shown_at_four_to_three(std::span<const std::uint8_t> head)
{
    return webm_display_size_patches(head, text_pixels_wide, text_pixels_wide * 3 / 4);
}

}  // namespace

const VideoFormat webm_vp8_opus{".webm", "webm", open_vp8, open_opus, live_unless_seekable, shown_at_four_to_three};

}  // namespace laama
