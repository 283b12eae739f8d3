// The chat show and its capture file.
#pragma once

#include <cstdint>

namespace laama {

// The simulated sysop chat, from the capture's header to its footer.
void chat_show();

// Once-only flags of the conversation, indices 0 to 19 (0 free, 1 used).
extern std::uint8_t topic_used[20];

}  // namespace laama
