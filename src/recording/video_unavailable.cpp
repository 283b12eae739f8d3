/*
 * Answers for video recording in a build without FFmpeg's libraries: every path gets the same
 * refusal, unexamined, and no recording is made.
 */
#include <stdexcept>

#include "recording/video.h"

namespace laama {

bool video_recording_built() { return false; }

std::string video_path_problem(const std::filesystem::path&)
{
    return "--video: this build has no video support (FFmpeg's libraries were missing when it was built)";
}

VideoRecording make_video_recording(const std::filesystem::path&)
{
    // A logic_error, since both answers above already rule recording out before a caller gets
    // here.
    throw std::logic_error("video recording is not built in");
}

}  // namespace laama
