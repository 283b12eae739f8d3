// The frame an encoder is given, kept from one picture to the next: only
// the cells drawn anew are converted into it.
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "console/screen_page.h"
#include "modules/video/muxer.h"
#include "vga/changed_cells.h"
#include "vga/vga_text.h"

struct SwsContext;

namespace laama {

// Cells are converted in blocks this wide: whole pairs of pixels for 4:2:0
// chroma, and few widths to convert.
inline constexpr int conversion_block = 16;
static_assert(cell_height % 2 == 0, "a row of cells is whole rows of 4:2:0 chroma");
static_assert(text_pixels_wide % conversion_block == 0);

class PictureFrame {
public:
    // A 720x400 frame of AV_PIX_FMT_YUV420P or AV_PIX_FMT_BGR0.
    PictureFrame(Muxer& muxer, AVPixelFormat format);
    ~PictureFrame();
    PictureFrame(const PictureFrame&) = delete;
    PictureFrame& operator=(const PictureFrame&) = delete;

    // Brings the frame up to the 720x400 0xRRGGBB `pixels` in the rows of
    // cells that `changed` marks; which rows (from 0) those are.
    std::array<bool, screen_rows> update(std::span<const std::uint32_t> pixels, const ChangedCells& changed);

    AVFrame& frame() { return *frame_; }

private:
    struct SwsFree {
        void operator()(SwsContext* context) const;
    };

    // A 720-pixel-wide frame with its buffers.
    FramePtr allocated(AVPixelFormat format, int height);
    void convert(std::span<const std::uint32_t> pixels, int row, CellSpan cells);
    // The conversion to YUV of a row of cells `width` pixels wide.
    SwsContext* scaler(int width);

    Muxer& muxer_;
    FramePtr frame_;
    FramePtr band_;  // a row of cells in YUV, as converted
    // By width in conversion blocks, from 1.
    std::array<std::unique_ptr<SwsContext, SwsFree>, text_pixels_wide / conversion_block> scalers_;
};

}  // namespace laama
