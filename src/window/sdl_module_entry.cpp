// The SDL module's entry: what laama-sdl.so gives the program.
#include "modules/sdl_module.h"
#include "window/sdl_parts.h"

extern "C" __attribute__((visibility("default"))) const laama::ModuleHeader* laama_sdl_module()
{
    static const laama::SdlModule module{{LAAMA_VERSION}, laama::open_sdl_window, laama::open_sdl_live_audio,
                                         laama::measure_sdl_live_audio_latency};
    return &module.header;
}
