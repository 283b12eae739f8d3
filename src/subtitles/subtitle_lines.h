// A subtitle's text laid out in lines of the page's width.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace laama {

inline constexpr int subtitle_columns = 80;
inline constexpr int most_lines_per_subtitle = 2;
inline constexpr int most_subtitle_lines = 3;

// The UTF-8 text in lines of at most `columns` characters, broken at "\n"
// and between words (a word longer than a line is cut).
std::vector<std::string> subtitle_lines(std::string_view text, int columns = subtitle_columns);

}  // namespace laama
