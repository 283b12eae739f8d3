#include "console/dos_stdio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "console/console_state.h"
#include "output/output_file.h"

namespace laama {

struct DosFile {
    UniqueFile file;
};

namespace {

int close_stream(DosFile& stream)
{
    if (!stream.file) {
        return 0;
    }
    const bool flushed = std::fflush(stream.file.get()) == 0;
    const int saved_errno = errno;
    const bool closed = std::fclose(stream.file.release()) == 0;
    if (!flushed) {
        errno = saved_errno;
    }
    return flushed && closed ? 0 : -1;
}

}  // namespace

DosFile* fopen(const char* name, const char* mode)
{
    if (std::strcmp(mode, "w") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    std::FILE* file = open_in_place(name);
    if (file == nullptr) {
        return nullptr;
    }
    // The exit path owns the stream, so that a run ended early still writes
    // it out and closes it; fclose only closes it.
    auto stream = std::make_shared<DosFile>();
    stream->file.reset(file);
    at_program_exit([stream] { close_stream(*stream); });
    return stream.get();
}

int fputc(int character, DosFile* stream)
{
    if (stream == nullptr || !stream->file) {
        errno = EBADF;
        return -1;
    }
    std::FILE* file = stream->file.get();
    const auto byte = static_cast<unsigned char>(character);
    if (byte == '\n') {
        if (std::fputc('\r', file) == EOF || std::fputc('\n', file) == EOF || std::fflush(file) != 0) {
            return -1;
        }
        return byte;
    }
    return std::fputc(byte, file) == EOF ? -1 : byte;
}

int fclose(DosFile* stream)
{
    if (stream == nullptr) {
        errno = EBADF;
        return -1;
    }
    return close_stream(*stream);
}

}  // namespace laama
