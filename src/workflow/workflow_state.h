#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "pictures/drawn_pictures.h"
#include "records/control_record.h"
#include "records/merge_selection.h"
#include "records/presets.h"

// Which long part of a command is running, if any.
enum class Running { None, Generate, Merge, Archive };

// What the list holds, as the command that filled it last left it.
struct ListFilling {
    // Counts the fillings: each one replaces what the list held before. Entries
    // added to a filling ("Profile") keep its number.
    int number = 0;
    QStringList entries;    // in the order they came; the list sorts them
    bool pictures = false;  // the entries are the pictures of aPath
};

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

    QString aPath;        // the folder whose pictures the list shows
    ListFilling list;     // what the list holds
    int viewEmptied = 0;  // counts the commands that had the picture view let go of its picture
    QString label1 = QStringLiteral("000");  // the open project as its entry read

    // Entries that commands offer and take away again; availability() reads them.
    bool profileOffered = true;  // "Profile"
    bool mergeOffered = true;    // "Merge"
    bool archiveOffered = true;  // "Move to archive"
    bool deleteOffered = false;  // "Delete selected"

    Running running = Running::None;

    // What this run's last Generate and last merge drew their pictures with,
    // for reading them back; none while their pictures may be half drawn.
    std::optional<DrawnPictures> tracedWith, mergedWith;
};
