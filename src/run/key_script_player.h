// Keys of a script played into the keyboard queue at times of the program
// clock, for headless runs and demo mode.
#pragma once

#include <cstddef>
#include <utility>

#include "console/key_source.h"
#include "run/key_script.h"

namespace laama {

// Plays a script into a key queue. A key arrives its wait after the key
// before it was taken (or after start), and is taken when its last code
// is taken; codes typed on the keyboard meanwhile queue beside it.
class KeyScriptPlayer final : public KeySource {
public:
    explicit KeyScriptPlayer(KeyScript script) : script_(std::move(script)) { look_ahead(); }

    void deliver(Micros now, KeyQueue& keys) override;
    void code_taken(Micros now) override;
    Micros next_arrival() const override;
    bool keys_used_up() const override { return next_ == script_.size() && codes_ahead_ == 0; }
    Micros end_of_trailing_wait() const override { return last_taken_ + script_.trailing_wait_us(); }

private:
    // The stirring loops ask for the next key at every poll: keep it at hand.
    void look_ahead();

    KeyScript script_;
    std::size_t next_ = 0;
    ScriptKey upcoming_{};  // the key at next_, when there is one
    std::size_t codes_ahead_ = 0;  // codes in the queue up to our last one
    Micros last_taken_ = 0;
};

}  // namespace laama
