// The control file and the emptying of working folders, as every part of the
// workflow writes and empties them.

#include "workflow/workflow_files.h"

#include <QFileInfo>

#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "records/control_record.h"
#include "records/work_paths.h"
#include "workflow/workflow_state.h"

namespace workfiles {

void saveVar(const WorkPaths& paths, const WorkflowState& state) {
    if (!state.flin && !QFileInfo(paths.cntr()).isDir()) return;
    SaveVar(paths, state.arrVar);
}

void emptyFolder(const WorkPaths& paths, const QString& folder, const QString& pattern,
                 durable::Flush flush) {
    folders::refuseLinks(paths.root(), folder);
    folders::deleteFiles(folder, pattern, flush);
}

QString absoluteNative(const QString& path) {
    return displayPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace workfiles
