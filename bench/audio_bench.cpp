// Live audio's output latency: what is queued between a tone change and the
// audio device, from a device opened as the show opens it. Without a sound
// device the figure comes from SDL's disk driver (writing to /dev/null),
// which takes the same buffers.
#include <cstdio>
#include <cstdlib>

#include "console/program_clock.h"
#include "modules/module_host.h"
#include "modules/sdl/live_audio.h"

int main()
{
    using namespace laama;
    const MonotonicClock clock;
    const module::Host host = module_host(&clock);
    auto latency = measure_sdl_live_audio_latency(host);
    const bool own_device = latency.has_value();
    if (!latency && std::getenv("SDL_AUDIODRIVER") == nullptr) {
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        latency = measure_sdl_live_audio_latency(host);
    }
    if (!latency) {
        std::printf("live audio: no audio device\n");
        return 0;
    }
    std::printf("live audio on SDL's '%s' driver%s\n", latency->driver.c_str(),
                own_device ? "" : " (no audio device on this machine)");
    std::printf("device buffer:                                %.2f ms\n", latency->device_buffer_ms);
    std::printf("queued from a tone change to the device:      %.2f ms  (target <= 30 ms)\n", latency->queued_ms);
    return 0;
}
