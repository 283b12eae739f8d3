// VP8 through libvpx itself rather than FFmpeg's encoder of it, which cannot
// tell libvpx which macroblocks changed. Most frames of a recording change a
// few cells, and libvpx copies the macroblocks marked unchanged from the
// frame before without looking at them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct vpx_codec_ctx;

namespace laama {

inline constexpr int vp8_macroblock_size = 16;

// A 4:2:0 picture: the Y, U and V planes, each with its bytes per line.
struct Yuv420Picture {
    std::array<const std::uint8_t*, 3> planes{};
    std::array<int, 3> strides{};
};

struct Vp8Frame {
    std::vector<std::uint8_t> bytes;
    std::int64_t pts = 0;
    bool key = false;
};

class Vp8Encoder {
public:
    // Pictures of width x height, both multiples of vp8_macroblock_size,
    // timed in ticks of 1 / ticks_per_second. Throws std::runtime_error
    // with libvpx's reason.
    Vp8Encoder(int width, int height, int ticks_per_second);
    ~Vp8Encoder();
    Vp8Encoder(const Vp8Encoder&) = delete;
    Vp8Encoder& operator=(const Vp8Encoder&) = delete;

    // Encodes `picture`, shown from `pts` for `duration` ticks, where only
    // the rows of macroblocks flagged in `rows_touched` can differ from the
    // picture before. Returns the frames that libvpx finished.
    std::vector<Vp8Frame> encode(const Yuv420Picture& picture, std::int64_t pts, std::int64_t duration, bool key,
                                 std::span<const bool> rows_touched);
    // The frames still in libvpx.
    std::vector<Vp8Frame> finish();

private:
    struct CodecDestroy {
        void operator()(vpx_codec_ctx* codec) const;
    };

    // Marks in active_map_ the macroblocks of `picture` that differ from
    // last_, and copies them there; in every row, or in the rows touched.
    void find_changes(const Yuv420Picture& picture, std::span<const bool> rows_touched, bool every_row);
    std::vector<Vp8Frame> frames_out();

    int width_;
    int height_;
    std::unique_ptr<vpx_codec_ctx, CodecDestroy> codec_;
    std::vector<std::uint8_t> last_;  // the picture before, its planes one after the other without gaps
    std::vector<std::uint8_t> active_map_;
};

}  // namespace laama
