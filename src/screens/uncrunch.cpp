/*
 * Decodes a picture's byte code into character and attribute pairs on a text page. Codes below
 * 0x20 mostly change the colour, the row or the repetition, and others are written as characters
 * in the current colour. The length counts source bytes, not cells.
 */
#include "console/console.h"
#include "screens/pictures.h"

namespace laama {

const FarPointer screen_base{0xB800, 0};

namespace {

constexpr unsigned row_bytes = 160;

}  // namespace

void uncrunch(const std::uint8_t* source, FarPointer destination, std::uint16_t length)
{
    std::uint8_t attribute = 0x00;
    unsigned row_start = destination.offset;
    unsigned position = destination.offset;
    unsigned remaining = length;
    auto write_cell = [&](std::uint8_t character) {
        pokeb(destination.segment, position, character);
        pokeb(destination.segment, position + 1, attribute);
        position += 2;
    };
    while (remaining > 0) {
        const std::uint8_t code = *source++;
        const unsigned operands = code == 0x19 ? 1 : code == 0x1A ? 2 : 0;
        if (remaining <= operands) {
            break;  // a length that cuts a code short ends the decoding
        }
        unsigned size = 1;
        if (code <= 0x0F) {
            // Also clears the top bit, which a background code keeps.
            attribute = static_cast<std::uint8_t>((attribute & 0x70) | code);
        } else if (code <= 0x17) {
            // With attribute 0x0E, code 0x11 gives 0x1E.
            attribute = static_cast<std::uint8_t>((attribute & 0x8F) | ((code - 0x10) << 4));
        } else if (code == 0x18) {
            // Counts from the start of the row, so the next one begins below it however many cells
            // were written.
            row_start += row_bytes;
            position = row_start;
        } else if (code == 0x19) {
            // The stored count is one less than the run: 0 writes one cell, 255 writes 256.
            const unsigned count = *source++ + 1u;
            for (unsigned i = 0; i < count; ++i) {
                write_cell(0x20);
            }
            size = 2;
        } else if (code == 0x1A) {
            const unsigned count = *source++ + 1u;
            const std::uint8_t character = *source++;
            for (unsigned i = 0; i < count; ++i) {
                write_cell(character);
            }
            size = 3;
        } else if (code == 0x1B) {
            attribute ^= 0x80;
        } else {
            write_cell(code);
        }
        remaining -= size;
    }
}

}  // namespace laama
