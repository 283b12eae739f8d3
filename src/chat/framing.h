// The opening and closing of the chat show: header and footer of the
// capture, the chat frame and the disconnect.
#pragma once

namespace laama {

void chat_opening();
void chat_closing();

}  // namespace laama
