// Any bytes as a drop file: refused with one line naming the file and line,
// or read into a caller whose numbers lie in their ranges.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/drop_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const laama::DropFile drop = laama::parse_drop_file(text, "DORINFO1.DEF");
        if (drop.node < 0 || drop.seconds_left < 0 || drop.handle.size() > size ||
            (drop.screen_rows && *drop.screen_rows <= 0) ||
            (drop.comm_type == laama::CommType::telnet && drop.comm_handle < 0)) {
            std::abort();
        }
    } catch (const laama::DropFileError& error) {
        const std::string_view message = error.what();
        if (message.rfind("DORINFO1.DEF:", 0) != 0 || message.find('\n') != std::string_view::npos) {
            std::abort();
        }
    }
    return 0;
}
