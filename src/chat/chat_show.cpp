#include "chat/chat.h"

namespace laama {

void chat_show() {}

const char* capture_failure_message() { return nullptr; }

}  // namespace laama
