#pragma once

#include <QString>
#include <string_view>

#ifndef _WIN32
#include <signal.h>
#endif

// Files that kemdra-batch writes outside the work root, where the user chose
// (track -o FILE, export --to DIR): written as a shell's redirection would be,
// never around what stands at the name.
namespace outputfile {

// Writes content to path. A plain file (or none yet) is replaced whole through
// a temporary file beside it; a symbolic link is followed and the file it
// names is replaced, so the link stays; a device, a pipe or anything under
// /dev or /proc (/dev/stdout, say) is opened and written to as it is. A folder
// is refused. Throws KemdraError naming the path and the system's reason.
void write(const QString& path, std::string_view content);

// Removes the temporary files a killed run left in the folder: ours
// ("name.<pid>-<n>.tmp") whose process no longer runs. Returns how many went.
int removeLeftovers(const QString& folder);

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
#ifndef _WIN32
    sigset_t saved_;  // the thread's signal mask before
#endif
};

}  // namespace outputfile
