// PNG files of VGA pictures, written with libpng.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include <png.h>

namespace laama {

// Writes a PNG row by row. Every call returns false once libpng or the
// file failed.
class PngRowWriter {
public:
    // At most 256 colours, with a pHYs chunk that makes the 720x400 text
    // screen show at 4:3 (each pixel 20/27 as wide as tall). `palette`: the
    // 0xRRGGBB colours the rows use; others show as the first.
    PngRowWriter(std::FILE* file, int width, int height, std::span<const std::uint32_t> palette);
    // Any colour, in square pixels.
    PngRowWriter(std::FILE* file, int width, int height);
    ~PngRowWriter();
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;

    // One row of 0xRRGGBB pixels, `width` of them.
    bool write_row(std::span<const std::uint32_t> pixels);
    // After the last row.
    bool finish();
    // What libpng said when it failed, or empty.
    const std::string& error() const { return error_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::vector<std::uint32_t> palette_;  // empty: RGB
    std::vector<png_byte> row_;
    bool ok_ = false;
    std::string error_;
};

// Why writing a PNG into `file` failed, for the one line the user reads:
// the system's reason when the file refused a write, else libpng's.
// Call it before anything else can change errno.
std::string png_failure_reason(std::FILE* file);

// A whole picture of 0xRRGGBB pixels of the VGA palette, row by row.
bool write_vga_png(std::FILE* file, int width, int height, std::span<const std::uint32_t> pixels);

// A whole picture of 0xAARRGGBB pixels (square, any colour, alpha 0 fully
// transparent), row by row.
bool write_rgba_png(std::FILE* file, int width, int height, std::span<const std::uint32_t> pixels);

}  // namespace laama
