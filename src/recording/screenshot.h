// Screenshots: the VGA image as laama-NNN.png in the current directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace laama {

// The first laama-NNN.png (NNN from 001) that does not exist yet.
std::filesystem::path next_screenshot_name(const std::filesystem::path& directory);

// Writes the 720x400 0xRRGGBB image under the next free name in the
// current directory and returns the name; throws OutputError.
std::filesystem::path save_screenshot(std::span<const std::uint32_t> pixels);

}  // namespace laama
