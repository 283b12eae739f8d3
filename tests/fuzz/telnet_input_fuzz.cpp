// Any bytes from a telnet caller: the data never outgrows the input, the
// caller's self-description stays within its limits, and bytes split into
// reads of any size decode as the whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t read_size = 1 + data[0] % 16;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    laama::TelnetDecoder whole;
    std::string whole_replies;
    const std::string whole_data = whole.feed(bytes, whole_replies);

    laama::TelnetDecoder pieces;
    std::string replies, decoded;
    for (std::size_t at = 0; at < bytes.size(); at += read_size) {
        decoded += pieces.feed(bytes.substr(at, read_size), replies);
    }
    const laama::TelnetPeer& peer = pieces.peer();
    if (whole_data.size() > bytes.size() || decoded != whole_data || replies != whole_replies ||
        peer.terminal_type != whole.peer().terminal_type || peer.columns != whole.peer().columns ||
        peer.rows != whole.peer().rows || pieces.negotiation_settled() != whole.negotiation_settled()) {
        std::abort();
    }
    if (peer.terminal_type.size() > 40 || peer.columns < 0 || peer.columns > 0xFFFF || peer.rows < 0 ||
        peer.rows > 0xFFFF) {
        std::abort();
    }
    for (const char c : peer.terminal_type) {
        if (c < 0x20 || c > 0x7E) {
            std::abort();
        }
    }
    return 0;
}
