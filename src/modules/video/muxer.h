// A video file being written: FFmpeg's container muxer on a MuxerOutput,
// its streams, and the one-line failures of both.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "modules/video/muxer_output.h"

namespace laama {

struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// The durations of the frames an encoder holds, by pts, until their
// packets come out of it.
class FrameDurations {
public:
    void add(std::int64_t pts, std::int64_t duration) { durations_[pts] = duration; }
    // Gives the packet of a frame its duration.
    void apply(AVPacket& packet);

private:
    std::map<std::int64_t, std::int64_t> durations_;
};

class Muxer {
public:
    // A file of FFmpeg's `container` format, opened through the host.
    // Throws OutputError (one line), as every call here does: what the
    // program catches from a recording.
    Muxer(const module::Host& host, const std::filesystem::path& path, const char* container);
    Muxer(const Muxer&) = delete;
    Muxer& operator=(const Muxer&) = delete;

    // Throw naming the file and the reason; a failed write's reason comes
    // first.
    [[noreturn]] void fail(const std::string& reason);
    void check(int result, const char* what);

    bool seekable() const { return output_.seekable(); }
    // An encoder of FFmpeg's, not yet opened, set up for this container.
    CodecContext encoder_context(const char* name);
    // A stream for what `context` encodes.
    AVStream* add_stream(const AVCodecContext& context);
    // After every stream is added.
    void write_header(const char* option, const char* value);
    // Writes `packet`, timed in `context`'s time base, into `stream`.
    void write_packet(AVPacket& packet, const AVCodecContext& context, const AVStream& stream);
    // Sends `frame` (null at the end) to the encoder of `stream` and writes
    // the packets that come out, with their durations when given.
    void encode(AVCodecContext& context, const AVStream& stream, AVPacket& packet, const AVFrame* frame,
                FrameDurations* durations = nullptr);
    void write_trailer();
    // Once the trailer is written.
    MuxerOutput& output() { return output_; }

private:
    struct FormatFree {
        void operator()(AVFormatContext* context) const { avformat_free_context(context); }
    };

    module::Host host_;
    MuxerOutput output_;
    std::unique_ptr<AVFormatContext, FormatFree> format_;
};

// FFmpeg's words for an error code.
std::string av_reason(int error);

}  // namespace laama
