// The speaker through an SDL audio device, usable beside any front end.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include "modules/sdl/live_audio.h"
#include "sound/clocked_synth.h"
#include "sound/speaker_synth.h"

namespace laama {

namespace {

constexpr int buffer_frames = 256;  // 5.3 ms at 48000 Hz

// Sound libraries report a missing device on standard error; there is no
// device to report, so they are kept quiet while one is looked for.
class QuietStandardError {
public:
    // The duplicate keeps the original standard error reachable while descriptor 2 points
    // elsewhere, and close-on-exec keeps it out of programs started meanwhile.
    QuietStandardError() : saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0))
    {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Redirects only when the old descriptor was saved, since the destructor could not bring
        // it back otherwise.
        if (saved_ >= 0 && null >= 0) {
            ::dup2(null, STDERR_FILENO);
        }
        // Descriptor 2 holds its own reference after dup2, so this one is no longer needed.
        if (null >= 0) {
            ::close(null);
        }
    }
    ~QuietStandardError()
    {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    // A copy would restore and close the same saved descriptor twice.
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_;
};

// Samples are made on the audio device's clock (see ClockedSynth).
class LiveAudio final : public SpeakerSink {
public:
    explicit LiveAudio(const module::Host& host) : host_(host) {}

    // Each step that succeeds is recorded in subsystem_ or device_, so after a false return the
    // destructor undoes just what was done.
    bool open()
    {
        // The program's own handlers end the run on a signal.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "laama");
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "PC speaker");
        // Lives until open() returns by whichever path, so it covers both the subsystem start and
        // the device opening.
        const QuietStandardError quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            return false;
        }
        subsystem_ = true;
        SDL_AudioSpec wanted{};
        wanted.freq = SpeakerSynth::sample_rate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 1;
        wanted.samples = buffer_frames;
        wanted.callback = &LiveAudio::callback;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        // No device name means the default one. With no changes allowed, SDL converts for the
        // hardware itself, so fill() can count on mono 16-bit samples at the synth's rate.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device_ == 0) {
            return false;
        }
        device_buffer_samples_ = obtained.samples;
        // The device opens paused and the callback does not run yet, so the synth can be set up
        // here without the device lock.
        synth_.set_queued_samples(obtained.samples);
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    ~LiveAudio() override
    {
        // The device goes first: closing it ends the callback, which uses synth_ and host_, before
        // those members are destroyed.
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
        }
        if (subsystem_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    void tone_from(Micros at, unsigned hertz) override
    {
        const Micros now = host_.clock_now();
        // Holds off the audio callback, so that it cannot render between lining up the clock and
        // adding the change.
        SDL_LockAudioDevice(device_);
        synth_.line_up(now);
        synth_.change_at(at, hertz);
        SDL_UnlockAudioDevice(device_);
    }

    // Goes in as one more change, to 0 hertz, and returns without waiting for the device to play
    // it.
    void finish(Micros at) override { tone_from(at, 0); }

    LiveAudioLatency latency() const
    {
        const char* driver = SDL_GetCurrentAudioDriver();
        const double ms_per_sample = 1000.0 / SpeakerSynth::sample_rate;
        // A std::string cannot be made from a null pointer, hence the empty name. At 48000 Hz a
        // buffer of 256 samples comes to about 5.33 ms.
        return {driver != nullptr ? driver : "", device_buffer_samples_ * ms_per_sample,
                synth_.lead_samples() * ms_per_sample};
    }

private:
    static void callback(void* self, Uint8* stream, int length)
    {
        // SDL gives the length in bytes, two to a sample: 512 bytes are 256 samples.
        static_cast<LiveAudio*>(self)->fill(
            std::span(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(length) / 2));
    }

    // Runs on SDL's audio thread, with the device lock already held by SDL.
    void fill(std::span<std::int16_t> samples) { synth_.render(host_.clock_now(), samples); }

    const module::Host host_;
    bool subsystem_ = false;
    SDL_AudioDeviceID device_ = 0;
    int device_buffer_samples_ = 0;
    ClockedSynth synth_;  // guarded by the device lock
};

}  // namespace

std::unique_ptr<SpeakerSink> open_sdl_live_audio(const module::Host& host)
{
    auto audio = std::make_unique<LiveAudio>(host);
    if (!audio->open()) {
        return nullptr;
    }
    return audio;
}

std::optional<LiveAudioLatency> measure_sdl_live_audio_latency(const module::Host& host)
{
    LiveAudio audio(host);
    if (!audio.open()) {
        return std::nullopt;
    }
    // The result is built before `audio` goes out of scope and closes the device.
    return audio.latency();
}

}  // namespace laama
