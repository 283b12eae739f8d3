// The program clock and its instants.
#pragma once

#include <chrono>
#include <cstdint>

namespace laama {

// Program clock: microseconds since the program started.
using Micros = std::int64_t;
inline constexpr Micros no_deadline = INT64_MAX;

// Microseconds on the monotonic clock since the clock was made.
class MonotonicClock {
public:
    Micros elapsed_us() const
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_)
            .count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace laama
