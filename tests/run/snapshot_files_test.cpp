// The snapshot folder: an earlier run's snapshots removed first, planted
// files never followed or waited on, a snapshot not written ends with 1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "headless/snapshot.h"
#include "support/run_laama.h"

namespace laama {
namespace {

namespace fs = std::filesystem;
using testing::LaamaRun;
using testing::read_file;

// The names in `directory`, without their path. A directory iterator gives entries in no fixed
// order, so they are sorted for comparison with a sorted list. Links and FIFOs are only named
// here, not opened.
std::vector<std::string> names_in(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SnapshotFiles, NamesOfSnapshotFiles)
{
    for (const char* name : {"0001.txt", "0001.page", "12345.txt", "final.txt", "final.page"}) {
        EXPECT_TRUE(is_snapshot_file_name(name)) << name;
    }
    // Each of these misses by one thing: three digits instead of four, another extension,
    // something before or after the name, or no extension at all.
    for (const char* name : {"001.txt", "0001.png", "0001.txt~", "a001.txt", "0001", "final.png", "final", "notes.txt",
                             ".0001.txt", "0001.txt.txt"}) {
        EXPECT_FALSE(is_snapshot_file_name(name)) << name;
    }
}

TEST(SnapshotFiles, AnEarlierLongerRunsSnapshotsAreRemovedAndOtherFilesLeft)
{
    LaamaRun run("stale_snapshots");
    const fs::path shots = run.directory() / "snapshots";
    fs::create_directories(shots);
    // The run below takes eight codes, so it writes nothing over 0099.txt and 10000.page: they can
    // only disappear by being removed. notes.txt and 0001.png are not snapshot names and must
    // stay.
    for (const char* name : {"0001.txt", "0002.page", "0099.txt", "10000.page", "final.txt", "notes.txt", "0001.png"}) {
        std::ofstream(shots / name) << "earlier";
    }
    std::ofstream(run.directory() / "elsewhere") << "someone else's";
    // The run writes its own 0002.txt. Written through this link, the snapshot would land in
    // `elsewhere`, whose text is compared at the end.
    fs::create_symlink(run.directory() / "elsewhere", shots / "0002.txt");
    ::mkfifo((shots / "0003.txt").c_str(), 0600);
    ::mkfifo((shots / "final.page").c_str(), 0600);

    // Opening a FIFO for writing waits for a reader, so this call would hang if 0003.txt or
    // final.page were opened as planted.
    const auto result = run.run("Enter Enter Down Enter Down Enter");
    ASSERT_EQ(result.status, 0) << result.error_output;
    // Eight codes taken (Down is two), then the end.
    std::vector<std::string> expected = {"0001.png", "final.page", "final.txt", "notes.txt"};
    // One digit after "000" makes the four-digit name, which holds for codes up to 9.
    for (int code = 1; code <= 8; ++code) {
        expected.push_back("000" + std::to_string(code) + ".page");
        expected.push_back("000" + std::to_string(code) + ".txt");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(shots), expected);
    EXPECT_EQ(read_file(shots / "notes.txt"), "earlier");
    EXPECT_EQ(read_file(run.directory() / "elsewhere"), "someone else's");
    // symlink_status looks at the entry itself, so a link left in place fails here even though its
    // target is a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(shots / "0002.txt")));
    EXPECT_EQ(read_file(shots / "final.page").size(), 4096u);
}

TEST(SnapshotFiles, ASnapshotThatCannotBeWrittenEndsTheRunWithStatus1)
{
    LaamaRun run("snapshot_failure");
    // A folder of a snapshot's name is not removed, and nothing can replace it.
    fs::create_directories(run.directory() / "snapshots" / "0002.txt");
    // Five codes, with the failure at the second: the missing 0003.txt therefore shows that the
    // run stopped, not that the keys ran out.
    const auto result = run.run("Enter Enter Down Enter");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.error_output.find("cannot write snapshots/0002.txt: " + std::string(std::strerror(EISDIR))),
              std::string::npos)
        << result.error_output;
    EXPECT_TRUE(fs::exists(run.directory() / "snapshots" / "0001.txt"));
    EXPECT_FALSE(fs::exists(run.directory() / "snapshots" / "0003.txt")) << "no more snapshots after a failure";
}

TEST(SnapshotFiles, ASnapshotFolderThatCannotBeMadeIsRefusedBeforeTheRun)
{
    // `file` is a regular file, so neither it nor a folder under it can be made, and both give
    // ENOTDIR.
    LaamaRun run("snapshot_folder");
    std::ofstream(run.directory() / "file") << "";
    for (const char* folder : {"file", "file/shots"}) {
        // run_raw does not write the key script as run does. The unnamed stream closes at the end
        // of the statement, so the key is on disk before the program starts.
        std::ofstream(run.directory() / "keys.txt") << "Enter";
        const auto result = run.run_raw(std::string("--headless --keys keys.txt --snapshots ") + folder);
        EXPECT_EQ(result.status, 2) << folder;
        EXPECT_EQ(std::count(result.error_output.begin(), result.error_output.end(), '\n'), 1) << result.error_output;
        EXPECT_NE(result.error_output.find(std::strerror(ENOTDIR)), std::string::npos) << result.error_output;
    }
}

}  // namespace
}  // namespace laama
