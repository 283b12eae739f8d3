// The chat show and its capture file.
#pragma once

namespace laama {

void chat_show();

// Null when the capture was written in full; otherwise the one CP437 line
// that the end screen shows in place of the closing message.
const char* capture_failure_message();

}  // namespace laama
