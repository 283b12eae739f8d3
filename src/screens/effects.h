// The story show's speaker chirps.
#pragma once

#include <cstdint>

namespace laama {

// n short irregular chirps on the speaker, which is off afterwards.
void noise_burst(std::int16_t n);

}  // namespace laama
