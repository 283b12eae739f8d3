// The window front end and live audio as the program sees them: the SDL
// module's, loaded only by a run that opens a window or plays sound.
#pragma once

#include <memory>

#include "console/front_end.h"
#include "console/program_clock.h"
#include "console/speaker.h"

namespace laama {

// Whether the SDL module was built with the program.
bool window_front_end_built();

// Throws FrontEndUnavailable (one line) when the module is missing or
// refused, or no window can be opened. Its clock is `clock`; closing the
// window and Ctrl-C request an exit.
std::unique_ptr<FrontEnd> make_window_front_end(const MonotonicClock& clock, ExitRequest& exit_request);

// Live audio of tone changes stamped on `program_clock`; null (silently)
// when the module or an audio device is not there.
std::unique_ptr<SpeakerSink> make_live_audio(const MonotonicClock& program_clock);

}  // namespace laama
