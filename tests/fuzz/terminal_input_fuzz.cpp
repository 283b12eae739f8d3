// Any bytes from the terminal, in chunks at times taken from the input:
// the parser takes them all, and once the Esc timeout has passed nothing
// is left pending.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ansi/terminal_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    laama::TerminalInputParser parser;
    std::int64_t now_ms = 0;
    std::size_t at = 0;
    // Each chunk: a length byte and a time step byte, then the bytes.
    while (at + 2 <= size) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 2);
        now_ms += data[at + 1] % 64;
        parser.feed(std::string_view(reinterpret_cast<const char*>(data + at + 2), length), now_ms);
        if (const auto deadline = parser.deadline_ms(); deadline && *deadline < now_ms - laama::escape_timeout_ms) {
            std::abort();
        }
        parser.expire(now_ms);
        at += 2 + length;
    }
    parser.expire(now_ms + laama::escape_timeout_ms + 1);
    if (parser.deadline_ms()) {
        std::abort();
    }
    return 0;
}
