#include "modules/video/vp8_encoder.h"

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace laama {

namespace {

// libvpx's fastest: its slower searches find little on still text.
// Negative, so that it is that speed always: a positive one lets libvpx
// pick a speed by how long its frames took.
constexpr int cpu_used = -16;
// Every frame at one quantizer near the finest (of 0 to 63), so that text
// keeps its edges however quickly the frames come.
constexpr unsigned quantizer = 6;
// Key frames come by time; this only bounds a run of quick changes.
constexpr unsigned key_frame_distance = 1000;

// libvpx's detail of its error where it has one.
void check(vpx_codec_ctx* codec, vpx_codec_err_t error)
{
    if (error != VPX_CODEC_OK) {
        const char* detail = codec != nullptr ? vpx_codec_error_detail(codec) : nullptr;
        throw std::runtime_error(std::string("libvpx: ") +
                                 (detail != nullptr ? detail : vpx_codec_err_to_string(error)));
    }
}

}  // namespace

void Vp8Encoder::CodecDestroy::operator()(vpx_codec_ctx* codec) const
{
    vpx_codec_destroy(codec);
    delete codec;
}

Vp8Encoder::Vp8Encoder(int width, int height, int ticks_per_second)
    : width_(width),
      height_(height),
      last_(static_cast<std::size_t>(width * height * 3 / 2)),
      active_map_(static_cast<std::size_t>(width / vp8_macroblock_size * (height / vp8_macroblock_size)))
{
    vpx_codec_iface_t* const vp8 = vpx_codec_vp8_cx();
    vpx_codec_enc_cfg_t config{};
    check(nullptr, vpx_codec_enc_config_default(vp8, &config, 0));
    config.g_w = static_cast<unsigned>(width);
    config.g_h = static_cast<unsigned>(height);
    config.g_timebase = vpx_rational{1, ticks_per_second};
    // More threads made VP8 slower on frames that change this little.
    config.g_threads = 1;
    config.g_lag_in_frames = 0;
    // Every frame is kept, whole and at its size.
    config.rc_dropframe_thresh = 0;
    config.rc_resize_allowed = 0;
    config.rc_min_quantizer = quantizer;
    config.rc_max_quantizer = quantizer;
    config.kf_max_dist = key_frame_distance;
    auto codec = std::make_unique<vpx_codec_ctx>();
    check(codec.get(), vpx_codec_enc_init(codec.get(), vp8, &config, 0));
    codec_.reset(codec.release());
    check(codec_.get(), vpx_codec_control(codec_.get(), VP8E_SET_CPUUSED, cpu_used));
}

Vp8Encoder::~Vp8Encoder() = default;

std::vector<Vp8Frame> Vp8Encoder::encode(const Yuv420Picture& picture, std::int64_t pts, std::int64_t duration,
                                         bool key, std::span<const bool> rows_touched)
{
    find_changes(picture, rows_touched, key);
    vpx_active_map_t map{active_map_.data(), static_cast<unsigned>(height_ / vp8_macroblock_size),
                         static_cast<unsigned>(width_ / vp8_macroblock_size)};
    check(codec_.get(), vpx_codec_control(codec_.get(), VP8E_SET_ACTIVEMAP, &map));
    // last_ is now the picture, in the layout of libvpx's own images.
    vpx_image_t image;
    vpx_img_wrap(&image, VPX_IMG_FMT_I420, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 1,
                 last_.data());
    check(codec_.get(), vpx_codec_encode(codec_.get(), &image, pts, static_cast<unsigned long>(duration),
                                         key ? VPX_EFLAG_FORCE_KF : 0, VPX_DL_REALTIME));
    return frames_out();
}

std::vector<Vp8Frame> Vp8Encoder::finish()
{
    check(codec_.get(), vpx_codec_encode(codec_.get(), nullptr, 0, 0, 0, VPX_DL_REALTIME));
    return frames_out();
}

void Vp8Encoder::find_changes(const Yuv420Picture& picture, std::span<const bool> rows_touched, bool every_row)
{
    const int columns = width_ / vp8_macroblock_size;
    // A macroblock is 16x16 of Y and 8x8 of each of U and V.
    struct Block {
        const std::uint8_t* from;
        std::ptrdiff_t from_stride;
        std::uint8_t* to;
        std::ptrdiff_t to_stride;
        int size;
    };
    const std::array<std::ptrdiff_t, 3> plane_at = {0, width_ * height_, width_ * height_ * 5 / 4};
    const auto block = [&](std::size_t plane, int row, int column) {
        const int size = plane == 0 ? vp8_macroblock_size : vp8_macroblock_size / 2;
        const std::ptrdiff_t to_stride = plane == 0 ? width_ : width_ / 2;
        return Block{picture.planes[plane] + row * size * picture.strides[plane] + column * size,
                     picture.strides[plane], last_.data() + plane_at[plane] + row * size * to_stride + column * size,
                     to_stride, size};
    };
    const auto differs = [](const Block& b) {
        for (int y = 0; y < b.size; ++y) {
            if (std::memcmp(b.from + y * b.from_stride, b.to + y * b.to_stride, static_cast<std::size_t>(b.size))) {
                return true;
            }
        }
        return false;
    };
    for (int row = 0; row < height_ / vp8_macroblock_size; ++row) {
        const bool touched = every_row || rows_touched[static_cast<std::size_t>(row)];
        for (int column = 0; column < columns; ++column) {
            const std::array<Block, 3> blocks = {block(0, row, column), block(1, row, column), block(2, row, column)};
            const bool changed = touched && std::ranges::any_of(blocks, differs);
            if (changed) {
                for (const Block& b : blocks) {
                    for (int y = 0; y < b.size; ++y) {
                        std::memcpy(b.to + y * b.to_stride, b.from + y * b.from_stride,
                                    static_cast<std::size_t>(b.size));
                    }
                }
            }
            active_map_[static_cast<std::size_t>(row * columns + column)] = changed || every_row;
        }
    }
}

std::vector<Vp8Frame> Vp8Encoder::frames_out()
{
    std::vector<Vp8Frame> frames;
    vpx_codec_iter_t iterator = nullptr;
    while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(codec_.get(), &iterator)) {
        if (packet->kind == VPX_CODEC_CX_FRAME_PKT) {
            const auto* bytes = static_cast<const std::uint8_t*>(packet->data.frame.buf);
            frames.push_back(Vp8Frame{std::vector<std::uint8_t>(bytes, bytes + packet->data.frame.sz),
                                      packet->data.frame.pts, (packet->data.frame.flags & VPX_FRAME_IS_KEY) != 0});
        }
    }
    return frames;
}

}  // namespace laama
