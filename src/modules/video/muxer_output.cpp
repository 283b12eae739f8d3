/*
 * Lends FFmpeg a stdio file as its I/O. attach() installs callbacks that write and seek through
 * the stdio stream, and an io_open hook that hands the muxer a second, read-only context on the
 * same descriptor. position_ follows the place of writing, so that the first 64 KiB also land in
 * head_, from which a caller can work out patches once the file is complete. attach() has to
 * succeed before flush() is called, and the object must outlive the format context's use of it,
 * since the callbacks hold its address.
 */
#include "modules/video/muxer_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace laama {

namespace {

// The MP4 muxer reads its file back to move the index in front of the
// frames; it reads through a descriptor of its own, after the writes so far
// are flushed.
struct ReadBack {
    // Borrowed from the stdio stream, which goes on owning it: closing the read-back context
    // leaves it open.
    int fd;
    std::int64_t position = 0;
};

int read_back(void* opaque, std::uint8_t* data, int size)
{
    auto& back = *static_cast<ReadBack*>(opaque);
    // pread takes its offset as an argument and leaves the descriptor's own offset alone, which
    // the stdio stream relies on for its writes.
    const ssize_t count = ::pread(back.fd, data, static_cast<std::size_t>(size), back.position);
    if (count < 0) {
        return AVERROR(errno);
    }
    // FFmpeg expects the end of the file as AVERROR_EOF, not as a count of 0.
    if (count == 0) {
        return AVERROR_EOF;
    }
    back.position += count;
    return static_cast<int>(count);
}

std::int64_t seek_back(void* opaque, std::int64_t offset, int whence)
{
    auto& back = *static_cast<ReadBack*>(opaque);
    struct stat status {};
    // Only the size and seeks from the end need the file's present length. AVSEEK_FORCE is a flag
    // added to whence, so it is masked off before comparing.
    if ((whence == AVSEEK_SIZE || (whence & ~AVSEEK_FORCE) == SEEK_END) && ::fstat(back.fd, &status) != 0) {
        return AVERROR(errno);
    }
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return status.st_size;
    case SEEK_SET: back.position = offset; break;
    case SEEK_CUR: back.position += offset; break;
    case SEEK_END: back.position = status.st_size + offset; break;
    default: return AVERROR(EINVAL);
    }
    return back.position;
}

}  // namespace

void MuxerOutput::IoFree::operator()(AVIOContext* io) const
{
    // avio_context_free() leaves the buffer to its owner. The pointer is taken from the context
    // because FFmpeg may have replaced the buffer allocated in attach().
    av_freep(&io->buffer);
    avio_context_free(&io);
}

MuxerOutput::MuxerOutput(const module::Host& host, const std::filesystem::path& path)
    : file_(host.open_output(path))
{
    // A FIFO or device is written front to back: the muxers' streaming
    // forms, which need no going back.
    struct stat status {};
    seekable_ = ::fstat(::fileno(file_->stream()), &status) == 0 && S_ISREG(status.st_mode);
}

bool MuxerOutput::attach(AVFormatContext& format)
{
    constexpr int io_buffer_size = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(io_buffer_size));
    // Without a seek callback FFmpeg treats the output as a stream. `this` comes back as the
    // opaque argument of both callbacks.
    io_.reset(buffer != nullptr ? avio_alloc_context(buffer, io_buffer_size, 1, this, nullptr, write_to_file,
                                                     seekable_ ? seek_in_file : nullptr)
                                : nullptr);
    if (!io_) {
        // The buffer still belongs to this method if the context was not made; av_free() accepts
        // null, so both failures end here.
        av_free(buffer);
        return false;
    }
    format.pb = io_.get();
    // The open hook receives the format context, not the I/O context, and finds this object
    // through it.
    format.opaque = this;
    format.io_open = open_for_reading_back;
    format.io_close2 = close_reading_back;
    return true;
}

void MuxerOutput::flush() { avio_flush(io_.get()); }

void MuxerOutput::patch(const std::vector<BytePatch>& patches)
{
    for (const BytePatch& patch : patches) {
        // Offsets count from the start of the file. This goes round the AVIO context, so position_
        // and head_ do not follow: patches belong after the muxer's last write.
        if (::fseeko(file_->stream(), static_cast<off_t>(patch.offset), SEEK_SET) != 0) {
            return;
        }
        std::fwrite(patch.bytes.data(), 1, patch.bytes.size(), file_->stream());
    }
}

// The first failure's reason is kept for the message: the muxer may give
// it from a later call, or give another.
int MuxerOutput::write_failed()
{
    // A short write may leave errno at 0; EIO then stands in, so that the result is still an
    // error.
    const int error = errno != 0 ? errno : EIO;
    if (write_error_ == 0) {
        write_error_ = error;
    }
    return AVERROR(error);
}

int MuxerOutput::write_to_file(void* opaque, std::uint8_t* data, int size)
{
    auto& output = *static_cast<MuxerOutput*>(opaque);
    const auto count = static_cast<std::size_t>(size);
    // Cleared so that write_failed() cannot pick up the error of some earlier call.
    errno = 0;
    if (std::fwrite(data, 1, count, output.file_->stream()) != count) {
        return output.write_failed();
    }
    if (output.position_ < static_cast<std::int64_t>(head_limit)) {
        const auto at = static_cast<std::size_t>(output.position_);
        // Only the part below head_limit is copied: at position 65,000 a write of 1,000 bytes
        // keeps 536. When the muxer goes back to rewrite its header, the copy is overwritten in
        // place and, through the max, never shrinks.
        const std::size_t kept = std::min(count, head_limit - at);
        output.head_.resize(std::max(output.head_.size(), at + kept));
        std::copy_n(data, kept, output.head_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    output.position_ += size;
    return size;
}

std::int64_t MuxerOutput::seek_in_file(void* opaque, std::int64_t offset, int whence)
{
    auto& output = *static_cast<MuxerOutput*>(opaque);
    // A negative answer means the size is not offered here; FFmpeg then finds it by seeking to the
    // end and back.
    if (whence == AVSEEK_SIZE) {
        return -1;
    }
    if (::fseeko(output.file_->stream(), offset, whence & ~AVSEEK_FORCE) != 0) {
        return AVERROR(errno);
    }
    // Asked of the stream, since the offset may be relative; the next write needs the absolute
    // position to place its bytes in head_.
    output.position_ = ::ftello(output.file_->stream());
    return output.position_;
}

int MuxerOutput::open_for_reading_back(AVFormatContext* format, AVIOContext** pb, const char* /*url*/, int flags,
                                       AVDictionary** /*options*/)
{
    auto& output = *static_cast<MuxerOutput*>(format->opaque);
    if ((flags & AVIO_FLAG_WRITE) != 0) {
        return AVERROR(EINVAL);
    }
    errno = 0;
    // The reader sees only what has reached the descriptor, so stdio's buffer goes out first. A
    // failure here counts as a failed write.
    if (std::fflush(output.file_->stream()) != 0) {
        return output.write_failed();
    }
    constexpr int buffer_size = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(buffer_size));
    auto back = std::make_unique<ReadBack>(ReadBack{::fileno(output.file_->stream())});
    *pb = buffer != nullptr ? avio_alloc_context(buffer, buffer_size, 0, back.get(), read_back, nullptr, seek_back)
                            : nullptr;
    if (*pb == nullptr) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    // From here the context's opaque pointer owns the ReadBack, until close_reading_back() deletes
    // it.
    back.release();
    return 0;
}

int MuxerOutput::close_reading_back(AVFormatContext* /*format*/, AVIOContext* pb)
{
    delete static_cast<ReadBack*>(pb->opaque);
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return 0;
}

}  // namespace laama
