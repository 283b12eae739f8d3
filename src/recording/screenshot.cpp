#include "recording/screenshot.h"

#include <cstdio>

#include "output/output_file.h"
#include "recording/png_image.h"
#include "vga/vga_text.h"

namespace laama {

std::filesystem::path next_screenshot_name(const std::filesystem::path& directory)
{
    for (int number = 1;; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "laama-%03d.png", number);
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(directory / name, error))) {
            return name;
        }
    }
}

std::filesystem::path save_screenshot(std::span<const std::uint32_t> pixels)
{
    const auto name = next_screenshot_name(".");
    OutputFile file(name);
    if (!write_vga_png(file.stream(), text_pixels_wide, text_pixels_high, pixels)) {
        throw OutputError(cannot_write(name, png_failure_reason(file.stream())));
    }
    file.commit();
    return name;
}

}  // namespace laama
