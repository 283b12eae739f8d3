/*
 * Answers that window support is built in, refuses to make the front end and gives no live audio
 * sink.
 */
#include "console/front_ends.h"

namespace laama {

bool window_front_end_built() { return true; }

std::unique_ptr<FrontEnd> make_window_front_end()
{
    throw FrontEndUnavailable("the window front end is not finished yet; use --terminal");
}

std::unique_ptr<SpeakerSink> make_live_audio() { return nullptr; }

}  // namespace laama
