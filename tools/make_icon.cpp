// Draws the program's icon from the first title picture: the face as the
// VGA screen shows it, cut square at the monitor's 4:3 and scaled down by
// averaging, the black around it transparent.
// Usage: make_icon SIZE OUTPUT.png
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console/front_end.h"
#include "console/screen_page.h"
#include "headless/headless_front_end.h"
#include "output/output_file.h"
#include "recording/png_image.h"
#include "screens/pictures.h"
#include "vga/vga_text.h"

namespace {

// The face spans text columns 9 to 63; at 4:3 a square of the full 400
// pixel height is 540 pixels wide. Centred on column 36.
constexpr int crop_left = 36 * laama::cell_width + laama::cell_width / 2 - 270;
constexpr int crop_width = 540;
constexpr int crop_height = laama::text_pixels_high;

std::vector<std::uint32_t> title_face_pixels()
{
    const auto front_end = laama::make_headless_front_end(std::nullopt);
    const laama::ExitRequest exit_request;
    const laama::AttachedConsole attached(*front_end, exit_request);
    laama::textbackground(0);
    laama::clrscr();
    laama::uncrunch(laama::title_face_image.bytes, laama::screen_base, laama::title_face_image.length);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(laama::text_pixels_wide * laama::text_pixels_high));
    // The cursor under the bottom right corner, out of the cut.
    laama::draw_text_screen(laama::console().page, laama::screen_columns, laama::screen_rows, {true, false}, pixels);
    return pixels;
}

// Each icon pixel averages the picture's pixels whose centres fall in it;
// black ones count as transparent.
std::vector<std::uint32_t> scaled(const std::vector<std::uint32_t>& picture, int size)
{
    std::vector<std::uint32_t> icon;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            long red = 0, green = 0, blue = 0, lit = 0, all = 0;
            for (int source_y = y * crop_height / size; source_y < (y + 1) * crop_height / size; ++source_y) {
                for (int source_x = x * crop_width / size; source_x < (x + 1) * crop_width / size; ++source_x) {
                    const std::uint32_t pixel =
                        picture[static_cast<std::size_t>(source_y * laama::text_pixels_wide + crop_left + source_x)];
                    ++all;
                    if (pixel != 0) {
                        red += (pixel >> 16) & 0xFF;
                        green += (pixel >> 8) & 0xFF;
                        blue += pixel & 0xFF;
                        ++lit;
                    }
                }
            }
            const auto alpha = static_cast<std::uint32_t>(255 * lit / all);
            icon.push_back(lit == 0 ? 0 : alpha << 24 | static_cast<std::uint32_t>(red / lit) << 16 |
                                              static_cast<std::uint32_t>(green / lit) << 8 |
                                              static_cast<std::uint32_t>(blue / lit));
        }
    }
    return icon;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::atoi(argv[1]) < 1 || std::atoi(argv[1]) > crop_height) {
        std::cerr << "usage: make_icon SIZE OUTPUT.png   (SIZE 1 to " << crop_height << ")\n";
        return 2;
    }
    const int size = std::atoi(argv[1]);
    const auto icon = scaled(title_face_pixels(), size);
    laama::UniqueFile file(std::fopen(argv[2], "wb"));
    if (!file || !laama::write_rgba_png(file.get(), size, size, icon) || std::fclose(file.release()) != 0) {
        std::cerr << "make_icon: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
