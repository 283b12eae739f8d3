#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "chat/capture.h"
#include "chat/chat.h"
#include "headless_console.h"
#include "scratch_directory.h"

namespace laama {
namespace {

class Capture : public ::testing::Test {
protected:
    ~Capture() override { capture_close(); }

    std::string capture() const { return scratch_.read("laama.cap"); }
    const std::filesystem::path& directory() const { return scratch_.path(); }

private:
    testing::ScratchDirectory scratch_{"chat_capture"};
    testing::HeadlessConsole headless_;
};

TEST_F(Capture, LinesEndInCrLfAndEveryOtherByteIsKept)
{
    std::ofstream(directory() / "laama.cap") << "an earlier capture, longer than this one";
    capture_open();
    capture_line("");
    capture_line("# tyhj\x84 = se (LAAMA!!!)");
    capture_line("a\rb\x1b");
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
    capture_line("kukaan ei lue tätä");
    capture_byte('x');
    capture_close();
    ASSERT_NE(capture_failure_message(), nullptr);
    EXPECT_EQ(std::string(capture_failure_message()),
              std::string("Tiedostoa laama.cap ei voitu kirjoittaa: ") + std::strerror(EISDIR));
    EXPECT_TRUE(std::filesystem::is_directory(directory() / "laama.cap"));
}

TEST_F(Capture, AWriteErrorIsReportedOnceWithItsFirstReason)
{
    std::filesystem::create_symlink("/dev/full", directory() / "laama.cap");
    capture_open();
    ASSERT_NE(capture_stream, nullptr);
    EXPECT_EQ(capture_failure_message(), nullptr);
    capture_line("ei mahdu");
    capture_line("eikä tämäkään");
    capture_close();
    ASSERT_NE(capture_failure_message(), nullptr);
    EXPECT_EQ(std::string(capture_failure_message()),
              std::string("Tiedostoa laama.cap ei voitu kirjoittaa: ") + std::strerror(ENOSPC));
}

TEST_F(Capture, AnotherChatStartsWithoutTheEarlierFailure)
{
    std::filesystem::create_directory(directory() / "laama.cap");
    capture_open();
    capture_close();
    ASSERT_NE(capture_failure_message(), nullptr);
    std::filesystem::remove(directory() / "laama.cap");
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
    for (auto& handler : console().exit_handlers) {
        handler();
    }
    EXPECT_EQ(capture(), "valmis rivi\r\nk");
}

}  // namespace
}  // namespace laama
