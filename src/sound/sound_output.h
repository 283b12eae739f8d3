// Where the speaker is kept: WAV files. Live audio is the SDL module's
// (modules/sdl_module.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "console/program_clock.h"
#include "console/speaker.h"

namespace laama {

// The most samples a WAV file holds: its RIFF size (36 + data bytes) is a
// 32-bit count.
inline constexpr std::int64_t max_wav_samples = (0xFFFF'FFFFLL - 36) / 2;

// Records the speaker into a 16-bit mono 48000 Hz WAV file, written when the
// program ends (finish throws OutputError when it cannot be written whole).
// Check the path first with prepare_output_file.
std::unique_ptr<SpeakerSink> make_wav_recorder(const std::filesystem::path& path);

}  // namespace laama
