// The speaker through an SDL audio device, usable beside any front end.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>

#include "sound/sound_output.h"
#include "sound/speaker_synth.h"

namespace laama {

namespace {

constexpr int buffer_frames = 256;  // 5.3 ms at 48000 Hz
constexpr double samples_per_us = SpeakerSynth::sample_rate / 1e6;
// Rendering runs behind the program clock by this much, so that a tone
// change reaches the synthesiser before its samples are made.
constexpr double jitter_margin_us = 4000;
// How far the audio clock may drift from the program clock before the
// two are lined up again (while the speaker is silent).
constexpr double resync_limit_us = 10'000;

// Sound libraries report a missing device on standard error; there is no
// device to report, so they are kept quiet while one is looked for.
class QuietStandardError {
public:
    // Keeps a duplicate of standard error to restore later. If that fails, saved_ is -1 and
    // standard error is neither redirected nor restored.
    QuietStandardError() : saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0))
    {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) {
            ::dup2(null, STDERR_FILENO);
        }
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
    // A copy would restore and close the same descriptor twice.
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_;
};

// Tone changes are stamped on the program clock; samples are made on the
// audio device's clock. A program instant maps to the sample that is being
// rendered `lead` after it, so changes keep their spacing exactly.
class LiveAudio final : public SpeakerSink {
public:
    explicit LiveAudio(const MonotonicClock& program_clock) : clock_(program_clock) {}

    bool open()
    {
        // The program's own handlers end the run on a signal.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "laama");
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "PC speaker");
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
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device_ == 0) {
            return false;
        }
        device_buffer_samples_ = obtained.samples;
        lead_samples_ = obtained.samples + SpeakerSynth::edge_half_width + jitter_margin_us * samples_per_us;
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    // The device is closed first, which ends the callbacks before the synthesiser they use is
    // destroyed.
    ~LiveAudio() override
    {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
        }
        if (subsystem_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    void tone_from(Micros at, unsigned hertz) override
    {
        const Micros now = clock_.elapsed_us();
        SDL_LockAudioDevice(device_);
        line_up_if_unset(now);
        synth_.change_at(offset_samples_ + static_cast<double>(at) * samples_per_us, hertz);
        SDL_UnlockAudioDevice(device_);
    }

    // Only schedules silence from that instant on; it does not wait for the sound to play out.
    void finish(Micros at) override { tone_from(at, 0); }

    LiveAudioLatency latency() const
    {
        const char* driver = SDL_GetCurrentAudioDriver();
        const double ms_per_sample = 1000.0 / SpeakerSynth::sample_rate;
        return {driver != nullptr ? driver : "", device_buffer_samples_ * ms_per_sample,
                lead_samples_ * ms_per_sample};
    }

private:
    static void callback(void* self, Uint8* stream, int length)
    {
        // SDL gives the length in bytes, two to a sample: 512 bytes are 256 samples.
        static_cast<LiveAudio*>(self)->fill(
            std::span(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(length) / 2));
    }

    void fill(std::span<std::int16_t> samples)
    {
        const Micros now = clock_.elapsed_us();
        line_up_if_unset(now);
        const double ideal = ideal_offset(now);
        // Callbacks come in bursts; follow the average, not each one.
        smoothed_offset_ += (ideal - smoothed_offset_) * 0.05;
        if (std::abs(smoothed_offset_ - offset_samples_) > resync_limit_us * samples_per_us && synth_.silent()) {
            offset_samples_ = smoothed_offset_;
        }
        synth_.render(samples);
    }

    double ideal_offset(Micros now) const
    {
        return static_cast<double>(synth_.rendered()) + lead_samples_ - static_cast<double>(now) * samples_per_us;
    }

    void line_up_if_unset(Micros now)
    {
        if (!lined_up_) {
            offset_samples_ = smoothed_offset_ = ideal_offset(now);
            lined_up_ = true;
        }
    }

    const MonotonicClock& clock_;  // the program clock
    bool subsystem_ = false;
    SDL_AudioDeviceID device_ = 0;
    int device_buffer_samples_ = 0;
    double lead_samples_ = 0.0;
    // Guarded by the device lock:
    SpeakerSynth synth_;
    bool lined_up_ = false;
    double offset_samples_ = 0.0;  // synthesiser position minus our clock in samples
    double smoothed_offset_ = 0.0;
};

}  // namespace

std::unique_ptr<SpeakerSink> make_live_audio(const MonotonicClock& program_clock)
{
    auto audio = std::make_unique<LiveAudio>(program_clock);
    if (!audio->open()) {
        return nullptr;
    }
    return audio;
}

std::optional<LiveAudioLatency> measure_live_audio_latency(const MonotonicClock& program_clock)
{
    LiveAudio audio(program_clock);
    if (!audio.open()) {
        return std::nullopt;
    }
    return audio.latency();
}

}  // namespace laama
