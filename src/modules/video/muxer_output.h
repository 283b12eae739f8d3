// The file a muxer writes, as FFmpeg's I/O: the temporary file of an
// output the host opens, written and sought in, read back through a descriptor of its
// own where the MP4 muxer moves its index, with a copy of its first bytes
// (where the container's header is) for a patch once it is complete.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "modules/module_contract.h"
#include "modules/video/webm_display.h"

namespace laama {

class MuxerOutput {
public:
    static constexpr std::size_t head_limit = 1 << 16;

    // Throws OutputError.
    MuxerOutput(const module::Host& host, const std::filesystem::path& path);
    MuxerOutput(const MuxerOutput&) = delete;
    MuxerOutput& operator=(const MuxerOutput&) = delete;

    // Whether the file can be sought in: not a FIFO or a device.
    bool seekable() const { return seekable_; }
    // Makes `format` write here; null when out of memory.
    bool attach(AVFormatContext& format);
    // Writes what FFmpeg still holds.
    void flush();
    // The first bytes written.
    std::span<const std::uint8_t> head() const { return head_; }
    // Writes the patches over the file, which must be seekable.
    void patch(const std::vector<BytePatch>& patches);
    // The error number of the first write that failed, or 0.
    int write_error() const { return write_error_; }

    module::OutputTarget& file() { return *file_; }

private:
    struct IoFree {
        void operator()(AVIOContext* io) const;
    };

    // The AVERROR of a write that failed with errno.
    int write_failed();
    static int write_to_file(void* opaque, std::uint8_t* data, int size);
    static std::int64_t seek_in_file(void* opaque, std::int64_t offset, int whence);
    static int open_for_reading_back(AVFormatContext* format, AVIOContext** pb, const char* url, int flags,
                                     AVDictionary** options);
    static int close_reading_back(AVFormatContext* format, AVIOContext* pb);

    std::unique_ptr<module::OutputTarget> file_;
    bool seekable_ = false;
    std::unique_ptr<AVIOContext, IoFree> io_;
    std::int64_t position_ = 0;
    std::vector<std::uint8_t> head_;
    int write_error_ = 0;
};

}  // namespace laama
