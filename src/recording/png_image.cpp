/*
 * Writes pictures through libpng in two ways: PngRowWriter takes them row by row, as palette
 * indices or RGB, and write_rgba_png hands over a whole picture with alpha. The calls that write
 * sit in small helpers, each with its own setjmp, which turn libpng's jump on an error into a
 * false result. The writer keeps that result in ok_, so after a failure later rows and finish() do
 * nothing but return false. The file stays the caller's to close.
 */
#include "recording/png_image.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <string>

#include <zlib.h>

#include "vga/vga_palette.h"

namespace laama {

namespace {

// 720x400 shown at 4:3: x:y pixels per unit is 720/4 : 400/3 = 27:20.
constexpr png_uint_32 vga_pixels_per_unit_x = 27;
constexpr png_uint_32 vga_pixels_per_unit_y = 20;

// Fast compression: text screens squeeze well at any level, and palette
// rows need no filter. Scaled RGB pictures repeat themselves row to row
// rather than along a row: the Up filter with zlib's default strategy
// makes them smallest; its hardest level saves 4% at thrice the time.
constexpr int compression_level = 3;
constexpr int rgb_compression_level = 6;

// libpng's messages are kept for the caller's one line instead of being
// printed; an error still ends in libpng's longjmp.
extern "C" void keep_png_error(png_structp png, png_const_charp message)
{
    // The text is copied before the jump, since it may lie in a stack frame that the jump
    // discards.
    if (auto* kept = static_cast<std::string*>(png_get_error_ptr(png))) {
        *kept = message;
    }
    // libpng requires that its error handler does not return.
    png_longjmp(png, 1);
}

extern "C" void ignore_png_warning(png_structp, png_const_charp) {}

// libpng keeps the pointer to `error`, so the string has to outlive the struct. The result is null
// when the struct cannot be made.
png_structp create_write_struct(std::string* error)
{
    return png_create_write_struct(PNG_LIBPNG_VER_STRING, error, keep_png_error, ignore_png_warning);
}

// libpng reports errors by longjmp to the setjmp of the function that
// made the call; these hold no objects with destructors. An empty palette
// makes an RGB picture.
bool start(png_structp png, png_infop info, std::FILE* file, int width, int height,
           std::span<const std::uint32_t> palette)
{
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_init_io(png, file);
    const bool rgb = palette.empty();
    png_set_compression_level(png, rgb ? rgb_compression_level : compression_level);
    if (rgb) {
        png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    }
    png_set_filter(png, PNG_FILTER_TYPE_BASE, rgb ? PNG_FILTER_UP : PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!rgb) {
        // Has room for 256 colours and is filled without a check here: the constructor that takes
        // a palette refuses a longer one before it calls start().
        png_color colours[PNG_MAX_PALETTE_LENGTH];
        for (std::size_t i = 0; i < palette.size(); ++i) {
            colours[i] = png_color{static_cast<png_byte>(palette[i] >> 16), static_cast<png_byte>(palette[i] >> 8),
                                   static_cast<png_byte>(palette[i])};
        }
        png_set_PLTE(png, info, colours, static_cast<int>(palette.size()));
        // With the unit unknown the two numbers are a ratio, not a print size: 720 / 27 to 400 /
        // 20 is 26.67 to 20, or 4:3.
        png_set_pHYs(png, info, vga_pixels_per_unit_x, vga_pixels_per_unit_y, PNG_RESOLUTION_UNKNOWN);
    }
    png_write_info(png, info);
    return true;
}

bool write_bytes(png_structp png, png_bytep row)
{
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_write_row(png, row);
    return true;
}

bool end(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_write_end(png, info);
    return true;
}

// `rows` is made by the caller and passed by reference, so that a jump back to this setjmp skips
// no destructor. The pixels it points to must stay alive until the call returns.
bool write_rgba_rows(png_structp png, png_infop info, std::FILE* file, int width, int height,
                     std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

PngRowWriter::PngRowWriter(std::FILE* file, int width, int height, std::span<const std::uint32_t> palette)
    : palette_(palette.begin(), palette.end()), row_(static_cast<std::size_t>(width))
{
    png_ = create_write_struct(&error_);
    if (png_ != nullptr) {
        info_ = png_create_info_struct(png_);
    }
    // The order of the tests matters: info_ is null if either struct failed, and start() must not
    // see that. An empty palette is refused because start() would take it for RGB and libpng would
    // then read three bytes a pixel from a row_ that holds one.
    ok_ = info_ != nullptr && !palette.empty() && palette.size() <= PNG_MAX_PALETTE_LENGTH &&
          start(png_, info_, file, width, height, palette);
}

PngRowWriter::PngRowWriter(std::FILE* file, int width, int height) : row_(static_cast<std::size_t>(width) * 3)
{
    png_ = create_write_struct(&error_);
    if (png_ != nullptr) {
        info_ = png_create_info_struct(png_);
    }
    ok_ = info_ != nullptr && start(png_, info_, file, width, height, {});
}

// Accepts null pointers too, so a constructor that got only part of the way needs no special case.
PngRowWriter::~PngRowWriter() { png_destroy_write_struct(&png_, &info_); }

bool PngRowWriter::write_row(std::span<const std::uint32_t> pixels)
{
    if (!ok_) {
        return false;
    }
    if (palette_.empty()) {
        // Stops at the shorter of the two. After a short row the rest of row_ still holds the row
        // before it.
        for (std::size_t x = 0; x < pixels.size() && 3 * x < row_.size(); ++x) {
            row_[3 * x] = static_cast<png_byte>(pixels[x] >> 16);
            row_[3 * x + 1] = static_cast<png_byte>(pixels[x] >> 8);
            row_[3 * x + 2] = static_cast<png_byte>(pixels[x]);
        }
    } else {
        // Neighbouring pixels often share a colour, so the palette is searched only where the
        // colour changes.
        std::uint32_t last_colour = palette_[0];
        png_byte last_index = 0;
        for (std::size_t x = 0; x < pixels.size() && x < row_.size(); ++x) {
            if (pixels[x] != last_colour) {
                const auto found = std::find(palette_.begin(), palette_.end(), pixels[x]);
                last_colour = pixels[x];
                // A colour outside the palette becomes index 0. The index fits a byte, as the
                // palette has at most 256 entries.
                last_index = static_cast<png_byte>(found == palette_.end() ? 0 : found - palette_.begin());
            }
            row_[x] = last_index;
        }
    }
    ok_ = write_bytes(png_, row_.data());
    return ok_;
}

bool PngRowWriter::finish()
{
    ok_ = ok_ && end(png_, info_);
    return ok_;
}

std::string png_failure_reason(std::FILE* file)
{
    // errno may be left over from an earlier call, so it counts only when the stream's own error
    // flag is set.
    const int error_number = errno;
    if (std::ferror(file) && error_number != 0) {
        return std::strerror(error_number);
    }
    return "the PNG could not be made";
}

bool write_vga_png(std::FILE* file, int width, int height, std::span<const std::uint32_t> pixels)
{
    PngRowWriter writer(file, width, height, vga_palette);
    const auto row_length = static_cast<std::size_t>(width);
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        // `pixels` must hold width * height entries, as subspan() does not check: at width 720,
        // row 2 starts at 1440.
        if (!writer.write_row(pixels.subspan(y * row_length, row_length))) {
            return false;
        }
    }
    return writer.finish();
}

bool write_rgba_png(std::FILE* file, int width, int height, std::span<const std::uint32_t> pixels)
{
    const auto row_length = static_cast<std::size_t>(width);
    std::vector<png_byte> bytes;
    bytes.reserve(pixels.size() * 4);
    for (const std::uint32_t pixel : pixels) {
        // PNG wants red, green, blue, alpha: 0x80FF4000 becomes FF 40 00 80.
        for (const int shift : {16, 8, 0, 24}) {
            bytes.push_back(static_cast<png_byte>(pixel >> shift));
        }
    }
    std::vector<png_bytep> rows;
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        // These point into `bytes`, which must not grow from here on.
        rows.push_back(bytes.data() + y * row_length * 4);
    }
    std::string error;
    png_structp png = create_write_struct(&error);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A picture of the wrong length is turned away before libpng follows a row pointer or touches
    // the file.
    const bool written = info != nullptr && pixels.size() == row_length * static_cast<std::size_t>(height) &&
                         write_rgba_rows(png, info, file, width, height, rows);
    // Reached after a failure as well, since the jump ends inside write_rgba_rows().
    png_destroy_write_struct(&png, &info);
    return written;
}

}  // namespace laama
