// Snapshot files of the headless front end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/program_clock.h"
#include "console/screen_page.h"

namespace laama {

// The .txt snapshot: 25 rows of 80 characters in UTF-8, then the cursor,
// window, attribute and whole milliseconds of the program clock; with
// subtitles, a "subtitle" line for each line shown.
std::string snapshot_text(const Screen& screen, Micros now, const std::vector<std::string>* subtitles = nullptr);

// NNNN.page, NNNN.txt (four digits or more), final.page and final.txt.
bool is_snapshot_file_name(std::string_view name);
// Removes an earlier run's snapshot files from the folder, nothing else;
// throws OutputError when one cannot be removed.
void remove_earlier_snapshots(const std::filesystem::path& directory);

}  // namespace laama
