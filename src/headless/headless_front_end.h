// The virtual-clock front end: no display, snapshots of every key taken.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "console/front_end.h"

namespace laama {

// Writes snapshots into the directory when one is given, with the subtitle
// lines shown at each when subtitles are on.
std::unique_ptr<FrontEnd> make_headless_front_end(std::optional<std::filesystem::path> snapshot_dir);

}  // namespace laama
