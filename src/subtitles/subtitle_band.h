// The band of rows under the 80x25 page where a front end shows the
// subtitle lines: three rows, the lines centred and at the bottom, as a
// film's subtitles stand. Inline, so that the modules have it too.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "text/cp437.h"
#include "subtitles/subtitle_lines.h"

namespace laama {

inline constexpr int subtitle_band_rows = most_subtitle_lines;
// The screen rows a text front end needs to show the page and the band.
inline constexpr int rows_with_subtitles = 25 + subtitle_band_rows;

namespace subtitle_band_detail {

inline std::size_t characters_in(const std::string& utf8)
{
    std::size_t count = 0;
    for (const char c : utf8) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return count;
}

}  // namespace subtitle_band_detail

// The band's rows, each 80 columns of UTF-8 (blank rows are blanks).
inline std::array<std::string, subtitle_band_rows> subtitle_band(const std::vector<std::string>& lines)
{
    std::array<std::string, subtitle_band_rows> band;
    const std::size_t shown = std::min(lines.size(), band.size());
    const std::size_t first_row = band.size() - shown;
    for (std::size_t row = 0; row < band.size(); ++row) {
        if (row < first_row) {
            band[row] = std::string(subtitle_columns, ' ');
            continue;
        }
        const std::string& line = lines[lines.size() - shown + row - first_row];
        const std::size_t width = std::min<std::size_t>(subtitle_band_detail::characters_in(line), subtitle_columns);
        const std::size_t left = (subtitle_columns - width) / 2;
        band[row] = std::string(left, ' ') + line + std::string(subtitle_columns - left - width, ' ');
    }
    return band;
}

// A subtitle line in code page 437, for a front end that speaks it (a
// character it lacks shows as "?").
inline std::string subtitle_in_cp437(const std::string& line)
{
    std::string out;
    for (std::string_view rest = line; !rest.empty();) {
        const auto decoded = decode_utf8(rest);
        if (!decoded) {
            out += '?';
            rest.remove_prefix(1);
            continue;
        }
        const auto code = unicode_to_cp437(decoded->value);
        out += code ? static_cast<char>(*code) : '?';
        rest.remove_prefix(decoded->length);
    }
    return out;
}

}  // namespace laama
