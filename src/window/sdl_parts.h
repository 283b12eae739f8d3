// What the SDL module is made of, by the names it is built with; the
// program reaches them through modules/sdl_module.h.
#pragma once

#include <memory>
#include <optional>

#include "console/front_end.h"
#include "console/program_clock.h"
#include "console/speaker.h"
#include "sound/sound_output.h"

namespace laama {

std::unique_ptr<FrontEnd> open_sdl_window(const MonotonicClock& clock, ExitRequest& exit_request);
std::unique_ptr<SpeakerSink> open_sdl_live_audio(const MonotonicClock& program_clock);
std::optional<LiveAudioLatency> measure_sdl_live_audio_latency(const MonotonicClock& program_clock);

}  // namespace laama
