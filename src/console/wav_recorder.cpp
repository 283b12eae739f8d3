/*
 * Refuses every request for a WAV recorder with a std::runtime_error.
 */
#include "console/front_ends.h"

namespace laama {

std::unique_ptr<SpeakerSink> make_wav_recorder(const std::filesystem::path&)
{
    throw std::runtime_error("--wav is not finished yet");
}

}  // namespace laama
