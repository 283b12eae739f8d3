/*
 * Maps one axis of a picture to its scaled size and answers the reverse question, which target
 * pixels a source range touches. Taps are built in target order, so an index into them is a target
 * pixel. The reverse search reads the same taps, so it agrees with what was blended.
 */
#include "vga/sharp_scale.h"

#include <algorithm>
#include <cmath>

namespace laama {

std::vector<ScaleTap> sharp_scale_taps(int source_size, int target_size)
{
    // Division rounded up, at least 1: 320 pixels shown in 720 repeat (720 + 319) / 320 = 3 times.
    // `source_size` must not be 0.
    const int repeat = std::max(1, (target_size + source_size - 1) / source_size);
    const int enlarged = source_size * repeat;
    std::vector<ScaleTap> taps;
    taps.reserve(static_cast<std::size_t>(std::max(target_size, 0)));
    for (int target = 0; target < target_size; ++target) {
        // The target pixel's centre on the enlarged axis, between two of its pixels.
        const double position = std::max(0.0, (target + 0.5) * enlarged / target_size - 0.5);
        const int before = std::min(static_cast<int>(position), enlarged - 1);
        const int after = std::min(before + 1, enlarged - 1);
        const int first = before / repeat;
        // Two neighbours from one source pixel need no blend. For 2 pixels shown in 3, target 1
        // lies at 1.5 on an axis of 4, between source pixels 0 and 1, with weight 128.
        const int weight = first == after / repeat ? 0 : static_cast<int>(std::lround((position - before) * 256));
        taps.push_back(ScaleTap{first, weight == 0 ? first : after / repeat, weight});
    }
    return taps;
}

TapSpan target_span(std::span<const ScaleTap> taps, int first, int last)
{
    const auto uses = [&](const ScaleTap& tap) {
        return (tap.first >= first && tap.first <= last) || (tap.weight != 0 && tap.second >= first && tap.second <= last);
    };
    const auto begin = std::find_if(taps.begin(), taps.end(), uses);
    // base() of the reverse match points one past it, which is the exclusive end; with no match,
    // begin is taps.end() and end is taps.begin().
    const auto end = std::find_if(taps.rbegin(), taps.rend(), uses).base();
    if (begin >= end) {
        return TapSpan{0, 0};
    }
    return TapSpan{static_cast<int>(begin - taps.begin()), static_cast<int>(end - taps.begin())};
}

}  // namespace laama
