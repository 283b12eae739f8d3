/*
 * Writes subtitle cues as packets, one change behind: show() keeps the lines and their start, and
 * write_cue() sends them once the next change or the end of the run gives their end. The container
 * decides the codec; mov_text alone also needs a sample description in the stream and a length
 * before each text.
 */
#include "modules/video/subtitle_track.h"

#include <algorithm>
#include <cstring>

namespace laama {

namespace {

// Milliseconds, which is why times in microseconds are divided by 1000 below.
constexpr AVRational cue_time_base{1, 1000};

// The sample description of 3GPP timed text: centred at the bottom, white
// on transparent, one font.
constexpr std::uint8_t tx3g_description[] = {
    0, 0, 0, 0, 1, 0xFF, 0, 0, 0, 0,                                                  // flags, justification, background
    0, 0, 0, 0, 0, 0, 0, 0,                                                           // text box
    0, 0, 0, 0, 0, 1, 0, 0x12, 0xFF, 0xFF, 0xFF, 0xFF,                                // style
    0, 0, 0, 18, 'f', 't', 'a', 'b', 0, 1, 0, 1, 5, 'S', 'e', 'r', 'i', 'f'};        // font table

}  // namespace

SubtitleTrack::SubtitleTrack(Muxer& muxer, std::string_view container)
    : muxer_(muxer),
      stream_(muxer.add_stream(AVMEDIA_TYPE_SUBTITLE,
                               container == "mp4"    ? AV_CODEC_ID_MOV_TEXT
                               : container == "webm" ? AV_CODEC_ID_WEBVTT
                                                     : AV_CODEC_ID_SUBRIP,
                               cue_time_base)),
      packet_(av_packet_alloc())
{
    if (!packet_) {
        muxer_.fail("out of memory");
    }
    if (stream_->codecpar->codec_id == AV_CODEC_ID_MOV_TEXT) {
        // FFmpeg frees extradata itself, so it must come from FFmpeg's allocator, with zeroed
        // padding that extradata_size leaves out.
        auto* extradata = static_cast<std::uint8_t*>(av_mallocz(sizeof tx3g_description + AV_INPUT_BUFFER_PADDING_SIZE));
        if (extradata == nullptr) {
            muxer_.fail("out of memory");
        }
        std::memcpy(extradata, tx3g_description, sizeof tx3g_description);
        stream_->codecpar->extradata = extradata;
        stream_->codecpar->extradata_size = sizeof tx3g_description;
    }
    av_dict_set(&stream_->metadata, "language", "eng", 0);
}

void SubtitleTrack::show(const std::vector<std::string>& lines, Micros at)
{
    // The earlier cue has to go out before cue_ is replaced.
    write_cue(at);
    cue_ = Cue{lines, at};
}

void SubtitleTrack::write_cue(Micros end)
{
    // Empty lines are a gap and need no packet. Times are compared in milliseconds: a cue from
    // 1,000,200 to 1,000,900 would last 0 and is dropped.
    if (!cue_ || cue_->lines.empty() || end / 1000 <= cue_->at / 1000) {
        cue_.reset();
        return;
    }
    std::string text;
    for (const std::string& line : cue_->lines) {
        text += (text.empty() ? "" : "\n") + line;
    }
    if (stream_->codecpar->codec_id == AV_CODEC_ID_MOV_TEXT) {
        // A timed-text sample: the text's length in two bytes, then the text.
        const auto size = static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 0xFFFF));
        // High byte first: 300 bytes of text get the prefix 0x01 0x2C. The text is cut to the same
        // size, so prefix and contents agree.
        text = std::string{static_cast<char>(size >> 8), static_cast<char>(size & 0xFF)} + text.substr(0, size);
    }
    muxer_.check(av_new_packet(packet_.get(), static_cast<int>(text.size())), "subtitles");
    std::memcpy(packet_->data, text.data(), text.size());
    packet_->pts = cue_->at / 1000;
    packet_->dts = packet_->pts;
    // Each end is rounded before subtracting, so a cue stops where the next starts: 1,000,600 to
    // 2,000,400 lasts 1000, not 999.
    packet_->duration = end / 1000 - cue_->at / 1000;
    muxer_.write_packet(*packet_, cue_time_base, *stream_);
    cue_.reset();
}

}  // namespace laama
