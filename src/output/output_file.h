// Files the program writes for the user. An existing file is replaced only
// by a complete new one, a planted link is never written through, and
// opening never blocks.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace laama {

// One line naming the file and the reason.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A C stream that is closed when its owner goes. To see a close's error,
// close it by hand: std::fclose(file.release()).
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// The reason given for an output left undone because the run was ended
// while the outputs were being finished.
inline constexpr char interrupted_reason[] = "not finished, the run was ended by a signal";

// "cannot write PATH: REASON"
std::string cannot_write(const std::filesystem::path& path, std::string_view reason);

// Writes a file under a temporary name beside its final one; commit()
// renames it over the final name once every byte is written. An
// interruption that its writer says how to notice stops write() and
// commit() with an OutputError, and the old file stays. A character device
// or FIFO that the user named (/dev/null, a pipe) is written straight to
// instead; among files the program names itself it is replaced like any
// other file. Throws OutputError.
class OutputFile {
public:
    enum class Sync { to_disk, no };
    enum class Devices { written_to, replaced };
    // Asked at every write and at the commit: true once the run was ended
    // while the outputs are finished. Empty: the file is never stopped, as
    // one written on a thread of its own must not be.
    using Interrupted = std::function<bool()>;

    explicit OutputFile(std::filesystem::path path, Sync sync = Sync::to_disk,
                        Devices devices = Devices::written_to, Interrupted interrupted = {});
    // Removes the temporary file unless committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // For writers that take a FILE*; errors on it are found by commit().
    std::FILE* stream() { return stream_.get(); }
    void write(const void* data, std::size_t size);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
    // Flushes, checks that every write succeeded, (syncs,) closes and
    // renames over the final name.
    void commit();

    const std::filesystem::path& path() const { return path_; }

    // Throws OutputError when the finishing of the outputs was interrupted.
    void stop_if_interrupted() const;

private:
    void note_error(int error_number);
    [[noreturn]] void fail(int error_number);

    std::filesystem::path path_;
    std::filesystem::path temporary_;  // empty when writing straight to a device or FIFO
    UniqueFile stream_;
    Sync sync_;
    Interrupted interrupted_;
    int first_error_ = 0;
};

// Checks before a run that a file can be written at `path`, making missing
// parent directories; throws OutputError naming the problem.
void prepare_output_file(const std::filesystem::path& path);
// The same for a directory that files are written into; makes it if missing.
void prepare_output_directory(const std::filesystem::path& path);

// Both name the same file: the same device and inode when both exist,
// otherwise the same absolute path once normalised.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Creates or empties a regular file to be written in place, line by line.
// Never follows a symbolic link (ELOOP), never writes through another hard
// link of the same file (EMLINK), never blocks on opening, and refuses
// anything but a regular file (ENXIO; EISDIR for a directory). Returns a
// file opened for writing, or null with errno set.
std::FILE* open_in_place(const char* path);
// The same for a file that must not exist yet: never opens one that does
// (EEXIST), whatever it is. Its descriptor reads too, so that what was
// written can be read back without looking the name up again.
std::FILE* open_new_in_place(const char* path);

}  // namespace laama
