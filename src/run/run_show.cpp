#include "run/run_show.h"

#include "console/console_state.h"
#include "output/output_file.h"

namespace laama {

namespace {

// Runs one step of finishing the outputs; a failure is kept as a line for
// the user and the other outputs still finish.
template <typename Step>
void finish_output(std::vector<std::string>& failures, Step step)
{
    try {
        step();
    } catch (const OutputError& error) {
        failures.emplace_back(error.what());
    }
}

}  // namespace

ShowEnd run_show(const ShowSetup& setup, void (*show)())
{
    ShowEnd end;
    const AttachedConsole attached(setup.front_end, setup.exit_request, setup.key_source,
                                   setup.end_when_keys_used_up, setup.watcher);
    for (SpeakerSink* const sink : setup.speaker_sinks) {
        console().speaker.add_sink(*sink);
    }
    console_run().dos_file_homes = setup.dos_file_homes;
    if (setup.watcher != nullptr) {
        setup.watcher->attached(setup.front_end);
    }
    try {
        show();
    } catch (const ProgramExit& exit) {
        end.status = exit.status;
    }
    run_exit_handlers();
    begin_finishing();
    if (setup.watcher != nullptr) {
        setup.watcher->presented(current_screen(), console_run().typed_cells, setup.front_end.now());
    }
    // The end screen first: rendering and writing the recordings is no
    // reason to keep it waiting, and they end once it is up.
    end.end_time = setup.front_end.show_end(current_screen(), end.status);
    finish_output(end.output_failures, [&] { console().speaker.finish(end.end_time); });
    finish_output(end.output_failures, [&] { setup.front_end.finish(end.status); });
    if (setup.watcher != nullptr) {
        finish_output(end.output_failures, [&] { setup.watcher->finish(end.end_time); });
    }
    if (finishing_interrupted()) {
        end.status = 128 + setup.exit_request.signal_number();
    }
    return end;
}

}  // namespace laama
