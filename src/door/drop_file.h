// The drop file a BBS writes for a door: who calls, on which node, how the
// door reaches the caller and how long the caller may stay. Read by its
// content, whatever the file is called: door32.sys, DOOR.SYS (the 31- and
// 52-line forms) and DORINFOn.DEF.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace laama {

enum class DropFileKind { door32_sys, door_sys, dorinfo_def };

// How the door reaches the caller: door32.sys's comm type. DOOR.SYS and
// DORINFO name a COM port; on Linux such a door talks on standard input
// and output, which `local` stands for.
enum class CommType { local, serial, telnet };

struct DropFile {
    DropFileKind kind = DropFileKind::door32_sys;
    CommType comm_type = CommType::local;
    // door32.sys line 2: the socket the BBS leaves open for a telnet door.
    int comm_handle = -1;
    int node = 1;
    // The caller's handle as the BBS wrote it: outside bytes, never shown
    // or used as a path before they are reduced.
    std::string handle{};
    bool ansi = false;
    std::optional<int> screen_rows{};  // only DOOR.SYS says
    long long seconds_left = 0;
};

// "FILE:LINE: what is wrong", one line.
class DropFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Drop files are a few hundred bytes; anything far bigger is not one.
inline constexpr std::size_t max_drop_file_bytes = 64 * 1024;

// `file_name` names the file in messages; a DORINFOn.DEF's node is the n
// of its name. Throws DropFileError.
DropFile parse_drop_file(std::string_view text, std::string_view file_name);
// Reads and parses the file; refuses anything but a regular file of at
// most max_drop_file_bytes. Throws DropFileError.
DropFile load_drop_file(const std::filesystem::path& path);

}  // namespace laama
