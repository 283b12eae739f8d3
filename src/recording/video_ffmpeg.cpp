// Video files through FFmpeg's libraries.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "console/screen_page.h"
#include "output/output_file.h"
#include "recording/ffmpeg_video.h"
#include "recording/video.h"
#include "recording/vp8_encoder.h"
#include "sound/speaker_synth.h"
#include "vga/vga_text.h"
#include "output/printable.h"

namespace laama {

namespace {

struct Codecs {
    const char* extension;
    const char* container;
    const char* video_encoder;
    const char* audio_encoder;
};

constexpr std::array<Codecs, 3> codecs_by_extension = {{
    {".mp4", "mp4", "libx264", "aac"},
    {".webm", "webm", "libvpx", "libopus"},
    {".mkv", "matroska", "libx264rgb", "flac"},
}};

const Codecs* codecs_for(const std::filesystem::path& path)
{
    const std::string extension = path.extension().string();
    const auto same_letter = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    for (const auto& codecs : codecs_by_extension) {
        if (std::ranges::equal(extension, std::string_view(codecs.extension), same_letter)) {
            return &codecs;
        }
    }
    return nullptr;
}

// "libvpx": VP8 from libvpx itself (vp8_encoder.h), not through FFmpeg.
constexpr std::string_view vp8_from_libvpx = "libvpx";

// A key frame at least this often, so that a player can seek anywhere.
constexpr std::int64_t key_frame_interval_ticks = 10'000;

// x264's threads for the .mp4: 4 was the fastest for 720x400 frames (2 and
// 8 slower, as many as the machine has slower still).
constexpr int x264_threads = 4;

// Only the cells drawn anew are converted to YUV, in blocks this wide:
// whole pairs of pixels for 4:2:0 chroma, and few widths to convert.
constexpr int conversion_block = 16;
static_assert(cell_height % 2 == 0, "a row of cells is whole rows of 4:2:0 chroma");
static_assert(text_pixels_wide % conversion_block == 0);

// The same blocks as the WAV recorder renders, so the samples are the
// WAV's exactly.
constexpr int speaker_block_samples = 8192;

std::string av_reason(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwsFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct SwrFree {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FormatFree {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
struct IoFree {
    void operator()(AVIOContext* io) const
    {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// The temporary file of an OutputFile as the muxer writes and seeks in it,
// with a copy of the file's first bytes, where the container's header is.
struct MuxerOutput {
    static constexpr std::size_t head_limit = 1 << 16;

    explicit MuxerOutput(const std::filesystem::path& path) : file(path) {}

    OutputFile file;
    std::int64_t position = 0;
    std::vector<std::uint8_t> head;
};

int write_to_file(void* opaque, std::uint8_t* data, int size)
{
    auto& output = *static_cast<MuxerOutput*>(opaque);
    const auto count = static_cast<std::size_t>(size);
    if (std::fwrite(data, 1, count, output.file.stream()) != count) {
        return AVERROR(EIO);
    }
    if (output.position < static_cast<std::int64_t>(MuxerOutput::head_limit)) {
        const auto at = static_cast<std::size_t>(output.position);
        const std::size_t kept = std::min(count, MuxerOutput::head_limit - at);
        output.head.resize(std::max(output.head.size(), at + kept));
        std::copy_n(data, kept, output.head.begin() + static_cast<std::ptrdiff_t>(at));
    }
    output.position += size;
    return size;
}

std::int64_t seek_in_file(void* opaque, std::int64_t offset, int whence)
{
    auto& output = *static_cast<MuxerOutput*>(opaque);
    if (whence == AVSEEK_SIZE) {
        return -1;
    }
    if (::fseeko(output.file.stream(), offset, whence & ~AVSEEK_FORCE) != 0) {
        return AVERROR(errno);
    }
    output.position = ::ftello(output.file.stream());
    return output.position;
}

// The MP4 muxer reads its file back to move the index in front of the
// frames; it reads through a descriptor of its own, after the writes so far
// are flushed.
struct ReadBack {
    int fd;
    std::int64_t position = 0;
};

int read_back(void* opaque, std::uint8_t* data, int size)
{
    auto& back = *static_cast<ReadBack*>(opaque);
    const ssize_t count = ::pread(back.fd, data, static_cast<std::size_t>(size), back.position);
    if (count < 0) {
        return AVERROR(errno);
    }
    if (count == 0) {
        return AVERROR_EOF;
    }
    back.position += count;
    return static_cast<int>(count);
}

std::int64_t seek_back(void* opaque, std::int64_t offset, int whence)
{
    auto& back = *static_cast<ReadBack*>(opaque);
    struct stat status {};
    if ((whence == AVSEEK_SIZE || (whence & ~AVSEEK_FORCE) == SEEK_END) && ::fstat(back.fd, &status) != 0) {
        return AVERROR(errno);
    }
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return status.st_size;
    case SEEK_SET: back.position = offset; break;
    case SEEK_CUR: back.position += offset; break;
    case SEEK_END: back.position = status.st_size + offset; break;
    default: return AVERROR(EINVAL);
    }
    return back.position;
}

int open_for_reading_back(AVFormatContext* format, AVIOContext** pb, const char* /*url*/, int flags,
                          AVDictionary** /*options*/)
{
    auto& output = *static_cast<MuxerOutput*>(format->opaque);
    if ((flags & AVIO_FLAG_WRITE) != 0) {
        return AVERROR(EINVAL);
    }
    if (std::fflush(output.file.stream()) != 0) {
        return AVERROR(errno);
    }
    constexpr int buffer_size = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(buffer_size));
    auto back = std::make_unique<ReadBack>(ReadBack{::fileno(output.file.stream())});
    *pb = buffer != nullptr ? avio_alloc_context(buffer, buffer_size, 0, back.get(), read_back, nullptr, seek_back)
                            : nullptr;
    if (*pb == nullptr) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    back.release();
    return 0;
}

int close_reading_back(AVFormatContext* /*format*/, AVIOContext* pb)
{
    delete static_cast<ReadBack*>(pb->opaque);
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return 0;
}

// One EBML element of a Matroska file: its ID, where its data begins and
// how many bytes of data it has.
struct EbmlElement {
    std::uint32_t id = 0;
    std::size_t data = 0;
    std::size_t size = 0;
};

// The element at `at`, or nothing when it does not fit in `bytes`. An
// element of unknown size (a live Segment) reaches to the end of `bytes`.
std::optional<EbmlElement> ebml_element(std::span<const std::uint8_t> bytes, std::size_t at)
{
    const auto number_length = [&](std::size_t from) -> int {
        if (from >= bytes.size() || bytes[from] == 0) {
            return 0;
        }
        return std::countl_zero(bytes[from]) + 1;
    };
    const int id_length = number_length(at);
    if (id_length == 0 || id_length > 4) {
        return std::nullopt;
    }
    EbmlElement element;
    for (int i = 0; i < id_length; ++i) {
        element.id = element.id << 8 | bytes[at + static_cast<std::size_t>(i)];
    }
    const std::size_t size_at = at + static_cast<std::size_t>(id_length);
    const int size_length = number_length(size_at);
    if (size_length == 0 || size_at + static_cast<std::size_t>(size_length) > bytes.size()) {
        return std::nullopt;
    }
    std::uint64_t size = bytes[size_at] & (0xFFu >> size_length);
    bool unknown = size == (0xFFu >> size_length);
    for (int i = 1; i < size_length; ++i) {
        size = size << 8 | bytes[size_at + static_cast<std::size_t>(i)];
        unknown = unknown && bytes[size_at + static_cast<std::size_t>(i)] == 0xFF;
    }
    element.data = size_at + static_cast<std::size_t>(size_length);
    const std::size_t left = bytes.size() - element.data;
    element.size = unknown ? left : static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
    return element;
}

// The first child of `parent` with this ID.
std::optional<EbmlElement> ebml_child(std::span<const std::uint8_t> bytes, const EbmlElement& parent,
                                      std::uint32_t id)
{
    for (std::size_t at = parent.data; at < parent.data + parent.size;) {
        const auto child = ebml_element(bytes.first(parent.data + parent.size), at);
        if (!child) {
            return std::nullopt;
        }
        if (child->id == id) {
            return child;
        }
        at = child->data + child->size;
    }
    return std::nullopt;
}

// WebM gives a video's display size in whole pixels, and FFmpeg's muxer
// writes the frame's own height there with the width scaled by the sample
// aspect ratio: 533x400 for 720x400 at 4:3, which is 533:400. Once the file
// is complete its video track is given 720x540 instead, in the bytes the
// muxer wrote (both numbers take two), so that it shows at 4:3 exactly as
// the MP4 and Matroska files do. Written to a pipe, where the muxer cannot
// go back to its header either, the file keeps the muxer's size.
void show_webm_at_four_to_three(MuxerOutput& output)
{
    constexpr std::uint32_t segment_id = 0x18538067, tracks_id = 0x1654AE6B, track_entry_id = 0xAE,
                            video_id = 0xE0, display_width_id = 0x54B0, display_height_id = 0x54BA;
    const std::span<const std::uint8_t> bytes(output.head);
    const auto ebml_header = ebml_element(bytes, 0);
    const auto segment = ebml_header ? ebml_element(bytes, ebml_header->data + ebml_header->size) : std::nullopt;
    const auto tracks = segment && segment->id == segment_id ? ebml_child(bytes, *segment, tracks_id) : std::nullopt;
    for (std::size_t at = tracks ? tracks->data : 0; tracks && at < tracks->data + tracks->size;) {
        const auto track = ebml_element(bytes.first(tracks->data + tracks->size), at);
        if (!track) {
            return;
        }
        at = track->data + track->size;
        const auto video = track->id == track_entry_id ? ebml_child(bytes, *track, video_id) : std::nullopt;
        const auto width = video ? ebml_child(bytes, *video, display_width_id) : std::nullopt;
        const auto height = video ? ebml_child(bytes, *video, display_height_id) : std::nullopt;
        if (!width || !height || width->size != 2 || height->size != 2) {
            continue;
        }
        const std::array<std::pair<EbmlElement, int>, 2> sizes = {{{*width, text_pixels_wide},
                                                                   {*height, text_pixels_wide * 3 / 4}}};
        for (const auto& [element, value] : sizes) {
            const std::array<std::uint8_t, 2> big_endian = {static_cast<std::uint8_t>(value >> 8),
                                                            static_cast<std::uint8_t>(value & 0xFF)};
            if (::fseeko(output.file.stream(), static_cast<off_t>(element.data), SEEK_SET) != 0) {
                return;
            }
            std::fwrite(big_endian.data(), 1, big_endian.size(), output.file.stream());
        }
    }
}

// Frames are encoded only when the picture changes: at a tick where the
// screen was shown anew or the blinking turned. Each frame lasts until the
// next, so a player holds it exactly as long as the screen looked so.
class VideoEncoder {
    // The columns (from 1) between which cells of a row were drawn anew;
    // none when first is past last.
    struct DrawnCells {
        int first = screen_columns + 1;
        int last = 0;
    };
    struct Shown {
        Page page{};
        int cursor_column = 1;
        int cursor_row = 1;
    };
    struct Look {
        Shown screen;
        BlinkPhase phase;
        TextLook text() const { return {screen.page, screen.cursor_column, screen.cursor_row, phase}; }
    };
    struct HeldFrame {
        std::int64_t tick;
        Look look;
    };

public:
    VideoEncoder(const std::filesystem::path& path, bool with_subtitles) : output_(path)
    {
        const Codecs& codecs = *codecs_for(path);
        AVFormatContext* format = nullptr;
        check(avformat_alloc_output_context2(&format, nullptr, codecs.container, nullptr), "container");
        format_.reset(format);
        // No random IDs, no library versions: the same run gives the same bytes.
        format_->flags |= AVFMT_FLAG_BITEXACT;
        webm_ = std::string_view(codecs.container) == "webm";
        // A FIFO or device is written front to back: the muxers' streaming
        // forms, which need no going back.
        struct stat status {};
        seekable_ = ::fstat(::fileno(output_.file.stream()), &status) == 0 && S_ISREG(status.st_mode);
        constexpr int io_buffer_size = 1 << 16;
        auto* buffer = static_cast<unsigned char*>(av_malloc(io_buffer_size));
        io_.reset(avio_alloc_context(buffer, io_buffer_size, 1, &output_, nullptr, write_to_file,
                                     seekable_ ? seek_in_file : nullptr));
        if (!io_) {
            av_free(buffer);
            fail("out of memory");
        }
        format_->pb = io_.get();
        format_->opaque = &output_;
        format_->io_open = open_for_reading_back;
        format_->io_close2 = close_reading_back;
        open_video(codecs.video_encoder);
        open_audio(codecs.audio_encoder);
        if (with_subtitles) {
            open_subtitles(codecs.container);
        }
        AVDictionary* options = nullptr;
        if (std::string_view(codecs.container) == "mp4") {
            // The index in front so that the file plays while it downloads;
            // to a pipe, an empty index and a fragment from each key frame.
            av_dict_set(&options, "movflags", seekable_ ? "+faststart" : "+frag_keyframe+empty_moov+delay_moov+default_base_moof",
                        0);
        } else if (!seekable_) {
            av_dict_set(&options, "live", "1", 0);
        }
        const int written = avformat_write_header(format_.get(), &options);
        av_dict_free(&options);
        check(written, "header");
        packet_.reset(av_packet_alloc());
    }

    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // From `at` on the display shows `screen`; the ticks before it show
    // the screen before.
    void show(const Screen& screen, Micros at)
    {
        frames_before(at);
        shown_ = Shown{screen.page, screen.cursor_column, screen.cursor_row};
    }

    // Every tick before `now` is settled: nothing can be shown anew there.
    // Between the ticks where the screen was shown only the blinking turns.
    void frames_before(Micros now)
    {
        const std::int64_t end = video_tick_at(now);
        while (!finished_ && next_tick_ < end) {
            look_at(next_tick_);
            next_tick_ = std::min(end, video_tick_at(next_blink_change(next_tick_ * video_tick_us)));
        }
        sound_until(now);
    }

    void tone_from(Micros at, unsigned hertz) { synth_.change_at(SpeakerSynth::position_of(at), hertz); }

    // From `at` on these subtitle lines show: the cue before them ends there.
    void subtitles_at(const std::vector<std::string>& lines, Micros at)
    {
        if (subtitle_stream_ == nullptr || finished_) {
            return;
        }
        write_cue(at);
        cue_ = Cue{lines, at};
    }

    void end_sound(Micros at)
    {
        if (!sound_end_) {
            synth_.change_at(SpeakerSynth::position_of(at), 0);
            sound_end_ = at * SpeakerSynth::sample_rate / 1'000'000;
        }
    }

    // The last frame shows the end; the file is complete afterwards.
    void finish(const Screen& screen, Micros at)
    {
        if (finished_) {
            return;
        }
        show(screen, at);
        write_cue(at);
        const std::int64_t end = video_tick_at(at);
        look_at(end);
        encode_held(std::max(end, held_->tick + 1));
        end_sound(at);
        while (synth_.rendered() < *sound_end_) {
            render_block();
        }
        send_samples(true);
        if (vp8_) {
            write_vp8([&] { return vp8_->finish(); });
        } else {
            encode(video_.get(), video_stream_, nullptr);
        }
        encode(audio_.get(), audio_stream_, nullptr);
        check(av_write_trailer(format_.get()), "trailer");
        avio_flush(io_.get());
        if (webm_ && seekable_) {
            show_webm_at_four_to_three(output_);
        }
        finished_ = true;
        output_.file.commit();
    }

private:
    [[noreturn]] void fail(const std::string& reason) { throw OutputError(cannot_write(output_.file.path(), reason)); }

    void check(int result, const char* what)
    {
        if (result < 0) {
            fail(std::string(what) + ": " + av_reason(result));
        }
    }

    CodecContext open_encoder(const char* name)
    {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (codec == nullptr) {
            fail(std::string("this FFmpeg has no ") + name + " encoder");
        }
        CodecContext context(avcodec_alloc_context3(codec));
        if (!context) {
            fail("out of memory");
        }
        if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        return context;
    }

    void open_video(const char* name)
    {
        const bool vp8 = name == vp8_from_libvpx;
        video_ = vp8 ? describe_vp8() : open_encoder(name);
        AVCodecContext& context = *video_;
        const bool lossless = std::string_view(name) == "libx264rgb";
        context.width = text_pixels_wide;
        context.height = text_pixels_high;
        context.time_base = AVRational{1, 1'000'000 / static_cast<int>(video_tick_us)};
        // 720x400 is shown at 4:3: each pixel 20/27 as wide as tall.
        context.sample_aspect_ratio = AVRational{20, 27};
        // Key frames come by time (key_frame_interval_ticks); this only
        // bounds a run of quick changes.
        context.gop_size = 1000;
        context.pix_fmt = lossless ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
        if (!lossless) {
            context.colorspace = AVCOL_SPC_SMPTE170M;
            context.color_primaries = AVCOL_PRI_SMPTE170M;
            context.color_trc = AVCOL_TRC_SMPTE170M;
            context.color_range = AVCOL_RANGE_MPEG;
        }
        if (std::string_view(name) == "libx264") {
            // Each frame costs x264 the whole picture however little moved:
            // the fastest preset, with CABAC back for a fifth smaller files.
            av_opt_set(context.priv_data, "preset", "ultrafast", 0);
            av_opt_set(context.priv_data, "coder", "cabac", 0);
            av_opt_set(context.priv_data, "crf", "20", 0);
            context.thread_count = x264_threads;
        } else if (lossless) {
            // Lossless H.264 of the RGB picture: a fifth of FFV1's size,
            // since a frame codes only what differs from the one before.
            av_opt_set(context.priv_data, "preset", "ultrafast", 0);
            av_opt_set(context.priv_data, "qp", "0", 0);
            context.thread_count = 0;
        }
        if (vp8) {
            static_assert(cell_height == vp8_macroblock_size, "a row of cells is a row of macroblocks");
            static_assert(text_pixels_wide % vp8_macroblock_size == 0);
            try {
                vp8_.emplace(context.width, context.height, context.time_base.den);
            } catch (const std::runtime_error& error) {
                fail(error.what());
            }
        } else {
            check(avcodec_open2(&context, context.codec, nullptr), name);
        }
        video_stream_ = add_stream(context);
        frame_.reset(av_frame_alloc());
        frame_->format = context.pix_fmt;
        frame_->width = context.width;
        frame_->height = context.height;
        check(av_frame_get_buffer(frame_.get(), 0), "frame");
        if (!lossless) {
            band_.reset(av_frame_alloc());
            band_->format = AV_PIX_FMT_YUV420P;
            band_->width = text_pixels_wide;
            band_->height = cell_height;
            check(av_frame_get_buffer(band_.get(), 0), "frame");
        }
    }

    // The stream's description for the muxer, where no FFmpeg encoder is
    // opened.
    CodecContext describe_vp8()
    {
        CodecContext context(avcodec_alloc_context3(nullptr));
        if (!context) {
            fail("out of memory");
        }
        context->codec_type = AVMEDIA_TYPE_VIDEO;
        context->codec_id = AV_CODEC_ID_VP8;
        return context;
    }

    void open_audio(const char* name)
    {
        audio_ = open_encoder(name);
        AVCodecContext& context = *audio_;
        context.sample_rate = SpeakerSynth::sample_rate;
        context.time_base = AVRational{1, SpeakerSynth::sample_rate};
        av_channel_layout_default(&context.ch_layout, 1);
        context.sample_fmt = context.codec->sample_fmts != nullptr ? context.codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        if (std::string_view(name) == "flac") {
            context.sample_fmt = AV_SAMPLE_FMT_S16;
        }
        context.bit_rate = std::string_view(name) == "flac" ? 0 : 96'000;
        // The speaker's square waves need none of the AAC encoder's slow
        // search for the best quantisers.
        if (std::string_view(name) == "aac") {
            av_opt_set(context.priv_data, "aac_coder", "fast", 0);
        }
        // Nor Opus's analyses above complexity 3: as near the WAV's samples
        // as at its default of 10, in two thirds of the time.
        if (std::string_view(name) == "libopus") {
            context.compression_level = 3;
        }
        check(avcodec_open2(&context, context.codec, nullptr), name);
        audio_stream_ = add_stream(context);
        audio_frame_size_ = context.frame_size > 0 ? context.frame_size : speaker_block_samples;
        small_last_frame_ = (context.codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0 ||
                            (context.codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
        SwrContext* converter = nullptr;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        check(swr_alloc_set_opts2(&converter, &context.ch_layout, context.sample_fmt, context.sample_rate, &mono,
                                  AV_SAMPLE_FMT_S16, SpeakerSynth::sample_rate, 0, nullptr),
              "sample conversion");
        converter_.reset(converter);
        check(swr_init(converter_.get()), "sample conversion");
        audio_frame_.reset(av_frame_alloc());
    }

    // The subtitle track: WebVTT in WebM, mov_text (3GPP timed text) in MP4,
    // SubRip in Matroska; one cue for each change to the lines shown.
    void open_subtitles(std::string_view container)
    {
        AVStream* stream = avformat_new_stream(format_.get(), nullptr);
        if (stream == nullptr) {
            fail("out of memory");
        }
        stream->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
        stream->codecpar->codec_id = container == "mp4"    ? AV_CODEC_ID_MOV_TEXT
                                     : container == "webm" ? AV_CODEC_ID_WEBVTT
                                                           : AV_CODEC_ID_SUBRIP;
        stream->time_base = cue_time_base;
        if (stream->codecpar->codec_id == AV_CODEC_ID_MOV_TEXT) {
            // The sample description of 3GPP timed text: centred at the
            // bottom, white on transparent, one font.
            static constexpr std::uint8_t tx3g[] = {
                0, 0, 0, 0, 1, 0xFF, 0, 0, 0, 0,                                       // flags, justification, background
                0, 0, 0, 0, 0, 0, 0, 0,                                                // text box
                0, 0, 0, 0, 0, 1, 0, 0x12, 0xFF, 0xFF, 0xFF, 0xFF,                     // style
                0, 0, 0, 18, 'f', 't', 'a', 'b', 0, 1, 0, 1, 5, 'S', 'e', 'r', 'i', 'f'};  // font table
            stream->codecpar->extradata =
                static_cast<std::uint8_t*>(av_mallocz(sizeof tx3g + AV_INPUT_BUFFER_PADDING_SIZE));
            if (stream->codecpar->extradata == nullptr) {
                fail("out of memory");
            }
            std::memcpy(stream->codecpar->extradata, tx3g, sizeof tx3g);
            stream->codecpar->extradata_size = sizeof tx3g;
        }
        av_dict_set(&stream->metadata, "language", "eng", 0);
        subtitle_stream_ = stream;
    }

    // The cue that began at cue_ and ends at `end`, unless it shows nothing.
    void write_cue(Micros end)
    {
        if (!cue_ || cue_->lines.empty() || end / 1000 <= cue_->at / 1000) {
            return;
        }
        std::string text;
        for (const std::string& line : cue_->lines) {
            text += (text.empty() ? "" : "\n") + line;
        }
        if (subtitle_stream_->codecpar->codec_id == AV_CODEC_ID_MOV_TEXT) {
            const auto size = static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 0xFFFF));
            text = std::string{static_cast<char>(size >> 8), static_cast<char>(size & 0xFF)} + text.substr(0, size);
        }
        check(av_new_packet(packet_.get(), static_cast<int>(text.size())), "subtitles");
        std::memcpy(packet_->data, text.data(), text.size());
        packet_->pts = cue_->at / 1000;
        packet_->dts = packet_->pts;
        packet_->duration = end / 1000 - cue_->at / 1000;
        packet_->stream_index = subtitle_stream_->index;
        av_packet_rescale_ts(packet_.get(), cue_time_base, subtitle_stream_->time_base);
        check(av_interleaved_write_frame(format_.get(), packet_.get()), "writing");
        cue_.reset();
    }

    AVStream* add_stream(const AVCodecContext& context)
    {
        AVStream* stream = avformat_new_stream(format_.get(), nullptr);
        if (stream == nullptr) {
            fail("out of memory");
        }
        check(avcodec_parameters_from_context(stream->codecpar, &context), "stream");
        stream->time_base = context.time_base;
        stream->sample_aspect_ratio = context.sample_aspect_ratio;
        return stream;
    }

    static bool looks_different(const Look& now, const Look& before)
    {
        for (int row = 1; row <= screen_rows; ++row) {
            for (int column = 1; column <= screen_columns; ++column) {
                if (cell_looks_different(now.text(), before.text(), column, row)) {
                    return true;
                }
            }
        }
        return false;
    }

    // The held frame is encoded once the next one begins at `tick`; the
    // screen's look there begins the next unless it looks the same.
    void look_at(std::int64_t tick)
    {
        const Look look{shown_, blink_phase_at(tick * video_tick_us)};
        if (held_ && !looks_different(look, held_->look)) {
            return;
        }
        if (held_) {
            encode_held(tick);
        }
        held_ = HeldFrame{tick, look};
    }

    // The held frame, shown until `end_tick`.
    void encode_held(std::int64_t end_tick)
    {
        const HeldFrame& held = *held_;
        const auto drawn = draw(held.look);
        // The frame keeps the previous picture: only the cells drawn anew
        // are converted.
        check(av_frame_make_writable(frame_.get()), "frame");
        std::array<bool, screen_rows> rows_drawn{};
        for (int row = 0; row < screen_rows; ++row) {
            const DrawnCells& cells = drawn[static_cast<std::size_t>(row)];
            if (cells.first <= cells.last) {
                convert(row, cells);
                rows_drawn[static_cast<std::size_t>(row)] = true;
            }
        }
        const bool key = !last_key_tick_ || held.tick - *last_key_tick_ >= key_frame_interval_ticks;
        if (key) {
            last_key_tick_ = held.tick;
        }
        durations_[held.tick] = end_tick - held.tick;
        if (vp8_) {
            const Yuv420Picture picture{{frame_->data[0], frame_->data[1], frame_->data[2]},
                                        {frame_->linesize[0], frame_->linesize[1], frame_->linesize[2]}};
            write_vp8([&] { return vp8_->encode(picture, held.tick, end_tick - held.tick, key, rows_drawn); });
            return;
        }
        frame_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        frame_->pts = held.tick;
        encode(video_.get(), video_stream_, frame_.get());
    }

    // Redraws the cells of pixels_ that look different in `look`; for each
    // row of cells (from 0), the columns between which they were.
    std::array<DrawnCells, screen_rows> draw(const Look& look)
    {
        std::array<DrawnCells, screen_rows> drawn{};
        for (int row = 1; row <= screen_rows; ++row) {
            for (int column = 1; column <= screen_columns; ++column) {
                if (!drawn_ || cell_looks_different(look.text(), drawn_->text(), column, row)) {
                    draw_text_cell(look.screen.page, column, row, look.screen.cursor_column, look.screen.cursor_row,
                                   look.phase, pixels_);
                    DrawnCells& cells = drawn[static_cast<std::size_t>(row - 1)];
                    cells.first = std::min(cells.first, column);
                    cells.last = column;
                }
            }
        }
        drawn_ = look;
        return drawn;
    }

    // Converts the cells drawn in one row (from 0) of pixels_ into the
    // frame, in whole conversion blocks.
    void convert(int row, const DrawnCells& cells)
    {
        const int left = (cells.first - 1) * cell_width / conversion_block * conversion_block;
        const int right = std::min(text_pixels_wide, (cells.last * cell_width + conversion_block - 1) /
                                                          conversion_block * conversion_block);
        const int y = row * cell_height;
        const auto* source = reinterpret_cast<const std::uint8_t*>(pixels_.data() + y * text_pixels_wide + left);
        const int source_stride = text_pixels_wide * 4;
        if (band_) {
            // Into band_ first: the conversion may write past the end of
            // its lines.
            sws_scale(scaler(right - left), &source, &source_stride, 0, cell_height, band_->data, band_->linesize);
            for (int plane = 0; plane < 3; ++plane) {
                const int shift = plane == 0 ? 0 : 1;
                for (int line = 0; line < cell_height >> shift; ++line) {
                    std::memcpy(frame_->data[plane] + ((y >> shift) + line) * frame_->linesize[plane] + (left >> shift),
                                band_->data[plane] + line * band_->linesize[plane],
                                static_cast<std::size_t>((right - left) >> shift));
                }
            }
            return;
        }
        for (int line = 0; line < cell_height; ++line) {
            std::memcpy(frame_->data[0] + (y + line) * frame_->linesize[0] + left * 4, source + line * source_stride,
                        static_cast<std::size_t>((right - left) * 4));
        }
    }

    // The conversion to YUV of a row of cells `width` pixels wide.
    SwsContext* scaler(int width)
    {
        auto& scaler = scalers_[static_cast<std::size_t>(width / conversion_block - 1)];
        if (!scaler) {
            scaler.reset(sws_getContext(width, cell_height, AV_PIX_FMT_BGR0, width, cell_height, AV_PIX_FMT_YUV420P,
                                        SWS_POINT, nullptr, nullptr, nullptr));
            if (!scaler) {
                fail("no colour conversion to YUV");
            }
        }
        return scaler.get();
    }

    void sound_until(Micros now)
    {
        // Changes can still come at `now`: only samples whose edges lie
        // wholly before it are settled.
        const auto settled = static_cast<std::int64_t>(SpeakerSynth::position_of(now)) - SpeakerSynth::edge_half_width - 2;
        while (!sound_end_ && synth_.rendered() + speaker_block_samples <= settled) {
            render_block();
        }
        send_samples(false);
    }

    void render_block()
    {
        const std::int64_t count = sound_end_ ? std::min<std::int64_t>(speaker_block_samples, *sound_end_ - synth_.rendered())
                                              : speaker_block_samples;
        const std::size_t start = samples_.size();
        samples_.resize(start + static_cast<std::size_t>(count));
        synth_.render(std::span(samples_.data() + start, static_cast<std::size_t>(count)));
    }

    // Encodes whole audio frames of the samples rendered; at the end the
    // rest too, padded with silence where the encoder needs whole frames.
    void send_samples(bool at_end)
    {
        const auto frame_size = static_cast<std::size_t>(audio_frame_size_);
        std::size_t used = 0;
        while (samples_.size() - used >= frame_size || (at_end && used < samples_.size())) {
            std::size_t count = std::min(frame_size, samples_.size() - used);
            if (count < frame_size && !small_last_frame_) {
                samples_.resize(used + frame_size, 0);
                count = frame_size;
            }
            AVFrame& frame = *audio_frame_;
            av_frame_unref(&frame);
            frame.format = audio_->sample_fmt;
            frame.nb_samples = static_cast<int>(count);
            frame.sample_rate = audio_->sample_rate;
            check(av_channel_layout_copy(&frame.ch_layout, &audio_->ch_layout), "audio frame");
            check(av_frame_get_buffer(&frame, 0), "audio frame");
            const auto* source = reinterpret_cast<const std::uint8_t*>(samples_.data() + used);
            check(swr_convert(converter_.get(), frame.data, frame.nb_samples, &source, frame.nb_samples), "samples");
            frame.pts = audio_samples_sent_;
            audio_samples_sent_ += static_cast<std::int64_t>(count);
            encode(audio_.get(), audio_stream_, &frame);
            used += count;
        }
        samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(used));
    }

    void encode(AVCodecContext* context, AVStream* stream, const AVFrame* frame)
    {
        check(avcodec_send_frame(context, frame), "encoding");
        for (;;) {
            const int result = avcodec_receive_packet(context, packet_.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return;
            }
            check(result, "encoding");
            write_packet(*context, *stream);
        }
    }

    // The frames that `encode_vp8` returns, into the file.
    template <typename Encode>
    void write_vp8(Encode&& encode_vp8)
    {
        std::vector<Vp8Frame> frames;
        try {
            frames = encode_vp8();
        } catch (const std::runtime_error& error) {
            fail(error.what());
        }
        for (const Vp8Frame& frame : frames) {
            check(av_new_packet(packet_.get(), static_cast<int>(frame.bytes.size())), "encoding");
            std::copy(frame.bytes.begin(), frame.bytes.end(), packet_->data);
            packet_->pts = frame.pts;
            packet_->dts = frame.pts;
            packet_->flags = frame.key ? AV_PKT_FLAG_KEY : 0;
            write_packet(*video_, *video_stream_);
        }
    }

    // packet_, its times in the encoder's time base.
    void write_packet(const AVCodecContext& context, const AVStream& stream)
    {
        if (&context == video_.get()) {
            if (const auto duration = durations_.find(packet_->pts); duration != durations_.end()) {
                packet_->duration = duration->second;
                durations_.erase(duration);
            }
        }
        av_packet_rescale_ts(packet_.get(), context.time_base, stream.time_base);
        packet_->stream_index = stream.index;
        check(av_interleaved_write_frame(format_.get(), packet_.get()), "writing");
    }

    MuxerOutput output_;
    bool webm_ = false;
    bool seekable_ = false;
    std::unique_ptr<AVFormatContext, FormatFree> format_;
    std::unique_ptr<AVIOContext, IoFree> io_;
    CodecContext video_;
    std::optional<Vp8Encoder> vp8_;
    CodecContext audio_;
    AVStream* video_stream_ = nullptr;
    AVStream* audio_stream_ = nullptr;
    AVStream* subtitle_stream_ = nullptr;
    static constexpr AVRational cue_time_base{1, 1000};
    struct Cue {
        std::vector<std::string> lines;
        Micros at;
    };
    std::optional<Cue> cue_;
    FramePtr frame_;
    FramePtr audio_frame_;
    std::unique_ptr<AVPacket, PacketFree> packet_;
    FramePtr band_;  // a row of cells in YUV, as converted
    // By width in conversion blocks, from 1.
    std::array<std::unique_ptr<SwsContext, SwsFree>, text_pixels_wide / conversion_block> scalers_;
    std::unique_ptr<SwrContext, SwrFree> converter_;

    Shown shown_{};
    std::int64_t next_tick_ = 0;  // the first tick not yet settled
    std::optional<HeldFrame> held_;
    std::optional<Look> drawn_;  // what pixels_ holds
    std::optional<std::int64_t> last_key_tick_;
    std::map<std::int64_t, std::int64_t> durations_;  // in ticks, by pts, of the frames in the encoder
    std::vector<std::uint32_t> pixels_ = std::vector<std::uint32_t>(text_pixels_wide * text_pixels_high);
    bool finished_ = false;

    SpeakerSynth synth_;
    std::optional<std::int64_t> sound_end_;
    std::vector<std::int16_t> samples_;  // rendered, not yet encoded
    int audio_frame_size_ = 0;
    bool small_last_frame_ = false;
    std::int64_t audio_samples_sent_ = 0;
};

class VideoPictures final : public Recorder {
public:
    explicit VideoPictures(std::shared_ptr<VideoEncoder> encoder) : encoder_(std::move(encoder)) {}
    void shown(const Screen& screen, Micros at) override { encoder_->show(screen, at); }
    void subtitles_shown(const std::vector<std::string>& lines, Micros at) override
    {
        encoder_->subtitles_at(lines, at);
    }
    void reached(Micros now) override { encoder_->frames_before(now); }
    void finish(const Screen& screen, Micros at) override { encoder_->finish(screen, at); }
    // The frames between two calls are only the blinking's, worked out from
    // the time; a second's worth at most keeps a long hold on a real clock
    // from leaving them all for the next key to wait for.
    Micros real_time_step() const override { return 1'000'000; }

private:
    std::shared_ptr<VideoEncoder> encoder_;
};

class VideoSound final : public SpeakerSink {
public:
    explicit VideoSound(std::shared_ptr<VideoEncoder> encoder) : encoder_(std::move(encoder)) {}
    void tone_from(Micros at, unsigned hertz) override { encoder_->tone_from(at, hertz); }
    void finish(Micros at) override { encoder_->end_sound(at); }

private:
    std::shared_ptr<VideoEncoder> encoder_;
};

}  // namespace

std::string ffmpeg_video_path_problem(const std::filesystem::path& path)
{
    if (codecs_for(path) != nullptr) {
        return {};
    }
    return "--video " + printable_path(path) + ": the name must end in .mp4 (H.264, AAC), .webm (VP8, Opus) or .mkv (lossless RGB H.264, FLAC)";
}

VideoRecording open_ffmpeg_video_recording(const std::filesystem::path& path, bool with_subtitles)
{
    av_log_set_level(AV_LOG_ERROR);
    auto encoder = std::make_shared<VideoEncoder>(path, with_subtitles);
    return VideoRecording{std::make_unique<VideoPictures>(encoder), std::make_unique<VideoSound>(encoder)};
}

}  // namespace laama
