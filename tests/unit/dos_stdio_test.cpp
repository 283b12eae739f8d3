#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "console/console_state.h"
#include "console/dos_stdio.h"
#include "headless_console.h"

namespace laama {
namespace {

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
    for (const int byte : {0x61, 10, 13, 0, 27, 0x84, 10}) {
        EXPECT_EQ(fputc(byte, file), byte);
    }
    EXPECT_EQ(fclose(file), 0);
    EXPECT_EQ(file_bytes(path), std::string("a\r\n\r\0\x1b\x84\r\n", 9));
}

TEST_F(DosStdio, CompletedLinesAreInTheFileBeforeItIsClosed)
{
    DosFile* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputc('x', file);
    fputc(10, file);
    fputc('y', file);
    EXPECT_EQ(file_bytes(path), "x\r\n");
    fclose(file);
}

TEST_F(DosStdio, OpeningTruncatesAndTheExitPathClosesWhatIsStillOpen)
{
    std::ofstream(path) << "old contents";
    DosFile* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputc('z', file);
    for (auto& handler : console_run().exit_handlers) {
        handler();
    }
    EXPECT_EQ(file_bytes(path), "z");
}

TEST_F(DosStdio, AFileThatCannotBeCreatedGivesNullAndErrno)
{
    std::filesystem::create_directory(path);
    errno = 0;
    EXPECT_EQ(fopen(path.c_str(), "w"), nullptr);
    EXPECT_EQ(errno, EISDIR);
}

TEST_F(DosStdio, AFileWithAHomeOfItsOwnIsANewFileThereNeverAnotherCallers)
{
    const auto home_path = [this](int attempt) {
        return directory / ("n3-caller" + (attempt > 1 ? "-" + std::to_string(attempt) : std::string()) + ".cap");
    };
    console_run().dos_file_homes.push_back(
        {.dos_name = "laama.cap",
         .directory = directory,
         .host_name = [&](int attempt) { return home_path(attempt).filename().string(); }});
    EXPECT_STREQ(host_file_name("other.cap"), "other.cap");
    EXPECT_STREQ(host_file_name("LAAMA.CAP"), "n3-caller.cap");  // before it is opened: the name it would have

    std::ofstream(home_path(1)) << "first caller";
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
    DosFileHome home{.dos_name = "laama.cap",
                     .directory = directory / "missing",
                     .host_name = [](int attempt) { return attempt == 1 ? "x.cap" : "y.cap"; }};
    std::vector<std::pair<std::filesystem::path, int>> told;
    home.failed = [&](const std::filesystem::path& path, int error_number) { told.emplace_back(path, error_number); };
    console_run().dos_file_homes.push_back(home);
    errno = 0;
    EXPECT_EQ(fopen("laama.cap", "w"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_STREQ(host_file_name("laama.cap"), "x.cap");
    EXPECT_EQ(told, (std::vector<std::pair<std::filesystem::path, int>>{{directory / "missing" / "x.cap", ENOENT}}));
}

TEST_F(DosStdio, AHomeWhoseNamesRunOutGivesNullWithEexist)
{
    std::ofstream(directory / "x.cap") << "kept";
    console_run().dos_file_homes.push_back(
        {.dos_name = "laama.cap", .directory = directory, .host_name = [](int) { return "x.cap"; }});
    errno = 0;
    EXPECT_EQ(fopen("laama.cap", "w"), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(file_bytes(directory / "x.cap"), "kept");
}

// However many callers took names in the same second, the next one gets a
// file of its own, is told its descriptor, and the name it is shown is its own.
TEST_F(DosStdio, ACallerAfterHundredsOfOthersGetsAFileOfItsOwn)
{
    DosFileHome home{.dos_name = "laama.cap",
                     .directory = directory,
                     .host_name = [](int attempt) { return "n3-" + std::to_string(attempt) + ".cap"; }};
    for (int attempt = 1; attempt <= 300; ++attempt) {
        std::ofstream(directory / home.host_name(attempt)) << attempt;
    }
    int held = -1;
    home.opened = [&](const std::filesystem::path& path, int fd) {
        EXPECT_EQ(path, directory / "n3-301.cap");
        held = ::dup(fd);
    };
    console_run().dos_file_homes.push_back(home);
    DosFile* file = fopen("laama.cap", "w");
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(host_file_name("laama.cap"), "n3-301.cap");
    fputc('z', file);
    fputc('\n', file);
    fclose(file);
    ASSERT_GE(held, 0);
    // The file is read through the descriptor, whatever takes its name afterwards.
    std::filesystem::remove(directory / "n3-301.cap");
    char bytes[8] = {};
    EXPECT_EQ(::pread(held, bytes, sizeof bytes, 0), 3);
    EXPECT_EQ(std::string(bytes), "z\r\n");
    ::close(held);
    EXPECT_EQ(file_bytes(directory / "n3-300.cap"), "300");
}

}  // namespace
}  // namespace laama
