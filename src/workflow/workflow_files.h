#pragma once

#include <QString>

#include "fs/durable_file.h"

class WorkPaths;
struct WorkflowState;

// The two file steps that the navigation, the parameter panel and the commands
// all take.
namespace workfiles {

// The control file from arrVar. Before any project has been opened on this work
// root there is no control folder: the setting stays in arrVar, and opening a
// project writes the file.
void saveVar(const WorkPaths& paths, const WorkflowState& state);

// Empties a working folder of the files matching the pattern. A folder reached
// through a symbolic link is refused, so nothing outside the work root is ever
// deleted.
void emptyFolder(const WorkPaths& paths, const QString& folder, const QString& pattern,
                 durable::Flush flush = durable::Flush::ToDisk);

// A path as the operator knows it, whole from the root of its drive.
QString absoluteNative(const QString& path);

}  // namespace workfiles
