// Offering the caller a file by ZMODEM through lrzsz's sz, run as a
// program of its own with an argument vector, never through a shell.
#pragma once

#include <filesystem>
#include <optional>

#include "door/door_line.h"

namespace laama {

// The sz program on PATH, when lrzsz is installed.
std::optional<std::filesystem::path> find_zmodem_sender();

// Runs `sz -- FILE` with its input and output relayed to the caller's line
// (telnet-escaped on a telnet line); returns when sz ends, when the caller
// hangs up, or when `stop` is requested.
void send_by_zmodem(DoorLine& line, const std::filesystem::path& sender, const std::filesystem::path& file,
                    const ExitRequest& stop);

}  // namespace laama
