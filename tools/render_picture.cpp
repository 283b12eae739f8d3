// Shows one of the stored pictures in the terminal, decoded by uncrunch
// onto a cleared page exactly as the show draws it.
// Usage: render_picture [--plain] NAME   (NAME like title_face_image)
#include <array>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/console_state.h"
#include "console/front_end.h"
#include "console/screen_page.h"
#include "headless/headless_front_end.h"
#include "screens/pictures.h"
#include "text/cp437.h"

namespace {

// Refers to the stored picture without copying it.
struct NamedImage {
    std::string_view name;
    const laama::ScreenImage& image;
};

// These names are what the command line is matched against and what usage() lists. The size has to
// change with the list: a missing entry would leave a reference unset, which does not compile.
const std::array<NamedImage, 6> images = {{
    {"title_face_image", laama::title_face_image},
    {"title_lettering_image", laama::title_lettering_image},
    {"question_frame_image", laama::question_frame_image},
    {"story_opening_image", laama::story_opening_image},
    {"installer_image", laama::installer_image},
    {"chat_frame_image", laama::chat_frame_image},
}};

struct Rgb {
    int red, green, blue;
};

// The VGA text mode palette.
constexpr std::array<Rgb, 16> vga_palette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// The layer is 38 for the foreground or 48 for the background. Palette entry 4 as foreground gives
// ESC[38;2;170;0;0m; the longest sequence for these colours has 19 characters, so the buffer holds
// it.
std::string colour_escape(int layer, Rgb colour)
{
    char escape[32];
    std::snprintf(escape, sizeof escape, "\x1b[%d;2;%d;%d;%dm", layer, colour.red, colour.green, colour.blue);
    return escape;
}

void print_page(const laama::Page& page, bool plain)
{
    std::string out;
    for (int row = 0; row < laama::screen_rows; ++row) {
        // -1 equals no attribute, so the first cell of each row sets its colours again after the
        // reset that ended the row before.
        int shown_attribute = -1;
        for (int column = 0; column < laama::screen_columns; ++column) {
            // A cell is two bytes, the character and then its attribute, stored row by row.
            const int offset = 2 * (row * laama::screen_columns + column);
            const int attribute = page[static_cast<std::size_t>(offset) + 1];
            if (!plain && attribute != shown_attribute) {
                out += colour_escape(38, vga_palette[static_cast<std::size_t>(attribute & 0x0F)]);
                // The attribute holds the foreground in its low four bits, the background in the
                // next three and blinking in the top one: 0x8F is blinking white on black.
                out += colour_escape(48, vga_palette[static_cast<std::size_t>((attribute >> 4) & 0x07)]);
                out += (attribute & 0x80) != 0 ? "\x1b[5m" : "\x1b[25m";
                shown_attribute = attribute;
            }
            laama::append_cp437_as_utf8(out, page[static_cast<std::size_t>(offset)]);
        }
        // The reset comes before the newline, so that the last background does not run on into the
        // next line.
        out += plain ? "\n" : "\x1b[0m\n";
    }
    std::cout << out;
}

// Hands the status back so that main can print and return in one statement.
int usage(std::ostream& stream, int status)
{
    stream << "usage: render_picture [--plain] NAME\n"
              "NAME is one of:";
    for (const auto& entry : images) {
        stream << ' ' << entry.name;
    }
    stream << '\n';
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    bool plain = false;
    std::string_view name;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            return usage(std::cout, 0);
        }
        if (argument == "--plain") {
            plain = true;
        } else if (name.empty() && !argument.starts_with("-")) {
            name = argument;
        } else {
            std::cerr << "render_picture: unexpected argument '" << argument << "'\n";
            return usage(std::cerr, 2);
        }
    }
    if (name.empty()) {
        return usage(std::cerr, 2);
    }
    for (const auto& entry : images) {
        if (entry.name == name) {
            // Declared before the attachment, the front end and the exit request are destroyed
            // after it.
            const auto front_end = laama::make_headless_front_end(std::nullopt);
            const laama::ExitRequest exit_request;
            const laama::AttachedConsole attached(*front_end, exit_request);
            // The order matters: black is chosen, the page cleared, then the picture drawn.
            // encode_picture leaves trailing black blanks out of a row, so pictures encoded that
            // way count on a blank page.
            laama::textbackground(0);
            laama::clrscr();
            laama::uncrunch(entry.image.bytes, laama::screen_base, entry.image.length);
            print_page(laama::console().page, plain);
            return 0;
        }
    }
    std::cerr << "render_picture: no picture named '" << name << "'\n";
    return usage(std::cerr, 2);
}
