// The window, live audio and videos live in modules that only the runs
// using them load; a program without its modules still runs everything else.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "modules/module_image.h"
#include "support/run_laama.h"
#include "terminal/tmux_session.h"

namespace laama {
namespace {

using testing::LaamaRun;
using testing::read_file;

// Every object the dynamic loader loaded during the whole run, as it tells.
std::string loaded_during_a_chat(const LaamaRun& run, const std::string& arguments)
{
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program that reads it starts.
    std::ofstream(run.directory() / "keys.txt") << testing::keys_to_a_long_chat();
    // LD_DEBUG=files makes the glibc loader write a trace to standard error, which goes to
    // loaded.txt in the run's directory. The trace also names objects opened with dlopen in the
    // middle of the run, so a module loaded late would show up as well.
    const std::string command = "cd '" + run.directory().string() + "' && LD_DEBUG=files '" LAAMA_BINARY "' " +
                                arguments + " </dev/null >/dev/null 2>loaded.txt";
    // Only a shell that could not be started is caught here. The program's exit status is left
    // unexamined, so callers have to find proof in the returned text that the trace was written.
    EXPECT_NE(std::system(command.c_str()), -1);
    return read_file(run.directory() / "loaded.txt");
}

TEST(Modules, AHeadlessRunMapsNeitherSdlNorFfmpeg)
{
    LaamaRun run("modules_headless");
    const std::string loaded = loaded_during_a_chat(run, "--headless --keys keys.txt --cast run.cast --storyboard run.png");
    // This is the control for the loop below: an empty or missing trace contains none of the
    // unwanted names either, and would pass without it.
    ASSERT_NE(loaded.find("libpng"), std::string::npos) << "the loader told what it loaded";
    // The names carry no version suffix because they are searched as substrings: libSDL2 also
    // matches a longer file name that begins with it.
    for (const char* library : {"libSDL2", "libavcodec", "libavformat", "libX11", "laama-sdl.so", "laama-video.so"}) {
        EXPECT_EQ(loaded.find(library), std::string::npos) << library;
    }
}

// The program copied to bin/ of the run's directory, with these modules
// (by file name, as given files) in bin/lib/laama beside it.
std::filesystem::path program_with_modules(const LaamaRun& run,
                                           const std::vector<std::pair<std::string, std::filesystem::path>>& modules)
{
    const auto program = run.directory() / "bin" / "laama";
    // The directories are made even when the list of modules is empty, so a caller can pass {} and
    // then put a file of its own into lib/laama.
    std::filesystem::create_directories(program.parent_path() / "lib" / "laama");
    // Overwriting is needed because one run may call this repeatedly, once for each damage;
    // copy_file would otherwise throw on the second call. Files already in lib/laama that the list
    // does not name stay where they are.
    std::filesystem::copy_file(LAAMA_BINARY, program, std::filesystem::copy_options::overwrite_existing);
    for (const auto& [name, file] : modules) {
        std::filesystem::copy_file(file, program.parent_path() / "lib" / "laama" / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    return program;
}

// Gives the path whether or not the module was built, so the tests ask exists() before they copy
// or read it.
std::filesystem::path built_module(const std::string& name)
{
    return std::filesystem::path(LAAMA_BINARY).parent_path() / "lib" / "laama" / name;
}

// The status is the exit status of the shell command, or -1 if the shell did not exit normally. A
// start stopped by the time limit shows as 124, the status timeout gives, and so differs from the
// 0 and 2 the tests expect.
struct Outcome {
    int status;
    std::string error_output;
};

Outcome run_program(const LaamaRun& run, const std::filesystem::path& program, const std::string& arguments,
                    const std::string& environment = "DISPLAY=:0")
{
    // Bounded, so that a start that hangs fails instead of holding the suite.
    const std::string command = "cd '" + run.directory().string() + "' && " + environment + " timeout 60 '" +
                                program.string() + "' " + arguments + " </dev/null >/dev/null 2>stderr.txt";
    const int raw = std::system(command.c_str());
    // system() returns a wait status, not an exit status: an exit with 2 arrives as 512 on Linux
    // and has to be unpacked. The shell truncates stderr.txt on each start, so the text belongs to
    // this run alone.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(run.directory() / "stderr.txt")};
}

TEST(Modules, WithoutItsModulesTheProgramNamesTheFilesLookedForAndThePackage)
{
    LaamaRun run("modules_missing");
    // Set up by hand instead of with program_with_modules, so that no lib/laama directory exists
    // at either place the message names.
    const auto alone = run.directory() / "bin" / "laama";
    std::filesystem::create_directories(alone.parent_path());
    std::filesystem::copy_file(LAAMA_BINARY, alone);
    std::ofstream(run.directory() / "keys.txt") << "Space Space Down Enter Down Enter";
    // Builds the middle of the message: first the folder beside the program, then the one a level
    // up. For a run in /r and laama-sdl.so it gives "no /r/bin/lib/laama/laama-sdl.so or
    // /r/lib/laama/laama-sdl.so".
    const auto looked_for = [&](const std::string& name) {
        return "no " + (run.directory() / "bin" / "lib" / "laama" / name).string() + " or " +
               (run.directory() / "lib" / "laama" / name).string();
    };
    struct Case {
        const char* what;
        std::string arguments;
        int status;
        std::string error_output;
    };
    // The first two cases need a module and must stop with status 2 and exactly this one line. The
    // third needs none, and its empty error output shows that missing modules go unmentioned until
    // something asks for them.
    const Case cases[] = {
        {"--video", "--headless --keys keys.txt --video out.mkv", 2,
         "laama: --video: laama-video.so is not installed (" + looked_for("laama-video.so") +
             "): install the Debian package laama-video\n"},
        {"--window", "--window", 2,
         "laama: cannot open a window: laama-sdl.so is not installed (" + looked_for("laama-sdl.so") +
             "): install the Debian package laama-sdl\n"},
        {"a headless run with a WAV", "--headless --keys keys.txt --wav out.wav", 0, ""},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run_program(run, alone, c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.what;
        EXPECT_EQ(outcome.error_output, c.error_output) << c.what;
    }
    // The cases share one directory, so both files can be checked after the loop: the refused
    // video left nothing behind, and the WAV of the last case was written.
    EXPECT_FALSE(std::filesystem::exists(run.directory() / "out.mkv"));
    EXPECT_TRUE(std::filesystem::exists(run.directory() / "out.wav"));
}

// A module cut short, damaged, of another build or not a file at all is
// refused before it is loaded: one line naming it, and status 2.
TEST(Modules, ADamagedModuleIsRefusedWithOneLine)
{
    LaamaRun run("modules_damaged");
    std::ofstream(run.directory() / "keys.txt") << "Space Space Down Enter Down Enter";
    struct Module {
        std::string name;
        std::string arguments;
        std::string message_start;
        std::string other;  // a module of another kind, in its place
    };
    const Module modules[] = {
        {"laama-sdl.so", "--window", "laama: cannot open a window: ", "laama-video.so"},
        {"laama-video.so", "--headless --keys keys.txt --video out.mkv", "laama: --video: ", "laama-sdl.so"},
    };
    for (const auto& module : modules) {
        // Both modules have to be built, since one of the damages puts the other module under this
        // one's name.
        if (!std::filesystem::exists(built_module(module.name)) || !std::filesystem::exists(built_module(module.other))) {
            continue;
        }
        const std::string original = read_file(built_module(module.name));
        struct Damage {
            std::string what;
            // Leaves the damaged file at the given path, which may still hold the result of the
            // damage before. The functions refer to locals of this loop's body, so they have to be
            // called within the same iteration.
            std::function<void(const std::filesystem::path&)> make;
            std::string reason;
        };
        // Removing first gives every damage a new file. Opening a FIFO left at the path for
        // writing would wait for a reader instead.
        const auto write = [](const std::filesystem::path& path, const std::string& bytes) {
            std::filesystem::remove(path);
            std::ofstream(path, std::ios::binary) << bytes;
        };
        std::vector<Damage> damages;
        // Cuts inside what the loader reads: debug information past it can be
        // most of an unstripped file.
        std::size_t extent = original.size();
        // The extent stays the whole file size unless the list has an entry of this name, whose
        // image then says how far the loader reads.
        for (const BuiltModule& built : built_modules()) {
            extent = built.file_name == module.name ? static_cast<std::size_t>(built.image.extent_bytes) : extent;
        }
        // A cut at 0 leaves an empty file, and extent - 1 drops just the last byte that is read.
        // The fixed cuts need a module longer than they are, because substr returns the whole text
        // when the cut lies past its end.
        for (const std::size_t cut : {std::size_t{0}, std::size_t{63}, std::size_t{4096}, std::size_t{27676},
                                      extent / 2, extent - 1}) {
            // The cut is captured by value because the loop variable is gone by the time the
            // damage is made; the original outlives the calls and is captured by reference.
            damages.push_back({"cut at " + std::to_string(cut),
                               [&, cut](const std::filesystem::path& path) { write(path, original.substr(0, cut)); },
                               "is cut short"});
        }
        damages.push_back({"a byte changed in its code",
                           [&](const std::filesystem::path& path) {
                               std::string changed = original;
                               // Flips a single bit, so 0x48 would become 0x08, and leaves the
                               // length alone: only a look at the contents can tell. The module
                               // has to be longer than 0x3000, or 12288, bytes.
                               changed[0x3000] = static_cast<char>(changed[0x3000] ^ 0x40);
                               write(path, changed);
                           },
                           "is not the one built with this program"});
        // The other module is complete and undamaged, so neither its length nor its format gives
        // it away.
        damages.push_back({"another build's module",
                           [&](const std::filesystem::path& path) { write(path, read_file(built_module(module.other))); },
                           "is not the one built with this program"});
        damages.push_back({"a FIFO",
                           [](const std::filesystem::path& path) {
                               std::filesystem::remove(path);
                               // ASSERT_EQ returns only from this lambda; the loop below still
                               // runs the program and reports that too.
                               ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                           },
                           "is not a regular file"});
        for (const auto& damage : damages) {
            // The empty list leaves the module out, so the damage alone decides what lies at its
            // path.
            const auto program = program_with_modules(run, {});
            const auto path = program.parent_path() / "lib" / "laama" / module.name;
            damage.make(path);
            const Outcome outcome = run_program(run, program, module.arguments);
            const std::string what = module.name + ", " + damage.what;
            EXPECT_EQ(outcome.status, 2) << what;
            // The whole output is compared, so a second line, such as one from the dynamic loader,
            // would fail the test.
            EXPECT_EQ(outcome.error_output, module.message_start + path.string() + " " + damage.reason + "\n") << what;
        }
    }
}

// With the SDL module refused, the default front end is the terminal and
// there is no live sound, as when it is missing.
TEST(Modules, WithTheSdlModuleRefusedTheDefaultFrontEndIsTheTerminal)
{
    if (!testing::tmux_available() || !std::filesystem::exists(built_module("laama-sdl.so"))) {
        GTEST_SKIP() << "no tmux or no SDL module";
    }
    LaamaRun run("modules_fallback");
    const auto program = program_with_modules(run, {});
    // The stream closes at the end of the statement, so the shortened module is complete on disk
    // before the session starts the program.
    std::ofstream(program.parent_path() / "lib" / "laama" / "laama-sdl.so", std::ios::binary)
        << read_file(built_module("laama-sdl.so")).substr(0, 27676);
    std::ofstream(run.directory() / "keys.txt") << "Space Space Down Enter Down Enter";
    // Neither --window nor --headless is given, so the program has to choose the front end itself.
    // DISPLAY is set, so a missing display is not what leads to the terminal, and SDL's disk
    // driver would send sound to /dev/null if SDL were loaded after all.
    const testing::TmuxSession session(
        "modules_fallback", 80, 25,
        testing::TmuxSession::Command{"cd " + testing::quoted(run.directory().string()) +
                                      " && DISPLAY=:0 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null bin/laama --keys keys.txt"});
    // Waiting for "status=" with any number ends the wait on a failed run too; the check below
    // then tells 0 from the rest.
    EXPECT_TRUE(session.wait_for([&] { return session.text().find("status=") != std::string::npos; }, 60))
        << session.text();
    EXPECT_NE(session.text().find("status=0"), std::string::npos) << session.text();
}

// What Debian's dh_strip does to a module leaves what the loader reads as
// it was built.
TEST(Modules, AStrippedModuleLoads)
{
    if (!std::filesystem::exists(built_module("laama-video.so")) || std::system("command -v strip >/dev/null") != 0) {
        GTEST_SKIP() << "no video module or no strip";
    }
    LaamaRun run("modules_stripped");
    const auto program = program_with_modules(run, {{"laama-video.so", built_module("laama-video.so")}});
    const auto module = program.parent_path() / "lib" / "laama" / "laama-video.so";
    // Strips the copy in the run's directory, never the built module, which the other tests still
    // use.
    ASSERT_EQ(std::system(("strip --remove-section=.comment --remove-section=.note --strip-unneeded '" + module.string() + "'").c_str()), 0);
    // Proves that strip removed something; otherwise the run below would only repeat the test of
    // an unstripped module.
    ASSERT_LT(std::filesystem::file_size(module), std::filesystem::file_size(built_module("laama-video.so")));
    std::ofstream(run.directory() / "keys.txt") << "Space Space Down Enter Down Enter";
    const Outcome outcome = run_program(run, program, "--headless --keys keys.txt --video out.mkv");
    EXPECT_EQ(outcome.status, 0) << outcome.error_output;
    // file_size throws when the file does not exist, so a missing video fails the test as an empty
    // one does.
    EXPECT_GT(std::filesystem::file_size(run.directory() / "out.mkv"), 0U);
}

// The modules are found from the path the program was started by, so a
// program in a root without /proc finds them too.
TEST(Modules, TheModulesAreFoundWithoutProc)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime reads /proc itself";
#endif
    // Tries the very mount the test needs, in a namespace that ends with the command, so the
    // machine's own /proc stays as it is.
    if (!std::filesystem::exists(built_module("laama-video.so")) ||
        std::system("unshare --mount --map-root-user sh -c 'mount -t tmpfs none /proc' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no video module, or no mount namespace for this user";
    }
    LaamaRun run("modules_no_proc");
    const auto program = program_with_modules(run, {{"laama-video.so", built_module("laama-video.so")}});
    std::ofstream(run.directory() / "keys.txt") << "Space Space Down Enter Down Enter";
    // The check of /proc/self makes the command fail if the mount did not hide /proc. With exec
    // the program replaces the inner shell, so its status is the one that comes back. It is
    // started by the relative path bin/laama, which has to be enough to find the modules.
    const std::string command = "cd '" + run.directory().string() +
                                "' && unshare --mount --map-root-user sh -c 'mount -t tmpfs none /proc && "
                                "[ ! -e /proc/self ] && exec bin/laama --headless --keys keys.txt --video out.mkv'"
                                " </dev/null >/dev/null 2>stderr.txt";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << read_file(run.directory() / "stderr.txt");
    EXPECT_GT(std::filesystem::file_size(run.directory() / "out.mkv"), 0U);
}

}  // namespace
}  // namespace laama
