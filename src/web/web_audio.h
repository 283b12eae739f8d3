// The speaker through the page's Web Audio output.
#pragma once

#include <memory>

#include "console/speaker.h"

namespace laama {

// Silent until the page starts its audio (at the first key, as browsers
// allow sound only after a gesture).
std::unique_ptr<SpeakerSink> make_web_audio();

}  // namespace laama
