/*
 * Turns the text form of an 80x25 drawing into cells, and cells into compact picture bytes.
 * load_art reads a file and hands its text to parse_art, which goes through it line by line; a
 * header line picks the layer, and the lines after it fill that one property of the cells.
 * encode_picture works on a finished drawing and reports no errors, so it relies on the colour
 * limits that parse_art enforces: a larger value would come out as a different control byte.
 */
#include "art_format.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "text/cp437.h"

namespace laama {

namespace {

// The values index rows_seen, seen_header and names in parse_art, so their order has to match the
// order of names.
enum class Layer { characters, foreground, background };

[[noreturn]] void fail(std::string_view file, int line, const std::string& what)
{
    throw std::runtime_error(std::string(file) + ":" + std::to_string(line) + ": " + what);
}

// Returns -1 for anything that is no hex digit; parse_art turns that into its colour error.
int hex_value(char digit)
{
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    return -1;
}

// The foreground is left out of the test because a space shows none of it.
bool is_blank_on_black(const ArtCell& cell) { return cell.character == 0x20 && cell.background == 0; }

}  // namespace

ArtDrawing parse_art(std::string_view text, std::string_view file_name)
{
    // Each cell starts with the defaults of ArtCell, so short lines and rows not given stay blank,
    // light grey on black.
    ArtDrawing drawing{};
    int rows_seen[3] = {0, 0, 0};
    bool seen_header[3] = {false, false, false};
    std::optional<Layer> layer;
    int line_number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a newline the rest of the text is the last line. A newline at the very end
        // leaves the text empty and so adds no extra row.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.starts_with("== ")) {
            const std::string_view name = line.substr(3);
            if (name == "characters") {
                layer = Layer::characters;
            } else if (name == "foreground") {
                layer = Layer::foreground;
            } else if (name == "background") {
                layer = Layer::background;
            } else {
                fail(file_name, line_number, "unknown layer '" + std::string(name) + "'");
            }
            const auto index = static_cast<int>(*layer);
            if (seen_header[index]) {
                fail(file_name, line_number, "layer '" + std::string(name) + "' given twice");
            }
            seen_header[index] = true;
            continue;
        }
        if (!layer) {
            continue;
        }
        const auto index = static_cast<int>(*layer);
        // An empty line inside a layer counts as a blank row. Only after row 25 are empty lines
        // skipped, which lets them separate a layer from the next header.
        const int row = rows_seen[index]++;
        if (row >= art_rows) {
            if (line.empty()) {
                continue;
            }
            fail(file_name, line_number, "more than 25 rows in this layer");
        }
        int column = 0;
        // The line is eaten from the front while column counts cells, not bytes, since one UTF-8
        // character may take several bytes.
        while (!line.empty()) {
            if (column >= art_columns) {
                fail(file_name, line_number, "row longer than 80 cells");
            }
            ArtCell& cell = drawing[row][column];
            if (*layer == Layer::characters) {
                const auto decoded = decode_utf8(line);
                // byte is empty when either the decoding or the mapping fails, so past the check
                // below decoded holds a value.
                const auto byte = decoded ? unicode_to_cp437(decoded->value) : std::nullopt;
                if (!byte) {
                    fail(file_name, line_number,
                         "column " + std::to_string(column + 1) + ": not a code page 437 character");
                }
                cell.character = *byte;
                line.remove_prefix(decoded->length);
            } else {
                const char digit = line.front();
                line.remove_prefix(1);
                const int value = digit == ' ' ? (*layer == Layer::foreground ? 7 : 0) : hex_value(digit);
                // The background stops at 7, so an 'A' there reads as 10 and is refused. In the
                // encoding 0x10 + 7 is 0x17, just below the row end 0x18.
                const int limit = *layer == Layer::foreground ? 15 : 7;
                if (value < 0 || value > limit) {
                    fail(file_name, line_number,
                         "column " + std::to_string(column + 1) + ": colour must be 0 to " + std::to_string(limit));
                }
                if (*layer == Layer::foreground) {
                    cell.foreground = static_cast<std::uint8_t>(value);
                } else {
                    cell.background = static_cast<std::uint8_t>(value);
                }
            }
            ++column;
        }
    }
    // All three headers are required, even for a layer without rows. The error carries the number
    // of the last line read.
    for (int i = 0; i < 3; ++i) {
        static const char* names[] = {"characters", "foreground", "background"};
        if (!seen_header[i]) {
            fail(file_name, line_number, std::string("missing layer '") + names[i] + "'");
        }
    }
    return drawing;
}

ArtDrawing load_art(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error(path.string() + ": cannot read");
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    return parse_art(contents.str(), path.string());
}

// The bytes written are 0x00 to 0x0F for a new foreground, 0x10 to 0x17 for a new background, 0x18
// for the end of a row, 0x19 N for N + 1 spaces and 0x1A N C for N + 1 times C. Other bytes stand
// for themselves.
std::vector<std::uint8_t> encode_picture(const ArtDrawing& drawing)
{
    std::vector<std::uint8_t> out;
    int last_cell[art_rows];
    for (int row = 0; row < art_rows; ++row) {
        // -1 marks a row with nothing to encode, which both later passes then skip. Trailing
        // blanks are dropped only on black; a coloured background keeps them.
        last_cell[row] = -1;
        for (int column = art_columns - 1; column >= 0; --column) {
            if (!is_blank_on_black(drawing[row][column])) {
                last_cell[row] = column;
                break;
            }
        }
    }
    // Starting colours: the first encoded cell's background and the first
    // encoded non-blank cell's foreground.
    int foreground = -1;
    int background = -1;
    for (int row = 0; row < art_rows; ++row) {
        for (int column = 0; column <= last_cell[row]; ++column) {
            const ArtCell& cell = drawing[row][column];
            if (background < 0) {
                background = cell.background;
            }
            if (foreground < 0 && cell.character != 0x20) {
                foreground = cell.foreground;
            }
        }
    }
    // With no visible character the foreground falls back to 7, and with no encoded cell the
    // background to 0.
    foreground = foreground < 0 ? 7 : foreground;
    background = background < 0 ? 0 : background;
    out.push_back(static_cast<std::uint8_t>(foreground));
    out.push_back(static_cast<std::uint8_t>(0x10 + background));

    for (int row = 0; row < art_rows; ++row) {
        int column = 0;
        while (column <= last_cell[row]) {
            const ArtCell& first = drawing[row][column];
            const bool blank = first.character == 0x20;
            int length = 1;
            while (column + length <= last_cell[row]) {
                const ArtCell& next = drawing[row][column + length];
                // Blanks join into one run whatever their foreground, while other cells must match
                // in all three properties.
                const bool same = blank ? (next.character == 0x20 && next.background == first.background)
                                        : next == first;
                if (!same) {
                    break;
                }
                ++length;
            }
            // A blank run leaves the foreground as it was, so no byte is spent on a colour that
            // would not show.
            if (!blank && first.foreground != foreground) {
                foreground = first.foreground;
                out.push_back(static_cast<std::uint8_t>(foreground));
            }
            if (first.background != background) {
                background = first.background;
                out.push_back(static_cast<std::uint8_t>(0x10 + background));
            }
            if (blank) {
                // A run takes two bytes, so it pays from three spaces on: three become 0x19 0x02.
                if (length >= 3) {
                    out.push_back(0x19);
                    out.push_back(static_cast<std::uint8_t>(length - 1));
                } else {
                    out.insert(out.end(), static_cast<std::size_t>(length), 0x20);
                }
            } else if (first.character < 0x20 || length >= 4) {
                // A character below 0x20 would read as a control byte, so even a single one goes
                // out as a run: one 0x01 becomes 0x1A 0x00 0x01. For the others the three bytes
                // pay from a length of four. A run stays within its row, so the count is at most
                // 79.
                out.push_back(0x1A);
                out.push_back(static_cast<std::uint8_t>(length - 1));
                out.push_back(first.character);
            } else {
                out.insert(out.end(), static_cast<std::size_t>(length), first.character);
            }
            column += length;
        }
        // Empty rows get their end byte too, so a wholly blank drawing is 0x07 0x10 and 25 times
        // 0x18.
        out.push_back(0x18);
    }
    return out;
}

}  // namespace laama
