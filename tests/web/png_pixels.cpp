// Reads a PNG with libpng, every chunk's CRC checked, and writes a line
// "WIDTH HEIGHT pHYs X Y UNIT" (pHYs none when it has none) followed by its
// pixels as RGBA bytes to standard output:
//   png_pixels FILE
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <png.h>

namespace {

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The members are initialised in this order, so info can depend on png. It is null when either
// creation failed, which is why main tests info alone.
struct PngReader {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: png_pixels FILE\n", stderr);
        return 2;
    }
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(argv[1], "rb"));
    PngReader reader;
    if (!file || !reader.info) {
        std::fprintf(stderr, "png_pixels: cannot open %s\n", argv[1]);
        return 2;
    }
    // Constructed ahead of setjmp: libpng reports an error by jumping back there, which would skip
    // the destructor of a vector made later.
    std::vector<png_byte> pixels;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(reader.png))) {
        std::fprintf(stderr, "png_pixels: %s is not a valid PNG\n", argv[1]);
        return 1;
    }
    // Both kinds of chunk, critical and ancillary, must stop the reading; by default libpng only
    // warns about a bad CRC in an ancillary chunk and drops it.
    png_set_crc_action(reader.png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_init_io(reader.png, file.get());
    png_read_info(reader.png, reader.info);
    // These four bring the colour types and depths to 8-bit RGBA, with 0xFF as alpha where the
    // file has none. The buffer size and row offsets below count on 4 bytes a pixel.
    png_set_expand(reader.png);
    png_set_strip_16(reader.png);
    png_set_gray_to_rgb(reader.png);
    png_set_add_alpha(reader.png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(reader.png, reader.info);
    const png_uint_32 width = png_get_image_width(reader.png, reader.info);
    const png_uint_32 height = png_get_image_height(reader.png, reader.info);
    pixels.resize(std::size_t{width} * height * 4);
    for (png_uint_32 y = 0; y < height; ++y) {
        // The pointers lead into the one pixel block, so it must have its final size first. At
        // width 720, row 2 starts at byte 5760.
        rows.push_back(pixels.data() + std::size_t{y} * width * 4);
    }
    png_read_image(reader.png, rows.data());
    // Reads on to the end chunk, so damage after the image data also fails, before a byte of
    // output is written.
    png_read_end(reader.png, reader.info);

    png_uint_32 x_per_unit = 0;
    png_uint_32 y_per_unit = 0;
    int unit = 0;
    if (png_get_pHYs(reader.png, reader.info, &x_per_unit, &y_per_unit, &unit) != 0) {
        std::printf("%u %u pHYs %u %u %d\n", width, height, x_per_unit, y_per_unit, unit);
    } else {
        std::printf("%u %u pHYs none\n", width, height);
    }
    std::fwrite(pixels.data(), 1, pixels.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
