// A directory of its own for one test, the current directory while it lives.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace laama::testing {

class ScratchDirectory {
public:
    // The process id and the test name keep tests that run at the same time apart.
    explicit ScratchDirectory(const std::string& prefix)
        : path_(std::filesystem::temp_directory_path() / (prefix + "_" + std::to_string(::getpid()) + "_" + test_name())),
          previous_(std::filesystem::current_path())
    {
        // Files left by an earlier process with the same id would otherwise pass for the test's
        // own.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    ~ScratchDirectory()
    {
        // Goes back first, so that the process doesn't stand in a directory that is being removed.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }
    // A copy's destructor would delete the directory while the original still uses it.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Gives the bytes unchanged; a file that can't be opened reads as an empty string.
    std::string read(const std::string& name) const
    {
        std::ifstream file(path_ / name, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

private:
    // Parameterised tests are named "Test/Case": keep it one path component.
    static std::string test_name()
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        return name;
    }

    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace laama::testing
