// A video of the run: the frame plan's pictures and the speaker's sound,
// encoded and muxed into the file as the run goes.
#include <algorithm>
#include <memory>
#include <vector>

#include "modules/video/ffmpeg_video.h"
#include "modules/video/frame_plan.h"
#include "modules/video/muxer.h"
#include "modules/video/speaker_audio.h"
#include "vga/changed_cells.h"
#include "modules/video/video_formats.h"
#include "modules/video/video_stream.h"

namespace laama {

namespace {

class VideoFile {
public:
    VideoFile(const module::Host& host, const std::filesystem::path& path, const VideoFormat& format)
        : format_(format), muxer_(host, path, format.container), video_(format.open_video(muxer_)),
          audio_(format.open_audio(muxer_))
    {
        const MuxerOption option = format.header_option(muxer_.seekable());
        muxer_.write_header(option.name, option.value);
    }

    void show(const Screen& screen, Micros at)
    {
        plan_.show(screen, at);
        audio_->settle_before(at);
    }

    void settle_before(Micros now)
    {
        plan_.settle_before(now);
        audio_->settle_before(now);
    }

    void tone_from(Micros at, unsigned hertz) { audio_->tone_from(at, hertz); }
    void end_sound(Micros at) { audio_->end_at(at); }

    // The last frame shows the end; the file is complete afterwards.
    void finish(const Screen& screen, Micros at)
    {
        if (plan_.ended()) {
            return;
        }
        show(screen, at);
        plan_.end_at(at);
        audio_->end_at(at);
        audio_->send_rest();
        video_->finish();
        audio_->finish();
        muxer_.write_trailer();
        if (format_.finished_header != nullptr && muxer_.seekable()) {
            muxer_.output().patch(format_.finished_header(muxer_.output().head()));
        }
        muxer_.output().file().commit();
    }

private:
    void encode(const PlannedFrame& frame)
    {
        draw_changed_cells(frame.look.text(), frame.changed, pixels_);
        video_->encode(VideoPicture{pixels_, frame.changed, frame.tick, frame.duration, frame.key});
    }

    const VideoFormat& format_;
    Muxer muxer_;
    std::unique_ptr<VideoStream> video_;
    std::unique_ptr<SpeakerAudio> audio_;
    std::vector<std::uint32_t> pixels_ = std::vector<std::uint32_t>(text_pixels_wide * text_pixels_high);
    FramePlan plan_{[this](const PlannedFrame& frame) { encode(frame); }};
};

class VideoPictures final : public Recorder {
public:
    explicit VideoPictures(std::shared_ptr<VideoFile> file) : file_(std::move(file)) {}
    void shown(const Screen& screen, Micros at) override { file_->show(screen, at); }
    void reached(Micros now) override { file_->settle_before(now); }
    void finish(const Screen& screen, Micros at) override { file_->finish(screen, at); }
    // The frames between two calls are only the blinking's, worked out from
    // the time; a second's worth at most keeps a long hold on a real clock
    // from leaving them all for the next key to wait for.
    Micros real_time_step() const override { return 1'000'000; }

private:
    std::shared_ptr<VideoFile> file_;
};

class VideoSound final : public SpeakerSink {
public:
    explicit VideoSound(std::shared_ptr<VideoFile> file) : file_(std::move(file)) {}
    void tone_from(Micros at, unsigned hertz) override { file_->tone_from(at, hertz); }
    void finish(Micros at) override { file_->end_sound(at); }

private:
    std::shared_ptr<VideoFile> file_;
};

}  // namespace

module::VideoModule::Recording open_ffmpeg_video_recording(const module::Host& host, const std::filesystem::path& path)
{
    av_log_set_level(AV_LOG_ERROR);
    auto file = std::make_shared<VideoFile>(host, path, *video_format_for(path));
    return {std::make_unique<VideoPictures>(file), std::make_unique<VideoSound>(file)};
}

}  // namespace laama
