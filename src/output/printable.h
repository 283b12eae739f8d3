// Outside text (a path, a token from a file) made safe for a one-line message.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace laama {

// Bytes that are not printable UTF-8 as \xHH, a backslash as \\, and cut
// after `max_characters` with an ellipsis.
std::string printable(std::string_view text, std::size_t max_characters = 40);

// A path in a message: escaped like any outside text, cut only when very long.
std::string printable_path(const std::filesystem::path& path);

}  // namespace laama
