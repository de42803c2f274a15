// What the list and the picture view show, read off the workflow's state.

#include "workflow/shown.h"

#include <QDir>

#include "workflow/workflow_state.h"

Shown shown(const WorkflowState& s) {
    Shown v;
    v.filling = s.list.number;
    v.entries = s.list.entries;
    // A folder's pictures come with the first one selected, which previews it;
    // a folder without pictures leaves the view empty.
    v.selectFirst = s.list.pictures && !s.list.entries.isEmpty();
    v.emptiesView = s.list.pictures && s.list.entries.isEmpty();
    v.viewEmptied = s.viewEmptied;
    return v;
}

std::optional<QString> previewed(const WorkflowState& s, const QString& entry) {
    if (!s.flin || !s.flist) return std::nullopt;
    if (entry.isEmpty()) return QString();
    return QDir(s.aPath).filePath(entry);
}
