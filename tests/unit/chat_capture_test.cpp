/*
 * Drives the chat's capture file from opening to closing and compares the bytes on disk and the
 * failure message with what is expected. The fixture gives each test a scratch directory and a
 * headless console, and closes the capture at the end because the stream is shared state that
 * would outlast the test. The failures are provoked for real: a directory in the file's place, a
 * file size limit, an overlong path. A table of error numbers checks the Finnish wording without
 * touching a file.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "chat/capture.h"
#include "chat/chat.h"
#include "text/cp437.h"
#include "headless_console.h"
#include "scratch_directory.h"

namespace laama {
namespace {

class Capture : public ::testing::Test {
protected:
    // The destructor body runs before the members are destroyed, so the file is closed while its
    // directory and console still exist. For tests that closed it themselves this is a second
    // close.
    ~Capture() override { capture_close(); }

    std::string capture() const { return scratch_.read("laama.cap"); }
    const std::filesystem::path& directory() const { return scratch_.path(); }

private:
    testing::ScratchDirectory scratch_{"chat_capture"};
    testing::HeadlessConsole headless_;
};

TEST_F(Capture, LinesEndInCrLfAndEveryOtherByteIsKept)
{
    // These 40 bytes are more than the 33 written below, so an open that did not truncate would
    // leave 7 old bytes at the end.
    std::ofstream(directory() / "laama.cap") << "an earlier capture, longer than this one";
    capture_open();
    capture_line("");
    capture_line("# tyhj\x84 = se (LAAMA!!!)");
    capture_line("a\rb\x1b");
    // Read while the capture is still open, so completed lines must already be on disk.
    EXPECT_EQ(capture(), "\r\n# tyhj\x84 = se (LAAMA!!!)\r\na\rb\x1b\r\n");
    capture_close();
    EXPECT_EQ(capture_stream, nullptr);
    EXPECT_EQ(capture_failure_message(), nullptr);
}

TEST_F(Capture, ACaptureThatCannotBeCreatedIsReportedAndTheChatGoesOn)
{
    std::filesystem::create_directory(directory() / "laama.cap");
    capture_open();
    EXPECT_EQ(capture_stream, nullptr);
    // With no stream open, writing and closing must do nothing, and the message must still be
    // there after the close.
    capture_line("kukaan ei lue tätä");
    capture_byte('x');
    capture_close();
    ASSERT_NE(capture_failure_message(), nullptr);
    EXPECT_EQ(std::string(capture_failure_message()),
              "voi vittu, laama.cap ei menny levylle: hakemisto tiellä"_cp);
    EXPECT_TRUE(std::filesystem::is_directory(directory() / "laama.cap"));
}

// Writes past this many bytes fail (EFBIG) while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // SIGXFSZ would end the process by default; ignored, it lets the write return EFBIG. It
        // has to be ignored before the limit is set.
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit drops. The hard limit stays, since an unprivileged process could not
        // raise it again in the destructor.
        const struct rlimit limit = {bytes, previous_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit previous_ {};
    void (*previous_handler_)(int) = SIG_DFL;
};

TEST_F(Capture, AWriteErrorIsReportedOnceWithItsFirstReason)
{
    capture_open();
    ASSERT_NE(capture_stream, nullptr);
    EXPECT_EQ(capture_failure_message(), nullptr);
    {
        // Four bytes cannot hold even the first line, which is 10 with its CR LF. The close stays
        // inside the block so that a late flush meets the limit too.
        const FileSizeLimit limit(4);
        capture_line("ei mahdu");
        capture_line("eikä tämäkään");
        capture_close();
    }
    ASSERT_NE(capture_failure_message(), nullptr);
    EXPECT_EQ(std::string(capture_failure_message()),
              std::string("voi vittu, laama.cap ei menny levylle: ") + std::strerror(EFBIG));
}

struct ReasonCase {
    int error_number;
    const char* reason;  // CP437, null for the system's own text
};

class CaptureFailureReason : public ::testing::TestWithParam<ReasonCase> {};

// Each reason completes the end screen's one line of at most 79 bytes.
TEST_P(CaptureFailureReason, CommonReasonsAreWordedInFinnish)
{
    const ReasonCase& c = GetParam();
    const char* reason = capture_failure_reason(c.error_number);
    if (c.reason == nullptr) {
        EXPECT_EQ(reason, nullptr);
        return;
    }
    // Stops on null before strlen. The fixed text takes 11 + 33 + 19 = 63 bytes, leaving 16 for
    // the reason, just what "kirjotussuojattu" needs.
    ASSERT_NE(reason, nullptr);
    EXPECT_STREQ(reason, c.reason);
    // After the longest name a door gives its captures.
    EXPECT_LE(std::strlen("voi vittu, ") + 33 + std::strlen(" ei menny levylle: ") + std::strlen(reason), 79u);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, CaptureFailureReason,
    ::testing::Values(ReasonCase{EACCES, "ei oo oikeuksia"}, ReasonCase{EPERM, "ei oo oikeuksia"},
                      ReasonCase{EISDIR, "hakemisto tiellä"_cp}, ReasonCase{ENOSPC, "levy täynnä"_cp},
                      ReasonCase{EDQUOT, "kiintiö täynnä"_cp}, ReasonCase{EROFS, "kirjotussuojattu"},
                      ReasonCase{ENOENT, "hakemistoo ei oo"}, ReasonCase{ENOTDIR, "hakemistoo ei oo"},
                      ReasonCase{ELOOP, "linkki tiellä"_cp}, ReasonCase{EMLINK, "toinenki nimi"},
                      ReasonCase{ENXIO, "ei tavis filu"}, ReasonCase{EEXIST, "nimet loppu"},
                      ReasonCase{EIO, nullptr}, ReasonCase{EFBIG, nullptr}),
    [](const auto& info) { return std::string(strerrorname_np(info.param.error_number)); });

// Opens the capture as NAME in a directory whose own name is longer than
// a name can be (ENAMETOOLONG, a reason with no Finnish wording).
void capture_open_in_too_long_a_directory(const std::filesystem::path& directory, const std::string& name)
{
    // The path component of NAME_MAX + 1 letters makes the open itself fail, so the directory need
    // not exist. The lambda copies the name because the entry outlives this call.
    console_run().dos_file_homes.push_back({.dos_name = "laama.cap",
                                            .directory = directory / std::string(NAME_MAX + 1, 'd'),
                                            .host_name = [name](int) { return name; }});
    capture_open();
}

// A reason without a Finnish wording comes in the system's words.
TEST_F(Capture, ARareReasonIsGivenInTheSystemsWords)
{
    capture_open_in_too_long_a_directory(directory(), "laama.cap");
    EXPECT_EQ(capture_stream, nullptr);
    ASSERT_NE(capture_failure_message(), nullptr);
    EXPECT_EQ(std::string(capture_failure_message()),
              std::string("voi vittu, laama.cap ei menny levylle: ") + std::strerror(ENAMETOOLONG));
}

// After a long name a rare reason that does not fit is given by its number, never cut.
TEST_F(Capture, ARareReasonAfterALongNameIsGivenByItsNumber)
{
    // 29 + 4 = 33 bytes, the longest name. With 63 bytes used, "File name too long" would make 81,
    // over the 79 allowed, while "virhe 36" makes 71.
    const std::string name = std::string(29, 'n') + ".cap";
    capture_open_in_too_long_a_directory(directory(), name);
    ASSERT_NE(capture_failure_message(), nullptr);
    EXPECT_EQ(std::string(capture_failure_message()),
              "voi vittu, " + name + " ei menny levylle: virhe " + std::to_string(ENAMETOOLONG));
}

TEST_F(Capture, AnotherChatStartsWithoutTheEarlierFailure)
{
    std::filesystem::create_directory(directory() / "laama.cap");
    capture_open();
    capture_close();
    ASSERT_NE(capture_failure_message(), nullptr);
    std::filesystem::remove(directory() / "laama.cap");
    // A new open has to clear the old message, or the last check would still find it.
    capture_open();
    capture_line("nyt toimii");
    capture_close();
    EXPECT_EQ(capture_failure_message(), nullptr);
    EXPECT_EQ(capture(), "nyt toimii\r\n");
}

TEST_F(Capture, TheExitPathWritesOutAndClosesAnOpenCapture)
{
    capture_open();
    capture_line("valmis rivi");
    capture_byte('k');
    // Runs the handlers in place of capture_close; the unfinished 'k' must reach the disk without
    // a line end being added.
    for (auto& handler : console_run().exit_handlers) {
        handler();
    }
    EXPECT_EQ(capture(), "valmis rivi\r\nk");
}

}  // namespace
}  // namespace laama
