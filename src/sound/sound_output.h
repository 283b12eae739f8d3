// Where the speaker can be heard or kept: live audio and WAV files.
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
// Live audio of tone changes stamped on `program_clock`; null (silently)
// when no audio device can be opened.
std::unique_ptr<SpeakerSink> make_live_audio(const MonotonicClock& program_clock);

// How far live audio runs behind the program, from a device opened as the
// show opens it; nullopt when none can be opened.
struct LiveAudioLatency {
    std::string driver;
    double device_buffer_ms = 0;  // what the device is handed at a time
    double queued_ms = 0;         // from a tone change until it is handed over
};
std::optional<LiveAudioLatency> measure_live_audio_latency(const MonotonicClock& program_clock);

}  // namespace laama
