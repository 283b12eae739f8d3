#include "console/dos_stdio.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>

#include "console/console_state.h"
#include "output/output_file.h"

namespace laama {

struct DosFile {
    UniqueFile file;
    // Told the first failure of a file kept in a home; empty once told.
    std::function<void(int error_number)> failed{};

    void fail(int error_number)
    {
        if (failed) {
            const auto tell = std::move(failed);
            failed = nullptr;
            tell(error_number);
            errno = error_number;
        }
    }
};

namespace {

bool same_dos_name(std::string_view a, std::string_view b)
{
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

std::FILE* open_in_home(DosFileHome& home, std::filesystem::path& path)
{
    errno = ENOENT;  // a home without names has no file to give
    // Every attempt names another file, so each caller gets one of its own
    // however many took names before it.
    for (int attempt = 1; home.host_name && attempt < std::numeric_limits<int>::max(); ++attempt) {
        std::string name = home.host_name(attempt);
        if (attempt > 1 && name == home.name_tried) {
            break;  // the names have run out: errno stays EEXIST
        }
        home.name_tried = std::move(name);
        path = home.directory / home.name_tried;
        if (std::FILE* file = open_new_in_place(path.c_str())) {
            if (home.opened) {
                home.opened(path, ::fileno(file));
            }
            return file;
        }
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
    const bool flushed = std::fflush(stream.file.get()) == 0;
    const int saved_errno = errno;
    const bool closed = std::fclose(stream.file.release()) == 0;
    if (!flushed) {
        errno = saved_errno;
    }
    if (!flushed || !closed) {
        stream.fail(errno);
        return -1;
    }
    return 0;
}

}  // namespace

DosFile* fopen(const char* name, const char* mode)
{
    if (std::strcmp(mode, "w") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    DosFileHome* const home = home_of(name);
    std::filesystem::path home_path;
    std::FILE* file = home != nullptr ? open_in_home(*home, home_path) : open_in_place(name);
    // The exit path owns the stream, so that a run ended early still writes
    // it out and closes it; fclose only closes it.
    auto stream = std::make_shared<DosFile>();
    if (home != nullptr && home->failed) {
        stream->failed = [failed = home->failed, home_path](int error_number) { failed(home_path, error_number); };
    }
    if (file == nullptr) {
        stream->fail(errno);
        return nullptr;
    }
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
    if (OutputWatcher* watcher = console_run().watcher) {
        watcher->file_byte(byte);
    }
    const bool written = byte == '\n' ? std::fputc('\r', file) != EOF && std::fputc('\n', file) != EOF &&
                                            std::fflush(file) == 0
                                      : std::fputc(byte, file) != EOF;
    if (!written) {
        stream->fail(errno);
        return -1;
    }
    return byte;
}

const char* host_file_name(const char* name)
{
    DosFileHome* const home = home_of(name);
    if (home == nullptr || !home->host_name) {
        return name;
    }
    // The last name tried; before fopen, the first it would try.
    if (home->name_tried.empty()) {
        home->name_tried = home->host_name(1);
    }
    return home->name_tried.c_str();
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
