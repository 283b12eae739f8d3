// Where the speaker can be heard or kept: live audio and WAV files.
#pragma once

#include <filesystem>
#include <memory>

#include "sound/speaker.h"

namespace laama {

// Records the speaker into a 16-bit mono 48000 Hz WAV file; throws
// std::runtime_error with a one-line message when the file cannot be made.
std::unique_ptr<SpeakerSink> make_wav_recorder(const std::filesystem::path& path);
// Live audio of tone changes stamped on `program_clock`; null (silently)
// when no audio device can be opened.
std::unique_ptr<SpeakerSink> make_live_audio(const MonotonicClock& program_clock);

}  // namespace laama
