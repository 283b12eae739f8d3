// The way every run ends, whatever front end it has.
#pragma once

namespace laama {

// Runs the exit handlers registered with at_program_exit, last registered
// first (the capture writes out and closes).
void run_exit_handlers();

}  // namespace laama
