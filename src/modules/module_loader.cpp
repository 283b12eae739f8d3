/*
 * Finds a shared object near the running binary, loads it and calls its entry function for a
 * header. The header is handed on only if its version equals the program's; otherwise the caller
 * gets null and a reason in problem.
 */
#include "modules/module_loader.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "output/printable.h"

namespace laama {

namespace {

// Linux's link to the running binary, so a program started through PATH or a symbolic link still
// finds its real folder.
std::filesystem::path program_folder()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

}  // namespace

const ModuleHeader* load_module(const char* file_name, const char* entry, std::string& problem)
{
    const std::filesystem::path folder = program_folder();
    // For a binary in /opt/x/bin this tries /opt/x/bin/lib/laama and then /opt/x/lib/laama. The
    // first file that exists decides: if it fails to load or has the wrong version, the second
    // place is not tried.
    for (const auto& candidate : {folder / "lib" / "laama" / file_name, folder.parent_path() / "lib" / "laama" / file_name}) {
        std::error_code error;
        if (!std::filesystem::exists(candidate, error)) {
            continue;
        }
        // Never unloaded: what it made may live until the program ends.
        void* const handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = ::dlerror();
            problem = std::string(file_name) + " cannot be loaded: " + printable(reason != nullptr ? reason : "", 160);
            return nullptr;
        }
        using Entry = const ModuleHeader* (*)();
        const auto get = reinterpret_cast<Entry>(::dlsym(handle, entry));
        const ModuleHeader* const module = get != nullptr ? get() : nullptr;
        // The null test must come before strcmp. A missing entry function, a null header and
        // another version all give the same message.
        if (module == nullptr || std::strcmp(module->version, LAAMA_VERSION) != 0) {
            problem = std::string(file_name) + " is not this version's module";
            return nullptr;
        }
        return module;
    }
    problem = std::string(file_name) + " is not installed beside the program";
    return nullptr;
}

}  // namespace laama
