// A video's subtitle track: WebVTT in WebM, mov_text (3GPP timed text) in
// MP4, SubRip in Matroska; one cue for every change to the lines shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/program_clock.h"
#include "modules/video/muxer.h"

namespace laama {

class SubtitleTrack {
public:
    // Adds the track; before the muxer's header is written.
    SubtitleTrack(Muxer& muxer, std::string_view container);

    // From `at` on these lines show: the cue before them ends there.
    void show(const std::vector<std::string>& lines, Micros at);
    // The run ends at `at`; before the muxer's trailer is written.
    void end_at(Micros at) { write_cue(at); }

private:
    void write_cue(Micros end);

    Muxer& muxer_;
    AVStream* stream_;
    PacketPtr packet_;
    struct Cue {
        std::vector<std::string> lines;
        Micros at;
    };
    std::optional<Cue> cue_;
};

}  // namespace laama
