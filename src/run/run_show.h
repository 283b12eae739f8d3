// One run of the show, the same for every platform: attach the console to
// a front end, run the show, end it through the exit path, finish the outputs.
#pragma once

#include <string>
#include <vector>

#include "console/console_state.h"
#include "console/front_end.h"
#include "console/key_source.h"
#include "console/program_clock.h"

namespace laama {

class SpeakerSink;

// What a run is played on; everything must outlive the run.
struct ShowSetup {
    FrontEnd& front_end;
    const ExitRequest& exit_request;
    // Keys arriving by themselves (a key script), or none.
    KeySource* key_source = nullptr;
    // A headless run ends (status 3) when its key source is used up.
    bool end_when_keys_used_up = false;
    std::vector<SpeakerSink*> speaker_sinks{};
    // DOS files kept in files of their own (a door caller's capture), or none.
    std::vector<DosFileHome> dos_file_homes{};
    // What watches the output beside the front end (the subtitles), or none.
    OutputWatcher* watcher = nullptr;
};

struct ShowEnd {
    int status = 0;    // the exit status the run ended with
    Micros end_time = 0;  // when the end screen was up, on the program clock
    // One line each for the outputs that could not be finished whole.
    std::vector<std::string> output_failures{};
};

// Runs `show` to its end, or until it is ended (a signal, a used-up key
// script), then the exit handlers (the capture is written out and closed),
// then has the front end show the end screen, and only then lets the
// speaker's sinks and the front end finish, all ending at the moment the end
// screen was up. The screen the run ended with stays in the console
// (current_screen()).
ShowEnd run_show(const ShowSetup& setup, void (*show)());

}  // namespace laama
