#pragma once

#include <QString>
#include <memory>

// The terminal or console a program runs in, as the two front-ends' main()
// and kemdra-batch's writes need it; the same calls on every system, doing
// nothing where a system needs nothing done.
namespace fs {

// Standard output takes bytes as they are: a listing and a track go out byte
// for byte, CR LF as it is (Windows' C runtime would otherwise write each
// "\r\n" as "\r\r\n" in its text mode).
void binaryStandardOutput();

// The folder of the system's own fonts when the toolkit's offscreen platform
// must be told it (Windows: %WINDIR%\Fonts, where the labels' Arial lies);
// empty where the toolkit finds the fonts itself.
QString offscreenFontFolder();

// A window program started from a console writes its --help and --version
// there, unless its output goes to a file or a pipe already (Windows starts a
// window program without a console of its own).
void writeToStartingConsole();

// Holds back the signals that end a run from a terminal or a scheduler
// (interrupt, terminate, hang-up, quit) while it lives: a kill in the middle
// of a whole-file write then takes effect once the file has its name, and
// leaves no temporary file behind. On Windows the same holds for a console's
// Ctrl+C and Ctrl+Break and its closing.
class HeldSignals {
  public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    struct Saved;  // what the system had before, given back at the end
    std::unique_ptr<Saved> saved_;
};

// While it lives, Ctrl+C (SIGINT) and SIGTERM (on Windows a console's Ctrl+C
// and Ctrl+Break) ask the running command to stop at its next position file
// or picture instead of ending the program at once: the command then leaves
// the work folders as a failure there would, and no temporary file behind. A
// second one ends the program at once, as without it.
//
// Only Generate and Merge look for the request; the other commands are quick
// or hold the signals across their own critical steps (HeldSignals), and end
// at once, as before.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Whether a stop was asked for in this run.
    static bool requested();
};

}  // namespace fs
