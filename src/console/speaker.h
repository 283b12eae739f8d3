// The PC speaker: a tone switched on and off at instants of the program
// clock. Sinks render it (live audio, a WAV file); whoever adds one owns it.
#pragma once

#include <exception>
#include <vector>

#include "console/program_clock.h"

namespace laama {

class SpeakerSink {
public:
    virtual ~SpeakerSink() = default;
    // From `at` on the speaker sounds `hertz`, or is silent for 0. A change
    // replaces every change that was scheduled at or after `at`.
    virtual void tone_from(Micros at, unsigned hertz) = 0;
    // The program ends at `at`; may throw when what it keeps cannot be written.
    virtual void finish(Micros /*at*/) {}
};

inline constexpr unsigned bell_hz = 900;
inline constexpr Micros bell_length_us = 333'000;

class Speaker {
public:
    void add_sink(SpeakerSink& sink) { sinks_.push_back(&sink); }
    void clear_sinks() { sinks_.clear(); }

    // sound(hertz) and nosound() (hertz 0).
    void set_tone(Micros at, unsigned hertz)
    {
        tone_hz_ = hertz;
        for (auto& sink : sinks_) {
            sink->tone_from(at, hertz);
        }
    }
    // The bell sounds by itself for its length unless a later change cuts it.
    void bell(Micros at)
    {
        tone_hz_ = 0;
        for (auto& sink : sinks_) {
            sink->tone_from(at, bell_hz);
            sink->tone_from(at + bell_length_us, 0);
        }
    }
    // Every sink finishes; the first one's exception is thrown after.
    void finish(Micros at)
    {
        std::exception_ptr first_failure;
        for (auto& sink : sinks_) {
            try {
                sink->finish(at);
            } catch (...) {
                if (!first_failure) {
                    first_failure = std::current_exception();
                }
            }
        }
        if (first_failure) {
            std::rethrow_exception(first_failure);
        }
    }
    // The tone of the last sound() or 0 after nosound() or a bell.
    unsigned tone_hz() const { return tone_hz_; }

private:
    unsigned tone_hz_ = 0;
    std::vector<SpeakerSink*> sinks_;
};

}  // namespace laama
