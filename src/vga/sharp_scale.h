// Sharp scaling of pixel art: each source pixel is first repeated a whole
// number of times to at least the target size, then the result is smoothed
// down to it, so pixels keep their shape and only their borders blend.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace laama {

// Where one target pixel along an axis takes its colour: `weight`/256 of
// source pixel `second`, the rest of `first`.
struct ScaleTap {
    int first;
    int second;
    int weight;
    bool operator==(const ScaleTap&) const = default;
};

// One tap per target pixel along an axis of `source_size` pixels shown in
// `target_size` pixels.
std::vector<ScaleTap> sharp_scale_taps(int source_size, int target_size);

// The target pixels along an axis that take any colour from source pixels
// first..last: [begin, end).
struct TapSpan {
    int begin;
    int end;
};
TapSpan target_span(std::span<const ScaleTap> taps, int first, int last);

// One 0xRRGGBB target pixel from the source picture `source_width` wide.
inline std::uint32_t sharp_scaled_pixel(std::span<const std::uint32_t> source, int source_width, ScaleTap x, ScaleTap y)
{
    const auto at = [&](int column, int row) { return source[static_cast<std::size_t>(row) * source_width + column]; };
    const auto blend = [](std::uint32_t a, std::uint32_t b, int weight) {
        if (weight == 0 || a == b) {
            return a;
        }
        std::uint32_t mixed = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int from = static_cast<int>((a >> shift) & 0xFF);
            const int to = static_cast<int>((b >> shift) & 0xFF);
            mixed |= static_cast<std::uint32_t>(from + ((to - from) * weight + 128) / 256) << shift;
        }
        return mixed;
    };
    const std::uint32_t top = blend(at(x.first, y.first), at(x.second, y.first), x.weight);
    if (y.weight == 0) {
        return top;
    }
    return blend(top, blend(at(x.first, y.second), at(x.second, y.second), x.weight), y.weight);
}

}  // namespace laama
