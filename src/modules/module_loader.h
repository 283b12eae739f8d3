// Finds a module beside the program, checks that it is the file built with
// the program, loads it and checks its table. A module once loaded stays
// loaded for the life of the process: what it made may live until the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "modules/module_contract.h"

namespace laama {

// Where the program at `program` (its own file) looks for `file_name`, in
// order: lib/laama in its folder (a build tree), then lib/laama beside its
// folder (an install: games/laama and lib/laama/).
std::vector<std::filesystem::path> module_candidates(const std::filesystem::path& program, std::string_view file_name);

// The program's own file from the path it was started by, taken from
// `start_directory` when relative; empty when it names no file.
std::filesystem::path program_file(std::string_view started_by, const std::filesystem::path& start_directory);

struct ModuleLoad {
    enum class Outcome { loaded, missing, refused };
    Outcome outcome = Outcome::missing;
    const module::ModuleHeader* table = nullptr;
    std::string problem;  // when not loaded: a few words, naming the files
};

// Loads the module `file_name` of `kind`, whose table has `table_size` bytes.
ModuleLoad load_module(std::string_view file_name, module::ModuleKind kind, std::uint32_t table_size);

template <typename Table>
const Table* load_module_table(std::string_view file_name, module::ModuleKind kind, ModuleLoad& load)
{
    load = load_module(file_name, kind, sizeof(Table));
    return reinterpret_cast<const Table*>(load.table);
}

// Whether `file_name` was built with this program.
bool module_built(std::string_view file_name);

}  // namespace laama
