// A build without SDL2: no window and no live audio.
#ifndef LAAMA_HAVE_WINDOW

#include "console/front_ends.h"

namespace laama {

bool window_front_end_built() { return false; }

std::unique_ptr<FrontEnd> make_window_front_end()
{
    throw FrontEndUnavailable("this build has no window support");
}

std::unique_ptr<SpeakerSink> make_live_audio() { return nullptr; }

}  // namespace laama

#endif
