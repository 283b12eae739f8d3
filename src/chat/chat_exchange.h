// One turn of the split-screen chat and the pane state it keeps.
#pragma once

#include <cstdint>

namespace laama {

// Row of the upper pane for the next remark, 1 to 9.
extern std::uint8_t upper_row;
// Column and row of the lower pane for the next echoed key, 1 to 79 and 1 to 9.
extern std::uint8_t lower_column;
extern std::uint8_t lower_row;
// Set by Esc; the conversation ends after the pass in which it was set.
extern std::uint8_t chat_ended;

// Types the remark into the upper pane while echoing the user's keys into
// the lower pane, writing both to the capture; returns once the remark is
// typed and the last key read counts as Enter.
void chat_exchange(const char* remark);

}  // namespace laama
