// A build without SDL2 has no live audio: the show runs silent.
#include "sound/sound_output.h"

namespace laama {

std::unique_ptr<SpeakerSink> make_live_audio(const MonotonicClock&) { return nullptr; }

std::optional<LiveAudioLatency> measure_live_audio_latency(const MonotonicClock&) { return std::nullopt; }

}  // namespace laama
