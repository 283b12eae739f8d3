/*
 * Keeps one encoder frame up to date from a 32-bit picture, converting only what changed. update()
 * goes through the rows of cells and hands each changed span to convert(), which widens it to
 * whole conversion blocks. For YUV the span is converted into band_ and copied from there into the
 * frame; for BGR0 it is copied directly.
 */
#include "modules/video/picture_frame.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace laama {

void PictureFrame::SwsFree::operator()(SwsContext* context) const { sws_freeContext(context); }

// band_ stays null for formats other than YUV420P, and convert() takes that as the sign to copy
// pixels unconverted.
PictureFrame::PictureFrame(Muxer& muxer, AVPixelFormat format)
    : muxer_(muxer), frame_(allocated(format, text_pixels_high)),
      band_(format == AV_PIX_FMT_YUV420P ? allocated(format, cell_height) : nullptr)
{
}

FramePtr PictureFrame::allocated(AVPixelFormat format, int height)
{
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        muxer_.fail("out of memory");
    }
    frame->format = format;
    frame->width = text_pixels_wide;
    frame->height = height;
    // FFmpeg chooses the alignment, so a line may be longer than its pixels: copies must step by
    // linesize.
    muxer_.check(av_frame_get_buffer(frame.get(), 0), "frame");
    return frame;
}

PictureFrame::~PictureFrame() = default;

// Unmarked cells keep their earlier pixels, because av_frame_make_writable() copies the contents
// when the frame is shared.
std::array<bool, screen_rows> PictureFrame::update(std::span<const std::uint32_t> pixels, const ChangedCells& changed)
{
    // The encoder may still hold the frame before.
    muxer_.check(av_frame_make_writable(frame_.get()), "frame");
    std::array<bool, screen_rows> rows{};
    for (int row = 0; row < screen_rows; ++row) {
        // ChangedCells counts rows and columns from 1; a first column of 0 means the row is
        // unchanged.
        const CellSpan cells = changed.span(row + 1);
        if (cells.first != 0) {
            convert(pixels, row, cells);
            rows[static_cast<std::size_t>(row)] = true;
        }
    }
    return rows;
}

// The cells of one row (from 0), in whole conversion blocks.
void PictureFrame::convert(std::span<const std::uint32_t> pixels, int row, CellSpan cells)
{
    // Rounded down on the left and up on the right. With cells 9 pixels wide, cells 3 to 4 cover
    // pixels 18 to 36 and become 16 to 48.
    const int left = (cells.first - 1) * cell_width / conversion_block * conversion_block;
    const int right = std::min(text_pixels_wide,
                               (cells.last * cell_width + conversion_block - 1) / conversion_block * conversion_block);
    const int y = row * cell_height;
    const auto* source = reinterpret_cast<const std::uint8_t*>(pixels.data() + y * text_pixels_wide + left);
    const int source_stride = text_pixels_wide * 4;
    if (band_) {
        // Into band_ first: the conversion may write past the end of its
        // lines.
        sws_scale(scaler(right - left), &source, &source_stride, 0, cell_height, band_->data, band_->linesize);
        for (int plane = 0; plane < 3; ++plane) {
            // The two chroma planes have half the width and height. Halving is exact, as y is even
            // and left and right are multiples of 16.
            const int shift = plane == 0 ? 0 : 1;
            for (int line = 0; line < cell_height >> shift; ++line) {
                std::memcpy(frame_->data[plane] + ((y >> shift) + line) * frame_->linesize[plane] + (left >> shift),
                            band_->data[plane] + line * band_->linesize[plane],
                            static_cast<std::size_t>((right - left) >> shift));
            }
        }
        return;
    }
    for (int line = 0; line < cell_height; ++line) {
        std::memcpy(frame_->data[0] + (y + line) * frame_->linesize[0] + left * 4, source + line * source_stride,
                    static_cast<std::size_t>((right - left) * 4));
    }
}

SwsContext* PictureFrame::scaler(int width)
{
    // A context is bound to one width, so each is made at first use and kept: width 16 is at index
    // 0, width 720 at index 44.
    auto& scaler = scalers_[static_cast<std::size_t>(width / conversion_block - 1)];
    if (!scaler) {
        scaler.reset(sws_getContext(width, cell_height, AV_PIX_FMT_BGR0, width, cell_height, AV_PIX_FMT_YUV420P,
                                    SWS_POINT, nullptr, nullptr, nullptr));
        if (!scaler) {
            muxer_.fail("no colour conversion to YUV");
        }
    }
    return scaler.get();
}

}  // namespace laama
