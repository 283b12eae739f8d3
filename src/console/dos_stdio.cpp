/*
 * Gives the show write-only text streams in the DOS manner on top of host files. A name listed in
 * the run's dos_file_homes goes to the first free host name of its home; other names are opened as
 * given. The exit handler registered by fopen shares ownership of the stream, so the pointer stays
 * usable after fclose, and closing twice does nothing more. Failures return null or -1, with the
 * reason in errno.
 */
#include "console/dos_stdio.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "console/console_state.h"
#include "output/output_file.h"

namespace laama {

// An empty file means the stream is closed; the object itself lives on with its exit handler.
struct DosFile {
    UniqueFile file;
};

namespace {

bool same_dos_name(std::string_view a, std::string_view b)
{
    // Folds only A to Z, whatever the locale, so "CHAT.TXT" matches "chat.txt".
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

DosFileHome* home_of(const char* name)
{
    for (DosFileHome& home : console_run().dos_file_homes) {
        if (same_dos_name(home.dos_name, name)) {
            return &home;
        }
    }
    return nullptr;
}

std::FILE* open_in_home(DosFileHome& home)
{
    errno = ENOENT;  // a home without names has no file to give
    for (std::size_t index = 0; index < home.host_names.size(); ++index) {
        const std::filesystem::path path = home.directory / home.host_names[index];
        home.names_tried = index + 1;
        if (std::FILE* file = open_new_in_place(path.c_str())) {
            if (home.opened) {
                home.opened(path);
            }
            return file;
        }
        // Only a name already in use leads on to the next one. Any other error ends the search,
        // and its errno reaches the caller of fopen.
        if (errno != EEXIST) {
            break;
        }
    }
    return nullptr;
}

int close_stream(DosFile& stream)
{
    if (!stream.file) {
        return 0;
    }
    // Flushed separately so that a write error keeps its errno even if fclose changes it. The file
    // is released before closing, so UniqueFile cannot close it again.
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
    DosFileHome* const home = home_of(name);
    std::FILE* file = home != nullptr ? open_in_home(*home) : open_in_place(name);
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
    // Passing -1 writes byte 255 and returns 255, so a return of -1 always means failure.
    const auto byte = static_cast<unsigned char>(character);
    if (byte == '\n') {
        // A newline goes out as 13 and 10 and is flushed, so finished lines reach the host file
        // while the run goes on.
        if (std::fputc('\r', file) == EOF || std::fputc('\n', file) == EOF || std::fflush(file) != 0) {
            return -1;
        }
        return byte;
    }
    return std::fputc(byte, file) == EOF ? -1 : byte;
}

const char* host_file_name(const char* name)
{
    const DosFileHome* const home = home_of(name);
    if (home == nullptr || home->host_names.empty()) {
        return name;
    }
    // The last name tried; before fopen, the first it would try.
    return home->host_names[std::max<std::size_t>(home->names_tried, 1) - 1].c_str();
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
