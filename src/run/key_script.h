// Key scripts: the keys of a headless run or a demo, with the waits between
// them on the program clock, read from their text.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/front_end.h"
#include "console/program_clock.h"

namespace laama {

// One key of a script: one code, or 0 and a scan code.
struct ScriptKey {
    Micros wait_us = 0;  // after the key before it was taken
    std::array<std::uint8_t, 2> code_bytes{};
    std::size_t code_count = 1;
    std::span<const std::uint8_t> codes() const { return {code_bytes.data(), code_count}; }
};

// A parsed script, two bytes a key: waits are kept apart, as few keys have one.
class KeyScript {
public:
    void add_code(Micros wait_us, std::uint8_t code) { add(wait_us, code); }
    void add_extended(Micros wait_us, std::uint8_t scan_code) { add(wait_us, extended | scan_code); }
    void set_trailing_wait(Micros wait_us) { trailing_wait_us_ = wait_us; }

    std::size_t size() const { return keys_.size(); }
    ScriptKey key(std::size_t index) const;
    Micros trailing_wait_us() const { return trailing_wait_us_; }

private:
    static constexpr std::uint16_t extended = 0x100;

    void add(Micros wait_us, std::uint16_t key);

    std::vector<std::uint16_t> keys_;  // a code, or `extended` and a scan code
    struct Wait {
        std::uint32_t key_index;
        Micros wait_us;
    };
    std::vector<Wait> waits_;  // by key index, only the keys with a wait
    Micros trailing_wait_us_ = 0;
};

// The largest script read, and the longest single wait.
inline constexpr std::size_t max_key_script_bytes = 1 << 20;
inline constexpr long long max_wait_ms = 600'000;

class KeyScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws KeyScriptError "FILE:LINE:COLUMN: what is wrong", or "FILE: ..."
// for a text larger than max_key_script_bytes; a token quoted in it has its
// unprintable bytes escaped and is cut when long.
KeyScript parse_key_script(std::string_view text, std::string_view file_name);
// Reads and parses a file; a file that cannot be read throws too. Reads no
// more than one byte past max_key_script_bytes. Before each read,
// `wait_readable` (if given) is called with the file's descriptor to wait
// until it has input or its end; it may throw to give the wait up.
KeyScript load_key_script(const std::string& path, const std::function<void(int fd)>& wait_readable = {});

// The name a key script gives a key (`extended`: 0 then the scan code
// `code`), such as "Enter" or "F1"; empty for a key it names by code.
std::string_view key_script_name(bool extended, std::uint8_t code);

}  // namespace laama
