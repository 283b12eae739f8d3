// What watches the show's output beside the front end, for a feature that
// adds to the screen without changing it (subtitles). A watcher only looks:
// the page, the files and the pacing are the same with it and without.
#pragma once

#include <array>
#include <cstdint>

#include "console/front_end.h"
#include "console/program_clock.h"
#include "console/screen_page.h"

namespace laama {

// For every cell of the screen, row by row: whether it shows the echo of a
// key the program took (a character printed by itself right after getch
// returned it), that is the user's own typing.
using TypedCells = std::array<bool, screen_columns * screen_rows>;

class OutputWatcher {
public:
    virtual ~OutputWatcher() = default;
    // The run begins on this front end.
    virtual void attached(FrontEnd& /*front_end*/) {}
    // The screen as it is presented at `now` (also the screen the run ends with).
    virtual void presented(const Screen& screen, const TypedCells& typed, Micros now) = 0;
    // A byte the show wrote to a file.
    virtual void file_byte(std::uint8_t byte) = 0;
    // The run ended at `end_time`: write what the watcher keeps. Throws
    // OutputError when it cannot.
    virtual void finish(Micros /*end_time*/) {}
};

}  // namespace laama
