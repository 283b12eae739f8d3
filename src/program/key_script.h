// Key scripts: keys played into the keyboard queue at times of the program
// clock, for headless runs and demo mode.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_source.h"

namespace laama {

struct ScriptKey {
    Micros wait_us = 0;               // after the key before it was taken
    std::vector<std::uint8_t> codes;  // one code, or 0 and a scan code
};

struct KeyScript {
    std::vector<ScriptKey> keys;
    Micros trailing_wait_us = 0;  // a wait after the last key
};

class KeyScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws KeyScriptError "FILE:LINE:COLUMN: what is wrong".
KeyScript parse_key_script(std::string_view text, std::string_view file_name);
// Reads and parses a file; a file that cannot be read throws too.
KeyScript load_key_script(const std::string& path);

// Plays a script into a key queue. A key arrives its wait after the key
// before it was taken (or after start), and is taken when its last code
// is taken; codes typed on the keyboard meanwhile queue beside it.
class KeyScriptPlayer final : public KeySource {
public:
    explicit KeyScriptPlayer(KeyScript script) : script_(std::move(script)) {}

    void deliver(Micros now, KeyQueue& keys) override;
    void code_taken(Micros now) override;
    Micros next_arrival() const override;
    bool keys_used_up() const override { return next_ == script_.keys.size() && codes_ahead_ == 0; }
    Micros end_of_trailing_wait() const override { return last_taken_ + script_.trailing_wait_us; }

private:
    KeyScript script_;
    std::size_t next_ = 0;
    std::size_t codes_ahead_ = 0;  // codes in the queue up to our last one
    Micros last_taken_ = 0;
};

}  // namespace laama
