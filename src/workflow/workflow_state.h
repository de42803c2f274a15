#pragma once

#include <QString>
#include <cstdint>

#include "control_record.h"
#include "merge_selection.h"
#include "presets.h"

// Which long part of a command is running, if any.
enum class Running { None, Generate, Merge, Archive };

// The window's flags and record copies. Only the workflow's commands change
// them; the processing side never sees them and reads what they write to the
// control, presets and merge files.
struct WorkflowState {
    bool flin = false;    // a project is open
    bool flist = true;    // false while the list holds position files to choose from
    bool fldraw = false;  // the list shows the merged picture; a double-click opens it
    bool flmer = false;   // the last Generate command drew the channels apart

    std::int32_t prcat = 0;   // number of the open project (control slot 0)
    std::int32_t prlist = 0;  // number of the last chosen position file (control slot 4)

    ControlRecord arrVar = kControlDefaults;  // the window's copy of the control record
    Presets arrConf = kPresetDefaults;        // the two presets of the parameter panel
    MergeSelection arrMerge = {};             // the merge selection, rebuilt by every "Merge"

    QString aPath;                           // the folder whose pictures the list shows
    QString label1 = QStringLiteral("000");  // the open project as its entry read

    // Entries that commands offer and take away again; availability() reads them.
    bool profileOffered = true;  // "Profile"
    bool mergeOffered = true;    // "Merge"
    bool archiveOffered = true;  // "Move to archive"
    bool deleteOffered = false;  // "Delete selected"

    Running running = Running::None;
};
