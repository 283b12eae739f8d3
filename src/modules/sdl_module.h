// The SDL module, laama-sdl.so: the window front end and live audio.
#pragma once

#include <memory>
#include <optional>

#include "console/front_end.h"
#include "console/program_clock.h"
#include "console/speaker.h"
#include "modules/module_loader.h"
#include "sound/sound_output.h"

namespace laama {

// The header must stay the first member: load_module reads the version through a ModuleHeader
// pointer to this same object before the rest is used.
struct SdlModule {
    ModuleHeader header;
    std::unique_ptr<FrontEnd> (*open_window)(const MonotonicClock& clock, ExitRequest& exit_request);
    std::unique_ptr<SpeakerSink> (*open_live_audio)(const MonotonicClock& program_clock);
    std::optional<LiveAudioLatency> (*measure_live_audio_latency)(const MonotonicClock& program_clock);
};

inline constexpr char sdl_module_file[] = "laama-sdl.so";
// Looked up by dlsym, so the module must export exactly this unmangled name.
inline constexpr char sdl_module_entry[] = "laama_sdl_module";

}  // namespace laama
