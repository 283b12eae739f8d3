// A video of the run with the speaker's sound: the VGA image of every
// frame at 35 frames a second, on the run's clock.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "console/program_clock.h"
#include "console/speaker.h"
#include "recording/recorder.h"

namespace laama {

// 35 frames a second is every second frame of the 70 Hz text mode: the
// blink (16 frames on, 16 off) and the cursor (8 and 8) change on frame
// boundaries, so every phase is shown for exactly its length, at half the
// encoding cost of 70.
inline constexpr int video_frames_per_second = 35;

// The program time shown by frame `index`: the first microsecond at or
// after index / 35 s, so that it falls inside VGA frame 2 * index.
constexpr Micros video_frame_time(std::int64_t index)
{
    return (index * 1'000'000 + video_frames_per_second - 1) / video_frames_per_second;
}

bool video_recording_built();

// The container and codecs by the file's extension: .mp4 (H.264, AAC),
// .webm (VP9, Opus), .mkv (lossless FFV1, FLAC). Empty when the extension
// is none of these; otherwise a one-line message naming the problem.
std::string video_path_problem(const std::filesystem::path& path);

struct VideoRecording {
    std::unique_ptr<Recorder> pictures;
    std::unique_ptr<SpeakerSink> sound;
};

// Throws OutputError when the encoders cannot be set up.
VideoRecording make_video_recording(const std::filesystem::path& path);

}  // namespace laama
