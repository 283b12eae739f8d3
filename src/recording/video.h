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

bool video_recording_built();

// The container and codecs by the file's extension, in any case: .mp4
// (H.264, AAC), .webm (VP8, Opus), .mkv (lossless RGB H.264, FLAC). Empty
// when the extension is none of these; otherwise a one-line message naming
// the problem.
std::string video_path_problem(const std::filesystem::path& path);

struct VideoRecording {
    std::unique_ptr<Recorder> pictures;
    std::unique_ptr<SpeakerSink> sound;
};

// Throws OutputError when the encoders cannot be set up.
VideoRecording make_video_recording(const std::filesystem::path& path);

}  // namespace laama
