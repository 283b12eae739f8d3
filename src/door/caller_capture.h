// A caller's own capture file: callers on many nodes share the capture
// directory, so each run names its file from the node, the date and time
// and the caller's handle, in bytes that are safe in any file name.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace laama {

// The end screen names the file in "Lue vittu tiedosto saatana NAME ja
// kuole nauruun!!!", which stays within 80 columns.
inline constexpr std::size_t max_capture_name_bytes = 33;

// Outside bytes reduced to A-Za-z0-9._-: each run of other bytes becomes
// one '_', and '.', '_' and '-' at the ends go, also after cutting to
// `max_bytes`. Can be empty.
std::string reduced_name_part(std::string_view text, std::size_t max_bytes);

struct CaptureNaming {
    std::string node;               // "n3", or a telnet peer's address
    std::string handle;             // as the BBS wrote it
    bool handle_known = true;       // a telnet caller has none
    std::tm local_time{};
};

// NODE-YYMMDD-HHMMSS-HANDLE.cap, at most max_capture_name_bytes; attempt 2
// and on, for a name already taken, end in -2.cap, -3.cap, ..., each name
// another for any attempt.
std::string caller_capture_name(const CaptureNaming& naming, int attempt);

}  // namespace laama
