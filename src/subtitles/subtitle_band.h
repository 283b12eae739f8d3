// The band of rows under the 80x25 page where a front end shows the
// subtitle lines: three rows, the lines centred and at the bottom, as a
// film's subtitles stand.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "subtitles/subtitle_lines.h"

namespace laama {

inline constexpr int subtitle_band_rows = most_subtitle_lines;
// The screen rows a text front end needs to show the page and the band.
inline constexpr int rows_with_subtitles = 25 + subtitle_band_rows;

// The band's rows, each 80 columns of UTF-8 (blank rows are blanks).
std::array<std::string, subtitle_band_rows> subtitle_band(const std::vector<std::string>& lines);

// A subtitle line in code page 437, for a front end that speaks it (a
// character it lacks shows as "?").
std::string subtitle_in_cp437(const std::string& line);

}  // namespace laama
