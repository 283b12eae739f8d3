/*
 * Writes encoded packets into a container file through FFmpeg and turns its error codes into
 * OutputError. The calls have an order: get an encoder context, add the stream, write the header,
 * encode, write the trailer. encode() drains the encoder after each frame and passes its packets
 * to write_packet(), which sets their times and stream.
 */
#include "modules/video/muxer.h"

#include <cstring>

#include "output/output_file.h"

namespace laama {

std::string av_reason(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

Muxer::Muxer(const module::Host& host, const std::filesystem::path& path, const char* container)
    : host_(host), output_(host, path)
{
    AVFormatContext* format = nullptr;
    check(avformat_alloc_output_context2(&format, nullptr, container, nullptr), "container");
    format_.reset(format);
    // No random IDs, no library versions: the same run gives the same bytes.
    format_->flags |= AVFMT_FLAG_BITEXACT;
    if (!output_.attach(*format_)) {
        fail("out of memory");
    }
}

void Muxer::fail(const std::string& reason)
{
    const int write_error = output_.write_error();
    throw OutputError(host_.cannot_write(output_.file().path(), write_error != 0 ? std::strerror(write_error) : reason));
}

void Muxer::check(int result, const char* what)
{
    if (result < 0) {
        fail(std::string(what) + ": " + av_reason(result));
    }
}

CodecContext Muxer::encoder_context(const char* name)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) {
        fail(std::string("this FFmpeg has no ") + name + " encoder");
    }
    CodecContext context(avcodec_alloc_context3(codec));
    if (!context) {
        fail("out of memory");
    }
    // Has to be set before the encoder is opened, since it decides whether the codec's headers go
    // into the extradata or into the packets.
    if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    return context;
}

AVStream* Muxer::add_stream(const AVCodecContext& context)
{
    AVStream* stream = avformat_new_stream(format_.get(), nullptr);
    if (stream == nullptr) {
        fail("out of memory");
    }
    // Copies what the context holds now, extradata included, so the encoder must already be open.
    check(avcodec_parameters_from_context(stream->codecpar, &context), "stream");
    // Only a wish: writing the header may choose another time base, which is why write_packet()
    // rescales.
    stream->time_base = context.time_base;
    stream->sample_aspect_ratio = context.sample_aspect_ratio;
    return stream;
}

void Muxer::write_header(const char* option, const char* value)
{
    AVDictionary* options = nullptr;
    if (option != nullptr) {
        av_dict_set(&options, option, value, 0);
    }
    const int written = avformat_write_header(format_.get(), &options);
    // Freed before the check, which may throw.
    av_dict_free(&options);
    check(written, "header");
}

void Muxer::write_packet(AVPacket& packet, const AVCodecContext& context, const AVStream& stream)
{
    // With a context at 1/1000 and a stream at 1/90000, a pts of 20 becomes 1800; the duration is
    // scaled likewise.
    av_packet_rescale_ts(&packet, context.time_base, stream.time_base);
    packet.stream_index = stream.index;
    check(av_interleaved_write_frame(format_.get(), &packet), "writing");
}

void Muxer::encode(AVCodecContext& context, const AVStream& stream, AVPacket& packet, const AVFrame* frame,
                   FrameDurations* durations)
{
    check(avcodec_send_frame(&context, frame), "encoding");
    for (;;) {
        const int result = avcodec_receive_packet(&context, &packet);
        // Neither is a failure: the encoder wants another frame, or has given its last packet
        // after the null one.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return;
        }
        check(result, "encoding");
        // Must come before write_packet(), which rescales the pts that the durations are looked up
        // by.
        if (durations != nullptr) {
            durations->apply(packet);
        }
        write_packet(packet, context, stream);
    }
}

void FrameDurations::apply(AVPacket& packet)
{
    // Looked up by pts because packets may leave the encoder in another order than the frames went
    // in; a packet without an entry keeps its own duration.
    if (const auto duration = durations_.find(packet.pts); duration != durations_.end()) {
        packet.duration = duration->second;
        durations_.erase(duration);
    }
}

void Muxer::write_trailer()
{
    // Also writes the packets still queued for interleaving, so the encoders must be drained
    // before this.
    check(av_write_trailer(format_.get()), "trailer");
    output_.flush();
}

}  // namespace laama
