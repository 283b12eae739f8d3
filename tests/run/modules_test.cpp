// The window, live audio and videos live in modules that only the runs
// using them load; a program without its modules still runs everything else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_laama.h"

namespace laama {
namespace {

using testing::LaamaRun;
using testing::read_file;

// Every object the dynamic loader loaded during the whole run, as it tells.
std::string loaded_during_a_chat(const LaamaRun& run, const std::string& arguments)
{
    std::ofstream(run.directory() / "keys.txt") << testing::keys_to_a_long_chat();
    const std::string command = "cd '" + run.directory().string() + "' && LD_DEBUG=files '" LAAMA_BINARY "' " +
                                arguments + " </dev/null >/dev/null 2>loaded.txt";
    EXPECT_NE(std::system(command.c_str()), -1);
    return read_file(run.directory() / "loaded.txt");
}

TEST(Modules, AHeadlessRunMapsNeitherSdlNorFfmpeg)
{
    LaamaRun run("modules_headless");
    const std::string loaded = loaded_during_a_chat(run, "--headless --keys keys.txt --cast run.cast --storyboard run.png");
    ASSERT_NE(loaded.find("libpng"), std::string::npos) << "the loader told what it loaded";
    for (const char* library : {"libSDL2", "libavcodec", "libavformat", "libX11", "laama-sdl.so", "laama-video.so"}) {
        EXPECT_EQ(loaded.find(library), std::string::npos) << library;
    }
}

TEST(Modules, WithoutItsModulesTheProgramSaysSoForTheirOptionsAndRunsTheRest)
{
    LaamaRun run("modules_missing");
    const auto alone = run.directory() / "bin" / "laama";
    std::filesystem::create_directories(alone.parent_path());
    std::filesystem::copy_file(LAAMA_BINARY, alone);
    std::ofstream(run.directory() / "keys.txt") << "Space Space Down Enter Down Enter";
    struct Case {
        const char* what;
        std::string command;
        int status;
        std::string error_output;
    };
    const Case cases[] = {
        {"--video", "--headless --keys keys.txt --video out.mkv", 2,
         "laama: --video: laama-video.so is not installed beside the program\n"},
        {"--window", "--window", 2, "laama: cannot open a window: laama-sdl.so is not installed beside the program\n"},
        {"a headless run with a WAV", "--headless --keys keys.txt --wav out.wav", 0, ""},
    };
    for (const auto& c : cases) {
        const std::string command = "cd '" + run.directory().string() + "' && DISPLAY=:0 '" + alone.string() + "' " +
                                    c.command + " </dev/null >/dev/null 2>stderr.txt";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.what;
        EXPECT_EQ(read_file(run.directory() / "stderr.txt"), c.error_output) << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(run.directory() / "out.mkv"));
    EXPECT_TRUE(std::filesystem::exists(run.directory() / "out.wav"));
}

}  // namespace
}  // namespace laama
