// Output files: replaced only by a complete new file, never written through
// a planted link, never blocking on opening.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "output/output_file.h"
#include "scratch_directory.h"

namespace laama {
namespace {

namespace fs = std::filesystem;

// Tests create files by bare name but read and list them through scratch_, so the scratch
// directory has to be the working directory while a test runs.
class OutputFiles : public ::testing::Test {
protected:
    std::string read(const std::string& name) const { return scratch_.read(name); }
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the next line of a test looks at it.
    static void write(const std::string& name, const std::string& bytes) { std::ofstream(name) << bytes; }
    // Names in the directory, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(scratch_.path())) {
            found.push_back(entry.path().filename().string());
        }
        // Directory iteration has no fixed order; sorting lets a test compare the whole list and
        // so notice a temporary file left behind.
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    testing::ScratchDirectory scratch_{"output_file"};
};

TEST_F(OutputFiles, AnExistingFileIsReplacedOnlyByACommittedOne)
{
    // The inner block destroys an OutputFile without a commit. The earlier contents must survive
    // both while it is being written and after it is dropped.
    write("out.wav", "earlier");
    {
        OutputFile file("out.wav");
        file.write("half of it");
        EXPECT_EQ(read("out.wav"), "earlier");
    }
    EXPECT_EQ(read("out.wav"), "earlier");
    EXPECT_EQ(names(), std::vector<std::string>{"out.wav"}) << "the temporary file is removed";

    OutputFile file("out.wav");
    file.write("new ");
    // write and the raw stream may be mixed: both go to the same file in call order, giving "new "
    // followed by "and whole".
    std::fputs("and whole", file.stream());
    file.commit();
    EXPECT_EQ(read("out.wav"), "new and whole");
    EXPECT_EQ(names(), std::vector<std::string>{"out.wav"});
}

TEST_F(OutputFiles, ANewFileGetsTheUsualModeUnderTheUmask)
{
    // The umask belongs to the whole process, so it is set to a known value here and put back
    // before the checks. 0666 without the bits of 022 leaves 0644, the mode expected below.
    const mode_t previous = ::umask(022);
    OutputFile file("new.txt");
    file.commit();
    ::umask(previous);
    EXPECT_EQ(fs::status("new.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(OutputFiles, AWriteErrorIsOneLineNamingTheFileAndTheReason)
{
    // On Linux, writing to /dev/full fails with ENOSPC. The write stands outside the try block, so
    // an error met there must be kept and reported by commit.
    OutputFile file("/dev/full");
    file.write(std::string(100'000, 'x'));
    try {
        file.commit();
        FAIL() << "expected an error";
    } catch (const OutputError& error) {
        EXPECT_EQ(std::string(error.what()), "cannot write /dev/full: " + std::string(std::strerror(ENOSPC)));
    }
}

TEST_F(OutputFiles, DevicesAndFifosAreWrittenStraightToWithoutBlocking)
{
    OutputFile null("/dev/null");
    null.write("gone");
    EXPECT_NO_THROW(null.commit());
    // A device must not be replaced by a regular file on commit; it has to be the same kind of
    // file afterwards.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    // Opening a FIFO for writing normally waits for a reader, which would hang the test. The
    // constructor has to fail instead, before a byte is written.
    try {
        OutputFile pipe("pipe");
        FAIL() << "a FIFO without a reader cannot be written";
    } catch (const OutputError& error) {
        EXPECT_NE(std::string(error.what()).find("pipe"), std::string::npos) << error.what();
    }
}

TEST_F(OutputFiles, AmongTheProgramsOwnFilesADeviceOrFifoIsReplaced)
{
    ASSERT_EQ(::mkfifo("0001.txt", 0600), 0);
    fs::create_symlink("/dev/null", "0002.txt");
    for (const char* name : {"0001.txt", "0002.txt"}) {
        // With Devices::replaced the special treatment of devices and FIFOs is off, and the name
        // ends up as a new regular file.
        OutputFile file(name, OutputFile::Sync::no, OutputFile::Devices::replaced);
        file.write("snapshot");
        file.commit();
        // symlink_status does not follow links, so a link left in place fails here whatever it
        // points to.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name))) << name;
        EXPECT_EQ(read(name), "snapshot");
    }
}

TEST_F(OutputFiles, APlantedLinkIsReplacedNotWrittenThrough)
{
    write("target", "someone else's");
    fs::create_symlink("target", "link");
    fs::create_hard_link("target", "hard");
    // Both names lead to the bytes of "target". Emptying and rewriting the file in place would
    // destroy them, whereas giving the name a new file leaves the old one untouched under
    // "target".
    for (const char* name : {"link", "hard"}) {
        OutputFile file(name);
        file.write("ours");
        file.commit();
        EXPECT_EQ(read(name), "ours");
    }
    EXPECT_EQ(read("target"), "someone else's");
    EXPECT_FALSE(fs::is_symlink("link"));
}

TEST_F(OutputFiles, PathsThatCannotWorkAreRefusedBeforehand)
{
    write("file", "");
    fs::create_directory("folder");
    fs::create_symlink("file", "link");
    struct Case {
        const char* path;
        std::string reason;
    };
    // The reasons come from strerror, so the test does not depend on the system's wording. "link"
    // is refused here although OutputFile itself would replace a link: the check beforehand is the
    // stricter of the two.
    const Case refused[] = {
        {"folder", std::strerror(EISDIR)},
        {"folder/", std::strerror(EISDIR)},
        {"file/out.wav", std::strerror(ENOTDIR)},
        {"file/more/out.wav", std::strerror(ENOTDIR)},
        {"link", "symbolic link"},
    };
    for (const Case& c : refused) {
        try {
            prepare_output_file(c.path);
            ADD_FAILURE() << c.path << " was accepted";
        } catch (const OutputError& error) {
            const std::string message = error.what();
            EXPECT_TRUE(message.starts_with(std::string("cannot write ") + c.path)) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
    // Existing files, new names and devices pass, and missing parent directories are created on
    // the way.
    for (const char* path : {"file", "new.wav", "made/for/it.wav", "/dev/null"}) {
        EXPECT_NO_THROW(prepare_output_file(path)) << path;
    }
    EXPECT_TRUE(fs::is_directory("made/for"));
    EXPECT_THROW(prepare_output_directory("file"), OutputError);
    EXPECT_THROW(prepare_output_directory("file/shots"), OutputError);
    EXPECT_NO_THROW(prepare_output_directory("shots/here"));
    EXPECT_TRUE(fs::is_directory("shots/here"));
}

TEST_F(OutputFiles, SameFileComparesExistingFilesByInodeOtherwiseByPath)
{
    write("keys", "Enter");
    fs::create_hard_link("keys", "other_name");
    EXPECT_TRUE(same_file("keys", "./keys"));
    EXPECT_TRUE(same_file("keys", "other_name"));
    // Neither the file nor "sub" exists, so there is no inode to compare and the path must be
    // reduced by its text alone.
    EXPECT_TRUE(same_file("missing", "./sub/../missing"));
    EXPECT_FALSE(same_file("keys", "missing"));
    EXPECT_FALSE(same_file("missing", "missing2"));
}

// What open_in_place finds at the name, and what it must do.
struct InPlaceCase {
    // Becomes part of the test's name through the function at the end of the instantiation;
    // GoogleTest takes only letters, digits and underscores there.
    const char* name;
    // Runs inside the test body, once the scratch directory exists, so that relative names land in
    // it.
    void (*plant)();
    int error_number;  // 0: opened and emptied
};

class OpenInPlace : public ::testing::TestWithParam<InPlaceCase> {
protected:
    testing::ScratchDirectory scratch_{"open_in_place"};
};

TEST_P(OpenInPlace, WritesOnlyARegularFileOfItsOwn)
{
    const InPlaceCase& c = GetParam();
    // Made before plant runs, because some cases link to it. It is checked at the end of every
    // case, opened or refused.
    std::ofstream("target") << "keep me";
    c.plant();
    // Cleared so that a value left by an earlier call cannot pass for the expected error.
    errno = 0;
    std::FILE* file = open_in_place("laama.cap");
    if (c.error_number == 0) {
        ASSERT_NE(file, nullptr) << std::strerror(errno);
        std::fputs("new", file);
        std::fclose(file);
        // For the earlier, longer capture this also proves that the old contents were cut off and
        // not merely overwritten at the start.
        EXPECT_EQ(scratch_.read("laama.cap"), "new");
    } else {
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(errno, c.error_number) << std::strerror(errno);
    }
    EXPECT_EQ(scratch_.read("target"), "keep me");
}

// A refusal is told by errno: ELOOP for a symbolic link, dangling or not, EMLINK for a file with a
// second name, ENXIO for a FIFO and EISDIR for a directory.
INSTANTIATE_TEST_SUITE_P(
    Planted, OpenInPlace,
    ::testing::Values(
        InPlaceCase{"Nothing", [] {}, 0},
        InPlaceCase{"EarlierCapture", [] { std::ofstream("laama.cap") << "an earlier, longer capture"; }, 0},
        InPlaceCase{"SymbolicLink", [] { fs::create_symlink("target", "laama.cap"); }, ELOOP},
        InPlaceCase{"DanglingSymbolicLink", [] { fs::create_symlink("nowhere", "laama.cap"); }, ELOOP},
        InPlaceCase{"HardLink", [] { fs::create_hard_link("target", "laama.cap"); }, EMLINK},
        InPlaceCase{"FifoWithoutReader", [] { ::mkfifo("laama.cap", 0600); }, ENXIO},
        InPlaceCase{"Directory", [] { fs::create_directory("laama.cap"); }, EISDIR}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenInPlaceFifo, AFifoWithAReaderIsRefusedToo)
{
    testing::ScratchDirectory scratch("open_in_place_fifo");
    ASSERT_EQ(::mkfifo("laama.cap", 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer. With a reader present, a non-blocking
    // open for writing succeeds, so open_in_place must look at the file type itself to refuse,
    // with the same ENXIO as without a reader.
    const int reader = ::open("laama.cap", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    errno = 0;
    EXPECT_EQ(open_in_place("laama.cap"), nullptr);
    EXPECT_EQ(errno, ENXIO);
    ::close(reader);
}

}  // namespace
}  // namespace laama
