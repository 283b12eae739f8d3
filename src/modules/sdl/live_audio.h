// Live audio: the speaker through an SDL audio device, beside any front end.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/speaker.h"
#include "modules/module_contract.h"

namespace laama {

// Tone changes stamped on the host's clock; null (silently) when no audio
// device can be opened.
std::unique_ptr<SpeakerSink> open_sdl_live_audio(const module::Host& host);

// How far live audio runs behind the program, from a device opened as the
// show opens it; nullopt when none can be opened.
struct LiveAudioLatency {
    std::string driver;
    double device_buffer_ms = 0;  // what the device is handed at a time
    double queued_ms = 0;         // from a tone change until it is handed over
};
std::optional<LiveAudioLatency> measure_sdl_live_audio_latency(const module::Host& host);

}  // namespace laama
