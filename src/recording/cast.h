// A terminal recording in asciicast v2: an 80x25 header, then every byte
// a terminal was sent, with its program time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "console/program_clock.h"
#include "recording/recorder.h"

namespace laama {

// The event line of bytes sent at `at`: [seconds, "o", "json string"].
std::string cast_event(Micros at, std::string_view bytes);

class CastRecorder : public Recorder {
public:
    // Bytes a terminal was sent at `at` of the program clock.
    virtual void sent(Micros at, std::string_view bytes) = 0;
};

// The Unix time a cast's header gives as its start. A run on the virtual
// clock starts at 0, or at SOURCE_DATE_EPOCH when that is set, so that its
// recording is the same every time; a run on the real clock starts now.
std::int64_t cast_start_time(bool virtual_clock);

// Records the bytes passed to sent(): the terminal front end's own.
std::unique_ptr<CastRecorder> make_terminal_cast(std::filesystem::path path, std::string term);
// Records what the terminal painter would send for the screens the run
// shows, blinking included, as the terminal front end would send it to an
// 80x25 true-colour xterm; with subtitles, 80x28, the subtitles on the
// three rows under the page.
std::unique_ptr<CastRecorder> make_painted_cast(std::filesystem::path path, std::int64_t start_time,
                                                bool with_subtitles = false);

}  // namespace laama
