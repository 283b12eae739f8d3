/*
 * Checks the C-style file calls of the console against real files: what bytes reach the disk, when
 * they get there, and what a failed open reports. Each test works in a temporary directory of its
 * own and reads the result back in binary. The later tests add an entry to the run's
 * dos_file_homes, which maps a DOS name to a list of host names in a directory. The entry has to
 * be there before fopen, and host_file_name then tells which name was taken.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "console/dos_stdio.h"
#include "headless_console.h"

namespace laama {
namespace {

// Binary mode keeps the CR LF pairs as they are on disk. A file that can't be opened reads as an
// empty string.
std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

class DosStdio : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name keeps the directories of different tests apart, and the removal below
        // clears what an earlier run with the same seed may have left.
        directory = std::filesystem::temp_directory_path() /
                    ("dos_stdio_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        path = directory / "out.cap";
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    testing::HeadlessConsole headless;
    std::filesystem::path directory;
    std::filesystem::path path;
};

TEST_F(DosStdio, LineFeedReachesTheFileAsCrLfAndOtherBytesUnchanged)
{
    DosFile* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // Each call returns the byte it was given, also for a line feed that becomes two bytes in the
    // file.
    for (const int byte : {0x61, 10, 13, 0, 27, 0x84, 10}) {
        EXPECT_EQ(fputc(byte, file), byte);
    }
    EXPECT_EQ(fclose(file), 0);
    // The length is given because the text holds a zero byte. Seven bytes go in and nine come out,
    // one more for each of the two line feeds; the lone 13 gets no partner.
    EXPECT_EQ(file_bytes(path), std::string("a\r\n\r\0\x1b\x84\r\n", 9));
}

TEST_F(DosStdio, CompletedLinesAreInTheFileBeforeItIsClosed)
{
    DosFile* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputc('x', file);
    fputc(10, file);
    fputc('y', file);
    // The y is still held back, since its line has no line feed yet.
    EXPECT_EQ(file_bytes(path), "x\r\n");
    fclose(file);
}

TEST_F(DosStdio, OpeningTruncatesAndTheExitPathClosesWhatIsStillOpen)
{
    std::ofstream(path) << "old contents";
    DosFile* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputc('z', file);
    // Stands in for the end of the program: fclose is not called, so the z can only reach the file
    // through these handlers.
    for (auto& handler : console_run().exit_handlers) {
        handler();
    }
    EXPECT_EQ(file_bytes(path), "z");
}

TEST_F(DosStdio, AFileThatCannotBeCreatedGivesNullAndErrno)
{
    // A directory under the file's name makes the open fail. Clearing errno next keeps an older
    // value from passing the check.
    std::filesystem::create_directory(path);
    errno = 0;
    EXPECT_EQ(fopen(path.c_str(), "w"), nullptr);
    EXPECT_EQ(errno, EISDIR);
}

TEST_F(DosStdio, AFileWithAHomeOfItsOwnIsANewFileThereNeverAnotherCallers)
{
    // The first name has no number: attempt 1 gives n3-caller.cap, attempt 3 gives
    // n3-caller-3.cap.
    const auto home_path = [this](int attempt) {
        return directory / ("n3-caller" + (attempt > 1 ? "-" + std::to_string(attempt) : std::string()) + ".cap");
    };
    DosFileHome home{.dos_name = "laama.cap", .directory = directory, .host_names = {}};
    for (int attempt = 1; attempt <= 5; ++attempt) {
        home.host_names.push_back(home_path(attempt).filename().string());
    }
    console_run().dos_file_homes.push_back(std::move(home));
    // A name without a home comes back unchanged, while one with a home is matched regardless of
    // case.
    EXPECT_STREQ(host_file_name("other.cap"), "other.cap");
    EXPECT_STREQ(host_file_name("LAAMA.CAP"), "n3-caller.cap");  // before it is opened: the name it would have

    std::ofstream(home_path(1)) << "first caller";
    // The link's target doesn't exist. Writing through the link would create it, and the extra
    // name would show in the directory listing at the end.
    std::filesystem::create_symlink(directory / "elsewhere", home_path(2));
    DosFile* file = fopen("laama.cap", "w");
    ASSERT_NE(file, nullptr);
    fputc('z', file);
    fclose(file);
    EXPECT_STREQ(host_file_name("laama.cap"), "n3-caller-3.cap");
    EXPECT_EQ(file_bytes(home_path(1)), "first caller");
    EXPECT_EQ(file_bytes(home_path(3)), "z");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"n3-caller.cap", "n3-caller-2.cap", "n3-caller-3.cap"}));
}

TEST_F(DosStdio, AHomeThatCannotBeWrittenGivesNullAndNamesTheFileItTried)
{
    console_run().dos_file_homes.push_back(
        {.dos_name = "laama.cap", .directory = directory / "missing", .host_names = {"x.cap", "y.cap"}});
    errno = 0;
    EXPECT_EQ(fopen("laama.cap", "w"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    // With no file created, the name reported is the first of the list.
    EXPECT_STREQ(host_file_name("laama.cap"), "x.cap");
}

}  // namespace
}  // namespace laama
