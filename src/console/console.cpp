// The one console state, a front end attached to it, and the services
// that only set the state: the speaker's tone and the random numbers.
#include "console/console.h"

#include "console/console_state.h"
#include "console/front_end.h"
#include "console/screen_page.h"

namespace laama {

namespace {

// The one console state: the DOS machine, the run around it and the exit
// request of the signal handlers. Nothing in it owns a device.
struct TheConsole {
    ConsoleState dos;
    ConsoleRun run;
    ExitRequest signal_exit;
} the_console;

}  // namespace

ConsoleState& console() { return the_console.dos; }

ConsoleRun& console_run() { return the_console.run; }

ExitRequest& signal_exit_request() { return the_console.signal_exit; }

Screen current_screen()
{
    const auto& state = console();
    return Screen{state.page, state.cursor_column, state.cursor_row, state.window, state.attribute};
}

void sound(unsigned hertz)
{
    if (hertz <= 18) {
        return;
    }
    auto& state = console();
    state.speaker.set_tone(console_run().front_end->now(), hertz);
}

void nosound()
{
    auto& state = console();
    state.speaker.set_tone(console_run().front_end->now(), 0);
}

// The state wraps modulo 2 to the 32nd, and bits 16 to 30 give a result from 0 to 32767. From the
// start state 1 the next state is 22695478, and the result is 346.
int rand()
{
    auto& state = console();
    state.random_state = state.random_state * 22695477u + 1u;
    return static_cast<int>((state.random_state >> 16) & 0x7FFF);
}

// Only the low 16 bits count, so seeds 1 and 65537 give the same sequence.
void srand(unsigned seed) { console().random_state = seed & 0xFFFFu; }

AttachedConsole::AttachedConsole(FrontEnd& front_end, const ExitRequest& exit_request, KeySource* key_source,
                                 bool end_when_keys_used_up, OutputWatcher* watcher)
{
    the_console.dos = ConsoleState{};
    the_console.run = ConsoleRun{.front_end = &front_end,
                                 .exit_request = &exit_request,
                                 .key_source = key_source,
                                 .end_when_keys_used_up = end_when_keys_used_up,
                                 .watcher = watcher};
}

AttachedConsole::~AttachedConsole()
{
    // The DOS state outlives the attachment, so the speaker must let go of its sinks here.
    // Resetting the run then drops any exit handlers still registered without calling them, so
    // run_exit_handlers has to come first.
    the_console.dos.speaker.clear_sinks();
    the_console.run = ConsoleRun{};
}

}  // namespace laama
