// Starting a door or telnet run for one caller: the drop file or the
// telnet negotiation, the line, the caller's own capture file, and the
// callers turned away because their terminal cannot show the show.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "console/console_state.h"
#include "console/front_end.h"

namespace laama {

struct DoorRequest {
    // The drop file of a door run; none for a telnet run.
    std::optional<std::filesystem::path> drop_file;
    std::filesystem::path capture_dir = ".";
    Micros idle_limit_us = 5 * 60 * Micros{1'000'000};
    // After the end screen, offer the caller the capture by ZMODEM.
    bool offer_download = false;
};

struct DoorStart {
    // Null when the run ends before the show: the caller was turned away
    // (status 0) or hung up during the start (status 129).
    std::unique_ptr<FrontEnd> front_end;
    int status = 0;
    // Where the show's capture goes for this caller: a file of its own. Its
    // DOS name is the show's, for the caller to give.
    DosFileHome capture_home{};
};

// Throws DropFileError or DoorLineError (one line each) when the drop file
// or the line cannot work.
DoorStart start_door(const DoorRequest& request, const MonotonicClock& clock, ExitRequest& exit_request);

// Longest the start waits for a telnet caller's answers: first to the
// option negotiation, then to the character set probe. Replies that cross
// an ocean come well within it.
inline constexpr Micros telnet_answer_limit_us = 2'000'000;

}  // namespace laama
