#pragma once

#include <cstdio>

#include "batch/batch_command_line.h"

class WorkRootLock;

// Carries out one request of kemdra-batch: the same steps as the window's
// commands, on the same work folders, with the same messages. A failure's
// message goes to standard error and the run ends with status 1; the steps
// taken before it stay taken, as in the window. A work root another Kemdra
// holds ends the run with its own status, or is waited for (--wait).
class BatchRunner {
  public:
    // out: standard output (the listing, a track without -o); err: messages
    // and progress; errIsTerminal: whether progress may redraw a bar in place;
    // dumbTerminal: the terminal takes no escape codes (TERM=dumb).
    BatchRunner(std::FILE* out, std::FILE* err, bool errIsTerminal, bool dumbTerminal = false);

    // One of the statuses below.
    int run(const BatchRequest& request);

    // The exit statuses, for scripts to tell "try again" from "fix the data".
    static constexpr int kDone = 0;
    static constexpr int kFailed = 1;  // the message is on standard error
    static constexpr int kUsage = 2;
    // A deletion by numbers that deleted nothing: the archive stands as the
    // same deletion left it (a repeat of one that got through).
    static constexpr int kNothingDeleted = 3;
    // Another Kemdra works on the work root (sysexits' EX_TEMPFAIL).
    static constexpr int kBusy = 75;
    static constexpr int kStopped = 130;  // Ctrl+C or SIGTERM, as a shell gives it

  private:
    // The work root's lock, waited for when asked: kDone once taken, else
    // the run's status, said on standard error.
    int takeWorkRoot(WorkRootLock& lock, const BatchRequest& r);

    std::FILE* out_;
    std::FILE* err_;
    bool errIsTerminal_;
    bool dumbTerminal_;
};
