// Recordings of a run, fed from the front end boundary on the run's clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/program_clock.h"
#include "console/screen_page.h"

namespace laama {

class Recorder {
public:
    virtual ~Recorder() = default;
    // From `at` on the display shows `screen`.
    virtual void shown(const Screen& /*screen*/, Micros /*at*/) {}
    // The clock reached `now` with nothing shown anew.
    virtual void reached(Micros /*now*/) {}
    // From `at` on these subtitle lines show beside the screen (see
    // FrontEnd::show_subtitles).
    virtual void subtitles_shown(const std::vector<std::string>& /*lines*/, Micros /*at*/) {}
    // The program is about to take the key code `code`; `screen` is shown.
    virtual void code_taken(const Screen& /*screen*/, Micros /*at*/, std::uint8_t /*code*/) {}
    // The run ends at `at` with `screen`: complete the file. Throws
    // std::runtime_error with a one-line message when it cannot be written.
    virtual void finish(const Screen& screen, Micros at) = 0;
    // With a real clock, the longest the recorder can wait to hear of the
    // time (a video records frame by frame as it plays).
    virtual Micros real_time_step() const { return no_deadline; }
};

}  // namespace laama
