#pragma once

// While it lives, Ctrl+C (SIGINT) and SIGTERM (on Windows a console's Ctrl+C
// and Ctrl+Break) ask the running command to stop at its next position file
// or picture instead of ending the program at once: the command then leaves
// the work folders as a failure there would, and no temporary file behind. A
// second one ends the program at once, as without it.
//
// Only Generate and Merge look for the request; the other commands are quick
// or hold the signals across their own critical steps (outputfile::HeldSignals),
// and end at once, as before.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Whether a stop was asked for in this run.
    static bool requested();
};
