/*
 * Plays one key at a time: a due key's codes are queued, taken codes are counted down to its last
 * one, and only then does the next key's wait begin.
 */
#include "run/key_script_player.h"

namespace laama {

void KeyScriptPlayer::deliver(Micros now, KeyQueue& keys)
{
    if (codes_ahead_ != 0 || next_ >= script_.size()) {
        return;
    }
    if (last_taken_ + upcoming_.wait_us > now) {
        return;
    }
    for (const std::uint8_t code : upcoming_.codes()) {
        keys.push_code(code);
    }
    // Includes codes already waiting ahead: 3 typed ones plus 2 of ours give 5.
    codes_ahead_ = keys.size();
    ++next_;
    look_ahead();
}

void KeyScriptPlayer::look_ahead()
{
    if (next_ < script_.size()) {
        upcoming_ = script_.key(next_);
    }
}

void KeyScriptPlayer::code_taken(Micros now)
{
    if (codes_ahead_ == 0) {
        return;
    }
    if (--codes_ahead_ == 0) {
        last_taken_ = now;
    }
}

Micros KeyScriptPlayer::next_arrival() const
{
    if (codes_ahead_ != 0 || next_ >= script_.size()) {
        return no_deadline;
    }
    return last_taken_ + upcoming_.wait_us;
}

}  // namespace laama
