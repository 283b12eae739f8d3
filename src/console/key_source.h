// Keys that arrive by themselves at instants of the program clock, beside
// the keyboard: a key script played in demo mode or a headless run.
#pragma once

#include "console/front_end.h"
#include "console/program_clock.h"

namespace laama {

class KeySource {
public:
    virtual ~KeySource() = default;

    // Queue the next key if it has arrived by `now`.
    virtual void deliver(Micros now, KeyQueue& keys) = 0;
    // A code was taken from the queue at `now`.
    virtual void code_taken(Micros now) = 0;
    // When the next key arrives; no_deadline while one is still in the
    // queue or when none is left.
    virtual Micros next_arrival() const = 0;
    // Every key has been taken.
    virtual bool keys_used_up() const = 0;
    // When the wait after the last key taken runs out.
    virtual Micros end_of_trailing_wait() const = 0;

    // Keys used up and the trailing wait, if any, has passed.
    bool used_up(Micros now) const { return keys_used_up() && now >= end_of_trailing_wait(); }
};

}  // namespace laama
