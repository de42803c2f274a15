#pragma once

#include <QString>
#include <cstdint>

// The messages that more than one command gives for the same trouble, written
// once, so that the window, the processing side and kemdra-batch say the same
// thing in the same words.
namespace messages {

// The position files of a project are looked for in a folder that is not
// there. folder is shown as given (callers pass it absolute when it may not be).
QString missingProjectFolder(const QString& folder, std::int32_t project);

// "Merge" without the channel pictures of a Generate that came to its end in
// this run: an empty frame must never reach the archive.
QString nothingToMerge();

}  // namespace messages
