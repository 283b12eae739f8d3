// Makers of the front ends and speaker sinks that the platform can choose.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "console/front_end.h"
#include "console/speaker.h"

namespace laama {

// A front end that cannot run here; the message is one line for the user.
class FrontEndUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Virtual clock; writes snapshots into the directory when one is given.
std::unique_ptr<FrontEnd> make_headless_front_end(std::optional<std::filesystem::path> snapshot_dir);
// Throws FrontEndUnavailable when standard input or output is not a
// terminal, or the terminal has no colours.
std::unique_ptr<FrontEnd> make_terminal_front_end();
// Throws FrontEndUnavailable when no window can be opened.
std::unique_ptr<FrontEnd> make_window_front_end();
bool window_front_end_built();

// Records the speaker into a 16-bit mono 48000 Hz WAV file; throws
// std::runtime_error with a one-line message when the file cannot be made.
std::unique_ptr<SpeakerSink> make_wav_recorder(const std::filesystem::path& path);
// Live audio; null (silently) when no audio device can be opened.
std::unique_ptr<SpeakerSink> make_live_audio();

}  // namespace laama
