// What of a module file the dynamic loader reads: the ELF header (without
// its section-header fields, which only tools read and stripping changes),
// the program headers and the bytes of every loadable segment. The program
// loads a module only when that image is the one built with it, so a file
// cut short, damaged or of another build is refused before the loader maps
// a byte of it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "modules/sha256.h"

namespace laama {

struct ModuleImage {
    std::uint64_t extent_bytes;  // of the file, up to the image's last byte
    Sha256Digest digest;
    bool operator==(const ModuleImage&) const = default;
};

// The image of the module file open at `fd`, a regular file; nullopt with
// `problem` saying in a few words what is wrong with it.
std::optional<ModuleImage> read_module_image(int fd, std::string& problem);

struct BuiltModule {
    std::string_view file_name;
    ModuleImage image;
};
// The modules built with this program (generated at build time).
std::span<const BuiltModule> built_modules();

}  // namespace laama
