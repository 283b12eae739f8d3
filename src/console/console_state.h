// The one console state behind the DOS services, and how a front end is
// attached to it. Platform code and tests use this; the show does not.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "console/front_end.h"
#include "program/key_script.h"
#include "sound/speaker.h"

namespace laama {

struct ConsoleState {
    Page page{};
    TextWindow window{};
    int cursor_column = 1;  // screen column and row from 1
    int cursor_row = 1;
    std::uint8_t attribute = 0x07;
    std::uint32_t random_state = 1;
    KeyQueue keys{};
    Speaker speaker{};

    std::unique_ptr<FrontEnd> front_end{};
    std::unique_ptr<KeyScriptPlayer> script{};
    // A headless run ends (status 3) when its script is used up.
    bool end_when_script_used_up = false;

    bool page_changed = true;         // since the last presentation
    int empty_kbhit_streak = 0;       // empty kbhit calls with nothing between
    std::optional<Micros> last_delay_end{};
    bool blocked_since_last_delay = false;
    std::uint64_t codes_taken = 0;
    Micros last_code_taken_at = 0;

    std::vector<std::function<void()>> exit_handlers{};
    // Set by a signal handler (or a front end): the signal that ends the run.
    std::atomic<int> exit_signal{0};
};

ConsoleState& console();

// Puts the console into its start state (page of blanks in light grey,
// attribute 0x07, cursor home, full window, random state 1, empty queue)
// with this front end and optional key script.
void attach_console(std::unique_ptr<FrontEnd> front_end, std::optional<KeyScript> script,
                    bool end_when_script_used_up);
// Detaches the front end (restoring what it changed) after finishing it.
void detach_console();

Screen current_screen();

// Thrown at a wait point to end the run; caught by run_program.
struct ProgramExit {
    int status;
};
// Registers a handler that the exit path runs on every way out, last
// registered first.
void at_program_exit(std::function<void()> handler);
// Asks the run to end at the next wait point with status 128 + signal.
void request_exit(int signal_number) noexcept;

}  // namespace laama
