// The whole contract between the program and a module (lib/laama/*.so).
// A module exports one function, module_entry_point, and calls nothing of
// the program's by name: what it may ask of the program comes in the Host
// table, and the types both sides name come from the core's headers, whose
// functions in them are inline. A module checks the program's ABI number
// and Host size at its entry; the program checks the module's ABI number,
// kind and table size before it calls anything in the table. Any change to
// a table or to a type it names raises module_abi.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/front_end.h"
#include "console/program_clock.h"
#include "console/screen_page.h"
#include "console/speaker.h"
#include "recording/recorder.h"
#include "vga/vga_text.h"

namespace laama::module {

inline constexpr std::uint32_t module_abi = 2;

// A screen as shown at one moment, as a picture to keep.
struct ScreenPicture {
    Page page;
    int cursor_column;
    int cursor_row;
    BlinkPhase phase;
};

// Pictures the program saves one after another in the background (in the
// current directory, under the next free laama-NNN.png).
class PictureSaver {
public:
    struct Outcome {
        std::filesystem::path name;  // of the file written
        std::string failure;         // empty, or the line that says why not
    };
    virtual ~PictureSaver() = default;
    // False, and nothing is kept, when too many wait already.
    virtual bool take(const ScreenPicture& picture) = 0;
    // What became of the pictures since the last call, oldest first.
    virtual std::vector<Outcome> outcomes() = 0;
};

// A file a recording writes under a temporary name beside `path`, renamed
// over it by commit(); removed when dropped uncommitted.
class OutputTarget {
public:
    virtual ~OutputTarget() = default;
    // Errors on the stream are found by commit().
    virtual std::FILE* stream() = 0;
    // Throws std::runtime_error with a one-line message when the file
    // cannot be written whole or the finishing was interrupted.
    virtual void commit() = 0;
    virtual const std::filesystem::path& path() const = 0;
};

// What the program offers a module. Each thing a module makes is handed the
// Host it is made with, and may keep a copy of it: `clock` and `exit` stay
// valid as long as that thing lives.
struct Host {
    std::uint32_t abi = module_abi;
    std::uint32_t size = sizeof(Host);

    // The program clock, in microseconds since the program started; from
    // any thread.
    const void* clock = nullptr;
    Micros (*now)(const void* clock) = nullptr;
    // Ends the run with 128 + signal (closing a window is SIGINT, losing the
    // display SIGHUP); from any thread.
    void* exit = nullptr;
    void (*request_exit)(void* exit, int signal_number) = nullptr;
    bool (*exit_requested)(const void* exit) = nullptr;

    // Saves screen pictures; `saved` is called on the saver's own thread
    // after each one is written or has failed.
    std::unique_ptr<PictureSaver> (*picture_saver)(std::function<void()> saved) = nullptr;
    // Opens an output file (throws std::runtime_error with a one-line
    // message); the one-line messages of the program's style for a file
    // that cannot be written, and a path as a message shows it.
    std::unique_ptr<OutputTarget> (*open_output)(const std::filesystem::path& path) = nullptr;
    std::string (*cannot_write)(const std::filesystem::path& path, std::string_view reason) = nullptr;
    std::string (*printable_path)(const std::filesystem::path& path) = nullptr;

    Micros clock_now() const { return now(clock); }
    void request_exit_with(int signal_number) const { request_exit(exit, signal_number); }
    bool exit_is_requested() const { return exit_requested(exit); }
};

// The kinds of module, each with a table of its own.
enum class ModuleKind : std::uint32_t { sdl = 1, video = 2 };

// What every module table begins with.
struct ModuleHeader {
    std::uint32_t abi;
    std::uint32_t size;  // of the whole table
    ModuleKind kind;
};

// The one function a module exports, by this name: null when the module
// does not speak `abi` or needs a larger Host than `host_size`.
inline constexpr char module_entry_point[] = "laama_module_entry";
using ModuleEntry = const ModuleHeader* (*)(std::uint32_t abi, std::uint32_t host_size);

// What an entry point answers with its `table`.
template <typename Table>
const ModuleHeader* entry_answer(const Table& table, std::uint32_t abi, std::uint32_t host_size)
{
    return abi == module_abi && host_size >= sizeof(Host) ? &table.header : nullptr;
}

// laama-sdl.so: the window front end and live audio. No exception leaves
// a table function; what a module makes may throw as its interface says.
struct SdlModule {
    ModuleHeader header{module_abi, sizeof(SdlModule), ModuleKind::sdl};
    // Null with `problem` (one line) when no window can be opened here.
    std::unique_ptr<FrontEnd> (*open_window)(const Host& host, std::string& problem) = nullptr;
    // Null when no audio device can be opened.
    std::unique_ptr<SpeakerSink> (*open_live_audio)(const Host& host) = nullptr;
};
inline constexpr char sdl_module_file[] = "laama-sdl.so";

// laama-video.so: videos of the run with the speaker's sound.
struct VideoModule {
    struct Recording {
        std::unique_ptr<Recorder> pictures;
        std::unique_ptr<SpeakerSink> sound;
    };
    ModuleHeader header{module_abi, sizeof(VideoModule), ModuleKind::video};
    // Empty when videos can be made at `path`, else the one-line message.
    std::string (*path_problem)(const Host& host, const std::filesystem::path& path) = nullptr;
    // Null pictures with `problem` (one line) when the encoders cannot be
    // set up. With subtitles, the video has a subtitle track.
    Recording (*open_recording)(const Host& host, const std::filesystem::path& path, bool with_subtitles,
                                std::string& problem) = nullptr;
};
inline constexpr char video_module_file[] = "laama-video.so";

}  // namespace laama::module
