/*
 * Builds a capture file name from a node, a local time and a handle, all within one byte limit.
 * Node and handle both go through the same reduction to plain bytes first. The time stamp and the
 * ending have fixed places, the node gives way only when they leave it too little room, and the
 * handle gets what is left.
 */
#include "door/caller_capture.h"

#include <cstring>

namespace laama {

namespace {

constexpr std::size_t max_node_bytes = 15;  // an IPv4 address in full

bool kept(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

bool separator(char c) { return c == '.' || c == '_' || c == '-'; }

void trim_separators(std::string& text)
{
    while (!text.empty() && separator(text.back())) {
        text.pop_back();
    }
    std::size_t first = 0;
    while (first < text.size() && separator(text[first])) {
        ++first;
    }
    text.erase(0, first);
}

}  // namespace

std::string reduced_name_part(std::string_view text, std::size_t max_bytes)
{
    std::string reduced;
    for (const char c : text) {
        if (kept(c)) {
            reduced += c;
        } else if (reduced.empty() || reduced.back() != '_') {
            reduced += '_';
        }
    }
    trim_separators(reduced);
    if (reduced.size() > max_bytes) {
        reduced.resize(max_bytes);
        // The cut can leave a separator at the end: "ab_cd" cut to 3 bytes is "ab_", which becomes
        // "ab".
        trim_separators(reduced);
    }
    return reduced;
}

std::string caller_capture_name(const CaptureNaming& naming, int attempt)
{
    char stamp[32];
    if (std::strftime(stamp, sizeof stamp, "%y%m%d-%H%M%S", &naming.local_time) == 0) {
        // When strftime returns 0 the buffer's contents are unspecified, so it must be emptied
        // before strlen reads it.
        stamp[0] = '\0';
    }
    const std::string number = attempt > 1 ? "-" + std::to_string(attempt) : "";
    const std::string tail = number + ".cap";
    // Hyphen, 13-byte stamp and ".cap" make 18, so a 15-byte node just fits in 33.
    const std::size_t fixed = 1 + std::strlen(stamp) + tail.size();
    std::string node = reduced_name_part(naming.node, max_node_bytes);
    if (node.empty()) {
        node = "node";
    }
    // A long number takes its room from the node, which loses whole parts
    // from its end: a cut address must not read as another one.
    if (node.size() + fixed > max_capture_name_bytes) {
        const std::size_t room = max_capture_name_bytes > fixed ? max_capture_name_bytes - fixed : 1;
        const std::size_t part_end = node.find_last_of("._-", room);
        node.resize(part_end != std::string::npos && part_end > 0 ? part_end : room);
        while (node.size() > 1 && separator(node.back())) {
            node.pop_back();
        }
    }
    std::string name = node + "-" + stamp;
    // The strict comparison leaves the handle at least one byte. Node "n3" on attempt 1 makes a
    // 16-byte name and leaves 12 bytes for the handle.
    if (naming.handle_known && name.size() + 1 + tail.size() < max_capture_name_bytes) {
        const std::size_t room = max_capture_name_bytes - name.size() - 1 - tail.size();
        std::string handle = reduced_name_part(naming.handle, room);
        if (handle.empty()) {
            handle = std::string("caller").substr(0, room);
        }
        name += "-" + handle;
    }
    return name + tail;
}

}  // namespace laama
