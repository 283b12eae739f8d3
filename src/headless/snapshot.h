// Snapshot files of the headless front end.
#pragma once

#include <string>

#include "console/front_end.h"

namespace laama {

// The .txt snapshot: 25 rows of 80 characters in UTF-8, then the cursor,
// window, attribute and whole milliseconds of the program clock.
std::string snapshot_text(const Screen& screen, Micros now);

}  // namespace laama
