// The platform around the show: options, front end, signals, exit path.
#pragma once

namespace laama {

// Reads the platform's options, sets up the chosen front end, runs `show`
// and ends the program through the exit path. Returns the exit status.
int run_program(int argc, char** argv, void (*show)());

}  // namespace laama
