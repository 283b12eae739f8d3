// WebM gives a video's display size in whole pixels, and FFmpeg's muxer
// writes the frame's own height there with the width scaled by the sample
// aspect ratio: 533x400 for 720x400 at 4:3. The complete file's header is
// given the display size the picture is shown at instead, in the bytes the
// muxer wrote, so that it shows at 4:3 exactly as the MP4 and Matroska
// files do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace laama {

// Two bytes to write over the file at `offset`.
struct BytePatch {
    std::size_t offset;
    std::array<std::uint8_t, 2> bytes;
    bool operator==(const BytePatch&) const = default;
};

// The patches that give every video track found in `head` (the first bytes
// of a WebM file) this display size, where the muxer wrote both numbers in
// two bytes. None for bytes that are not such a file's head, cut short or
// malformed: the file then keeps the muxer's size.
std::vector<BytePatch> webm_display_size_patches(std::span<const std::uint8_t> head, int width, int height);

}  // namespace laama
