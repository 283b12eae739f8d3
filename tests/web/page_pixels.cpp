// Writes the VGA renderer's picture of a display page as 720x400 RGBA
// bytes (the canvas's byte order) to standard output:
//   page_pixels PAGE_FILE CURSOR_COLUMN CURSOR_ROW CHARACTERS_ON CURSOR_ON
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include "console/screen_page.h"
#include "vga/vga_text.h"

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::cerr << "usage: page_pixels PAGE_FILE CURSOR_COLUMN CURSOR_ROW CHARACTERS_ON CURSOR_ON\n";
        return 2;
    }
    laama::Page page{};
    std::ifstream file(argv[1], std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(page.data()), page.size())) {
        std::cerr << "page_pixels: cannot read 4096 bytes from " << argv[1] << '\n';
        return 2;
    }
    const laama::BlinkPhase phase{std::atoi(argv[4]) != 0, std::atoi(argv[5]) != 0};
    std::vector<std::uint32_t> pixels(laama::text_pixels_wide * laama::text_pixels_high);
    laama::draw_text_screen(page, std::atoi(argv[2]), std::atoi(argv[3]), phase, pixels);
    std::vector<unsigned char> rgba;
    rgba.reserve(pixels.size() * 4);
    for (const std::uint32_t rgb : pixels) {
        rgba.insert(rgba.end(), {static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                                 static_cast<unsigned char>(rgb), 0xFF});
    }
    std::fwrite(rgba.data(), 1, rgba.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
