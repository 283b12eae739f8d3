/*
 * Finds a module beside the program, checks it and returns its function table, or a one-line
 * message saying why not. load_module works out the program's own path, derives the candidate
 * places from it and gives the first that exists to load_checked. There the file's image is
 * compared with the built one before dlopen, because loading already runs a library's
 * initialisers. The module's own table is examined last.
 */
#include "modules/module_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "modules/module_image.h"
#include "output/printable.h"

namespace laama {

namespace {

// Closes the descriptor it owns.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

const BuiltModule* built_module(std::string_view file_name)
{
    const auto modules = built_modules();
    const auto found = std::find_if(modules.begin(), modules.end(),
                                    [&](const BuiltModule& module) { return module.file_name == file_name; });
    return found != modules.end() ? &*found : nullptr;
}

// The program's own file without /proc: the path the kernel was asked to
// run (the auxiliary vector's AT_EXECFN), taken from where the program
// started, as it has not moved since.
std::filesystem::path this_program()
{
    // getauxval gives 0 when the entry is absent, which becomes the null pointer tested below.
    const auto* started_by = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return started_by != nullptr && !error ? program_file(started_by, here) : std::filesystem::path();
}

ModuleLoad refused(const std::filesystem::path& path, std::string_view why)
{
    // The path comes first in the sentence, so `why` must read on from it, as in "is cut short".
    return {ModuleLoad::Outcome::refused, nullptr, printable_path(path) + " " + std::string(why)};
}

ModuleLoad load_checked(const std::filesystem::path& path, const ModuleImage& built, module::ModuleKind kind,
                        std::uint32_t table_size)
{
    std::string problem;
    // Not blocking, so that a FIFO in its place is found out, not waited on.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat checked {};
    if (file.get() < 0 || ::fstat(file.get(), &checked) != 0) {
        return refused(path, std::string("cannot be read: ") + std::strerror(errno));
    }
    if (!S_ISREG(checked.st_mode)) {
        return refused(path, "is not a regular file");
    }
    const auto image = read_module_image(file.get(), problem);
    if (!image) {
        return refused(path, problem);
    }
    // Compares the extent as well as the digest.
    if (*image != built) {
        return refused(path, "is not the one built with this program");
    }
    // RTLD_NOW resolves the functions the module needs at once, so a missing one is reported here
    // and not at a later call. RTLD_LOCAL keeps its symbols out of the lookup for libraries loaded
    // later.
    void* const handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        return refused(path, "cannot be loaded: " + printable(reason != nullptr ? reason : "", 160));
    }
    // The file checked is the file loaded unless the name was given to
    // another in between; then what was loaded is left alone.
    struct stat loaded {};
    // Device and inode together identify a file, so a different file under the same name shows up
    // even if its contents are alike.
    if (::stat(path.c_str(), &loaded) != 0 || loaded.st_dev != checked.st_dev || loaded.st_ino != checked.st_ino) {
        return refused(path, "was replaced while it was loaded");
    }
    const auto entry = reinterpret_cast<module::ModuleEntry>(::dlsym(handle, module::module_entry_point));
    const module::ModuleHeader* const table = entry != nullptr ? entry(module::module_abi, sizeof(module::Host)) : nullptr;
    // The header is read before any function in the table is called. The size must match exactly,
    // since the caller will use the table as its own type.
    if (table == nullptr || table->abi != module::module_abi || table->kind != kind || table->size != table_size) {
        return refused(path, "does not speak this program's module contract");
    }
    // The handle is not closed, so the module stays mapped and the table pointer stays valid.
    return {ModuleLoad::Outcome::loaded, table, {}};
}

}  // namespace

std::vector<std::filesystem::path> module_candidates(const std::filesystem::path& program, std::string_view file_name)
{
    const std::filesystem::path folder = program.parent_path();
    // For /opt/laama/bin/prog these are /opt/laama/bin/lib/laama and then /opt/laama/lib/laama,
    // which suits both a program beside its lib folder and one in bin.
    return {folder / "lib" / "laama" / file_name, folder.parent_path() / "lib" / "laama" / file_name};
}

std::filesystem::path program_file(std::string_view started_by, const std::filesystem::path& start_directory)
{
    // An empty name would otherwise resolve to the start directory itself.
    if (started_by.empty()) {
        return {};
    }
    std::error_code error;
    // An absolute started_by replaces start_directory in the join. Symbolic links are resolved, so
    // modules are sought near the real program and not near a link to it.
    auto program = std::filesystem::canonical(start_directory / started_by, error);
    return error ? std::filesystem::path() : program;
}

// Tells whether the build made such a module, not whether it is installed.
bool module_built(std::string_view file_name) { return built_module(file_name) != nullptr; }

ModuleLoad load_module(std::string_view file_name, module::ModuleKind kind, std::uint32_t table_size)
{
    const BuiltModule* const built = built_module(file_name);
    const std::filesystem::path program = this_program();
    if (program.empty()) {
        return {ModuleLoad::Outcome::missing, nullptr,
                std::string(file_name) + " cannot be looked for: the program's own file is not known"};
    }
    const auto candidates = module_candidates(program, file_name);
    // A module that was not built has no image to compare with, so it is reported missing even if
    // a file of that name exists.
    if (built != nullptr) {
        for (const auto& candidate : candidates) {
            struct stat status {};
            // The first name that exists decides, even if it is then refused; the second place is
            // not tried after it. lstat does not follow links, so a dangling link counts as
            // present and is refused as unreadable.
            if (::lstat(candidate.c_str(), &status) == 0) {
                return load_checked(candidate, built->image, kind, table_size);
            }
        }
    }
    std::string looked_for;
    for (const auto& candidate : candidates) {
        looked_for += (looked_for.empty() ? "" : " or ") + printable_path(candidate);
    }
    return {ModuleLoad::Outcome::missing, nullptr, std::string(file_name) + " is not installed (no " + looked_for + ")"};
}

}  // namespace laama
