// The editable drawings in art/ and their encoding into picture bytes.
//
// A drawing file has three 80x25 layers, each under its own header line:
//   == characters    the glyphs, UTF-8, one code page 437 character a cell
//   == foreground    hex digits 0-F, a space meaning 7
//   == background    digits 0-7, a space meaning 0
// Lines before the first header are comments. A line shorter than 80
// cells is padded with blanks, light grey on black.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace laama {

struct ArtCell {
    std::uint8_t character = 0x20;
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    bool operator==(const ArtCell&) const = default;
};

inline constexpr int art_columns = 80;
inline constexpr int art_rows = 25;
using ArtDrawing = std::array<std::array<ArtCell, art_columns>, art_rows>;

// Throws std::runtime_error "FILE:LINE: what is wrong".
ArtDrawing parse_art(std::string_view text, std::string_view file_name);
ArtDrawing load_art(const std::filesystem::path& path);

// The run-length bytes of a drawing by the picture encoding rules.
std::vector<std::uint8_t> encode_picture(const ArtDrawing& drawing);

}  // namespace laama
