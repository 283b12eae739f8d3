// Any bytes as a key script: refused with a one-line message naming the
// place, or parsed into keys of one code or 0 and a scan code, whose waits
// (consecutive ones add up) come to at most what the script's waits can.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "run/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const laama::KeyScript script = laama::parse_key_script(text, "fuzz.keys");
        long long waits = 0;
        for (std::size_t at = text.find("wait:"); at != std::string_view::npos; at = text.find("wait:", at + 1)) {
            ++waits;
        }
        long long waited_us = 0;
        for (std::size_t i = 0; i < script.size(); ++i) {
            const laama::ScriptKey key = script.key(i);
            const auto codes = key.codes();
            waited_us += key.wait_us;
            if (key.wait_us < 0 || codes.empty() || codes.size() > 2 || (codes.size() == 2 && codes[0] != 0)) {
                std::abort();
            }
        }
        if (waited_us > waits * laama::max_wait_ms * 1000) {
            std::abort();
        }
    } catch (const laama::KeyScriptError& error) {
        const std::string_view message = error.what();
        if (message.rfind("fuzz.keys:", 0) != 0 || message.find('\n') != std::string_view::npos) {
            std::abort();
        }
    }
    return 0;
}
