// Offering the caller a file by ZMODEM through lrzsz's sz, run as a
// program of its own with an argument vector, never through a shell.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "door/door_line.h"

namespace laama {

// The sz program on PATH, when lrzsz is installed.
std::optional<std::filesystem::path> find_zmodem_sender();

// Sends what `fd` reads from its start, under the name `name`: sz gets a
// copy in a directory of the door's own, so no name that others can
// change is looked up. On a telnet line binary transmission is asked for
// first (sz escapes every control byte when the caller refuses it), and
// sz's bytes go telnet-escaped. Returns when sz ends, when the caller
// hangs up, or when `stop` is requested.
void send_by_zmodem(DoorLine& line, const std::filesystem::path& sender, int fd, const std::string& name,
                    const ExitRequest& stop);

}  // namespace laama
