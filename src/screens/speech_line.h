// The story show's dialogue on the bottom row.
#pragma once

#include <cstdint>

namespace laama {

// Shows `text` on the bottom row from column start_column + 1, waits for a
// key and slides the line out: to the left for start column 0, else to the
// right.
void speech_line(std::uint8_t start_column, const char* text);

}  // namespace laama
