// Parts of the program that live in modules of their own (lib/laama/*.so),
// loaded only by a run that uses them, so that no other run maps their
// libraries. A module's undefined symbols are the program's own.
#pragma once

#include <string>

namespace laama {

// What a module's entry function returns first: the version it was built
// for, so that a module of another build is refused instead of crashing.
struct ModuleHeader {
    const char* version;
};

// Loads the module `file_name` from beside the program (lib/laama below the
// program's folder or its parent) and returns what its `entry` function
// gives, or null with `problem` saying in a few words why not. The module
// stays loaded for the life of the process.
const ModuleHeader* load_module(const char* file_name, const char* entry, std::string& problem);

template <typename Module>
const Module* load_module_as(const char* file_name, const char* entry, std::string& problem)
{
    return reinterpret_cast<const Module*>(load_module(file_name, entry, problem));
}

}  // namespace laama
