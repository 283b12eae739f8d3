// Subtitle files: WebVTT (.vtt) and SubRip (.srt) on the program clock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/program_clock.h"

namespace laama {

// From `at` on, these lines show (none: no subtitle).
struct SubtitleChange {
    Micros at;
    std::vector<std::string> lines;
};

enum class SubtitleFormat { webvtt, subrip };

// The format a file's name asks for, by its extension; none for another.
std::optional<SubtitleFormat> subtitle_format_of(const std::filesystem::path& path);

// One cue for every change to lines shown, from its moment to the next
// change (or the run's end), in whole milliseconds.
std::string subtitle_file_text(const std::vector<SubtitleChange>& changes, Micros end_time, SubtitleFormat format);

}  // namespace laama
