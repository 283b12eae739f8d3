// Where the speaker can be heard or kept: live audio and WAV files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "sound/speaker.h"

namespace laama {

// The most samples a WAV file holds: its RIFF size (36 + data bytes) is a
// 32-bit count.
inline constexpr std::int64_t max_wav_samples = (0xFFFF'FFFFLL - 36) / 2;

// Records the speaker into a 16-bit mono 48000 Hz WAV file, written when the
// program ends (finish throws OutputError when it cannot be written whole).
// Check the path first with prepare_output_file.
std::unique_ptr<SpeakerSink> make_wav_recorder(const std::filesystem::path& path);
// Live audio of tone changes stamped on `program_clock`; null (silently)
// when no audio device can be opened.
std::unique_ptr<SpeakerSink> make_live_audio(const MonotonicClock& program_clock);

}  // namespace laama
