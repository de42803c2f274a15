#pragma once

#include <cstdio>

#include "batch/batch_command_line.h"

// Carries out one request of kemdra-batch: the same steps as the window's
// commands, on the same work folders, with the same messages. A failure's
// message goes to standard error and the run ends with status 1; the steps
// taken before it stay taken, as in the window.
class BatchRunner {
  public:
    // out: standard output (the listing, a track without -o); err: messages
    // and progress; errIsTerminal: whether progress may redraw a bar in place;
    // dumbTerminal: the terminal takes no escape codes (TERM=dumb).
    BatchRunner(std::FILE* out, std::FILE* err, bool errIsTerminal, bool dumbTerminal = false);

    // 0 when done, 1 when the command failed, 130 when it was cancelled (Ctrl+C).
    int run(const BatchRequest& request);

  private:
    std::FILE* out_;
    std::FILE* err_;
    bool errIsTerminal_;
    bool dumbTerminal_;
};
