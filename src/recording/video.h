// A video of the run with the speaker's sound: a frame whenever the VGA
// image changes, on the run's clock.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "console/program_clock.h"
#include "console/speaker.h"
#include "recording/recorder.h"

namespace laama {

// Frames are timed in whole milliseconds of the program clock.
inline constexpr Micros video_tick_us = 1000;

// The tick of the first frame that can show what is shown from `at` on:
// the frame at tick t shows the screen as it is at t * 1000 us.
constexpr std::int64_t video_tick_at(Micros at) { return (at + video_tick_us - 1) / video_tick_us; }

struct VideoRecording {
    std::unique_ptr<Recorder> pictures;
    std::unique_ptr<SpeakerSink> sound;
};

}  // namespace laama
