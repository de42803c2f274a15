#pragma once

#include <QString>
#include <string_view>

#include "fs/console.h"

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

// The signals that end a run, held back while a whole file is written
// (fs/console.h).
using HeldSignals = fs::HeldSignals;

}  // namespace outputfile
