/*
 * Writes output files so that a failed or interrupted run leaves an existing file at the path as
 * it was. OutputFile writes to a temporary file in the same folder, and commit renames it over the
 * path; devices and FIFOs can be written directly instead. Failed writes are only remembered, and
 * commit throws the first of them. The prepare functions find problems with a path before any
 * output is made, while the two in-place functions at the end open the named file itself, without
 * a temporary one.
 */
#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "output/printable.h"

namespace laama {

namespace {

constexpr mode_t new_file_mode = 0666;  // narrowed by the umask

bool is_stream_target(const struct stat& status) { return S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode); }

// Opens a device or FIFO for writing without waiting for a reader.
int open_stream_target(const std::filesystem::path& path)
{
    // With O_NONBLOCK, opening a FIFO that has no reader fails at once instead of hanging.
    // O_NOCTTY keeps a terminal from becoming the process's controlling one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat status {};
    // Checked again on the open descriptor, since the path may name something else by now than
    // when the caller looked.
    if (::fstat(fd, &status) != 0 || !is_stream_target(status)) {
        ::close(fd);
        // Set after the close, which may change errno itself; the caller builds its message from
        // it.
        errno = ENXIO;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Blocking again by now, so that writes to a full pipe wait instead of failing with EAGAIN.
    return fd;
}

// Creates a new file of a name nobody else has, beside `path`; readable
// too, for a writer that reads back what it wrote (a video moving its index
// to the front).
int create_temporary_beside(const std::filesystem::path& path, std::filesystem::path& temporary)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
        temporary = path;
        // For example, out/a.webm becomes out/.a.webm.0012ab34. The same folder keeps both names
        // on one file system, which rename needs.
        temporary.replace_filename("." + path.filename().string() + suffix);
        const int fd =
            ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, new_file_mode);
        // Only a name already taken is worth another try; other errors go straight to the caller
        // in errno.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

std::string reason_of(int error_number) { return std::strerror(error_number); }

}  // namespace

std::string cannot_write(const std::filesystem::path& path, std::string_view reason)
{
    return "cannot write " + printable_path(path) + ": " + std::string(reason);
}

OutputFile::OutputFile(std::filesystem::path path, Sync sync, Devices devices, Interrupted interrupted)
    : path_(std::move(path)), sync_(sync), interrupted_(std::move(interrupted))
{
    struct stat status {};
    int fd = -1;
    // stat follows links, so /dev/stdout counts as the device or pipe behind it. A path that does
    // not exist takes the temporary file.
    if (devices == Devices::written_to && ::stat(path_.c_str(), &status) == 0 && is_stream_target(status)) {
        fd = open_stream_target(path_);
    } else {
        fd = create_temporary_beside(path_, temporary_);
        if (fd < 0) {
            temporary_.clear();
        }
    }
    if (fd < 0) {
        throw OutputError(cannot_write(path_, reason_of(errno)));
    }
    stream_.reset(::fdopen(fd, "wb"));
    if (!stream_) {
        // Saved before the close can change errno.
        const int error_number = errno;
        ::close(fd);
        // A destructor does not run for a constructor that throws, so fail has to remove the
        // temporary file.
        fail(error_number);
    }
}

// Without a successful commit the output is thrown away. After one, temporary_ is empty and
// nothing is unlinked.
OutputFile::~OutputFile()
{
    stream_.reset();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

void OutputFile::note_error(int error_number)
{
    if (first_error_ == 0) {
        // An errno of 0 becomes EIO, because 0 in first_error_ means that nothing has failed.
        first_error_ = error_number != 0 ? error_number : EIO;
    }
}

// Never returns. It throws the first error noted, which may be older than error_number, since
// later failures often just follow from it.
void OutputFile::fail(int error_number)
{
    note_error(error_number);
    stream_.reset();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    throw OutputError(cannot_write(path_, reason_of(first_error_)));
}

void OutputFile::stop_if_interrupted() const
{
    if (interrupted_ && interrupted_()) {
        throw OutputError(cannot_write(path_, interrupted_reason));
    }
}

// Throws only for an interruption. A failed write is noted and the caller carries on, so success
// is known only after commit.
void OutputFile::write(const void* data, std::size_t size)
{
    stop_if_interrupted();
    if (stream_ && std::fwrite(data, 1, size, stream_.get()) != size) {
        note_error(errno);
    }
}

// The order matters: flush, sync, close, then rename, each of the last steps skipped once an error
// is noted, except the close. The path therefore never gets a file whose writing is known to have
// failed.
void OutputFile::commit()
{
    if (!stream_) {
        throw OutputError(cannot_write(path_, "already committed"));
    }
    stop_if_interrupted();
    if (std::fflush(stream_.get()) != 0 || std::ferror(stream_.get())) {
        note_error(errno);
    }
    // Only a temporary file is synced; pipes and many devices do not support fsync.
    if (first_error_ == 0 && !temporary_.empty() && sync_ == Sync::to_disk && ::fsync(::fileno(stream_.get())) != 0) {
        note_error(errno);
    }
    // Released first, because fclose ends the stream even when it fails and it must not be closed
    // twice.
    if (std::fclose(stream_.release()) != 0) {
        note_error(errno);
    }
    if (first_error_ == 0 && !temporary_.empty() && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        note_error(errno);
    }
    if (first_error_ != 0) {
        fail(first_error_);
    }
    // The temporary name is gone after the rename; clearing it keeps the destructor from unlinking
    // that name.
    temporary_.clear();
}

void prepare_output_file(const std::filesystem::path& path)
{
    struct stat status {};
    // lstat looks at the link itself, where stat would show only its target.
    if (::lstat(path.c_str(), &status) == 0) {
        if (S_ISLNK(status.st_mode)) {
            // Only a device or FIFO is written through a link (/dev/stdout);
            // a link to a file would be replaced by the new file.
            struct stat target {};
            if (::stat(path.c_str(), &target) == 0 && is_stream_target(target)) {
                return;
            }
            throw OutputError(cannot_write(path, "it is a symbolic link; name the file itself"));
        }
        if (S_ISDIR(status.st_mode)) {
            throw OutputError(cannot_write(path, reason_of(EISDIR)));
        }
        if (is_stream_target(status)) {
            return;
        }
        if (!S_ISREG(status.st_mode)) {
            throw OutputError(cannot_write(path, "not a regular file"));
        }
    } else if (errno != ENOENT) {
        throw OutputError(cannot_write(path, reason_of(errno)));
    }
    // A path such as new/ that ends in a slash names a folder, even if it does not exist yet.
    if (!path.has_filename()) {
        throw OutputError(cannot_write(path, reason_of(EISDIR)));
    }
    // A bare name such as a.webm has an empty parent, which stands for the current folder.
    const std::filesystem::path parent = path.parent_path().empty() ? "." : path.parent_path();
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) {
        throw OutputError(cannot_write(path, "cannot make the folder " + printable_path(parent) + ": " + error.message()));
    }
    // Creating and renaming a file needs write and search permission on the folder; the
    // permissions of an existing file play no part.
    if (::access(parent.c_str(), W_OK | X_OK) != 0) {
        throw OutputError(cannot_write(path, printable_path(parent) + ": " + reason_of(errno)));
    }
}

void prepare_output_directory(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        throw OutputError(cannot_write(path, error.message()));
    }
    if (!std::filesystem::is_directory(path, error)) {
        throw OutputError(cannot_write(path, reason_of(ENOTDIR)));
    }
    if (::access(path.c_str(), W_OK | X_OK) != 0) {
        throw OutputError(cannot_write(path, reason_of(errno)));
    }
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b)
{
    struct stat status_a {};
    struct stat status_b {};
    if (::stat(a.c_str(), &status_a) == 0 && ::stat(b.c_str(), &status_b) == 0) {
        return status_a.st_dev == status_b.st_dev && status_a.st_ino == status_b.st_ino;
    }
    std::error_code error;
    const auto normal_a = std::filesystem::weakly_canonical(std::filesystem::absolute(a, error), error);
    const auto normal_b = std::filesystem::weakly_canonical(std::filesystem::absolute(b, error), error);
    return normal_a.lexically_normal() == normal_b.lexically_normal();
}

namespace {

// Opens the file at the path itself and returns null with errno set on failure. O_NOFOLLOW refuses
// a symbolic link as the last part of the path, and O_NONBLOCK keeps a FIFO from hanging the open
// before its type is checked.
std::FILE* open_for_writing(const char* path, int extra_flags)
{
    const int fd =
        ::open(path, O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extra_flags, new_file_mode);
    if (fd < 0) {
        return nullptr;
    }
    auto refuse = [fd](int error_number) -> std::FILE* {
        ::close(fd);
        errno = error_number;
        return nullptr;
    };
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return refuse(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return refuse(ENXIO);
    }
    // With a second hard link, emptying this file would also empty it under its other name.
    if (status.st_nlink > 1) {
        return refuse(EMLINK);
    }
    // Emptied only now, so that a refused file keeps its contents.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) {
        return refuse(errno);
    }
    // Unlike fopen, fdopen does not empty the file for "wb"; ftruncate has done that above.
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        return refuse(errno);
    }
    return file;
}

}  // namespace

std::FILE* open_in_place(const char* path) { return open_for_writing(path, O_WRONLY); }

// O_EXCL together with O_CREAT makes the open fail with EEXIST if the name is already there, where
// open_in_place would reuse the file.
std::FILE* open_new_in_place(const char* path) { return open_for_writing(path, O_RDWR | O_EXCL); }

}  // namespace laama
