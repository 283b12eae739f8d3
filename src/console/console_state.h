// The one console state behind the DOS services, and how a front end is
// attached to it. Platform code and tests use this; the show does not.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/front_end.h"
#include "console/key_source.h"
#include "console/pacing.h"
#include "console/program_clock.h"
#include "console/screen_page.h"
#include "console/speaker.h"

namespace laama {

// What the DOS machine holds, in its start state.
struct ConsoleState {
    Page page = blank_page();
    TextWindow window{};
    int cursor_column = 1;  // screen column and row from 1
    int cursor_row = 1;
    std::uint8_t attribute = 0x07;
    std::uint32_t random_state = 1;
    KeyQueue keys{};
    Speaker speaker{};
};

// A DOS file that the platform keeps in a new host file of its own rather
// than under its DOS name in the current directory: fopen creates the first
// of the host names, in the directory, that does not exist yet, and never
// opens one that does.
struct DosFileHome {
    std::string dos_name;  // as the show names it; DOS names have no case
    std::filesystem::path directory;
    std::vector<std::string> host_names;
    // Told the path of the file fopen created, if it wants to know.
    std::function<void(const std::filesystem::path&)> opened{};
    std::size_t names_tried = 0;  // by fopen
};

// The run's bookkeeping around the DOS state, in its start state. The
// front end, key source and exit request belong to whoever attached them.
struct ConsoleRun {
    FrontEnd* front_end = nullptr;
    const ExitRequest* exit_request = nullptr;
    KeySource* key_source = nullptr;
    // A headless run ends (status 3) when its key source is used up.
    bool end_when_keys_used_up = false;

    bool page_changed = true;  // since the last presentation
    PacingState pacing{};
    std::uint64_t codes_taken = 0;
    Micros last_code_taken_at = 0;

    std::vector<std::function<void()>> exit_handlers{};
    // Exit requests counted when the outputs began to be finished.
    std::optional<unsigned> exit_requests_before_finishing{};
    std::vector<DosFileHome> dos_file_homes{};
};

ConsoleState& console();
ConsoleRun& console_run();
// The exit request the program's signal handlers set. It lasts as long as
// the process, so a signal caught before the run begins still ends it.
ExitRequest& signal_exit_request();

// Attaches a front end, and optionally a key source, to the console in its
// start state for its lifetime; detaches them again (the DOS state stays
// as the run left it). Everything handed in must outlive it.
class AttachedConsole {
public:
    AttachedConsole(FrontEnd& front_end, const ExitRequest& exit_request, KeySource* key_source = nullptr,
                    bool end_when_keys_used_up = false);
    ~AttachedConsole();
    AttachedConsole(const AttachedConsole&) = delete;
    AttachedConsole& operator=(const AttachedConsole&) = delete;
};

Screen current_screen();

// Thrown at a wait point to end the run; caught by run_show.
struct ProgramExit {
    int status;
};
// Registers a handler that the exit path runs on every way out.
void at_program_exit(std::function<void()> handler);
// The exit path: runs the registered handlers, last registered first (the
// capture writes out and closes).
void run_exit_handlers();
// After the show, while the outputs are finished: an exit asked for from
// now on stops the finishing, and outputs not yet complete are left undone.
void begin_finishing();
bool finishing_interrupted();

}  // namespace laama
