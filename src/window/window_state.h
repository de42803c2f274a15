#pragma once

#include <cstdint>

#include "control_record.h"
#include "merge_selection.h"
#include "presets.h"

// The window's flags and its copies of the shared records. They belong to the
// window's module, not to the window object, and the processing side never sees
// them: it reads what the window writes to the control, presets and merge files.

extern bool flin;    // a project is open
extern bool flist;   // false while the list holds position files to choose from
extern bool fldraw;  // the list shows the merged picture; a double-click opens it
extern bool flmer;   // the last Generate command drew the channels apart

extern std::int32_t prcat;   // number of the open project (control slot 0)
extern std::int32_t prlist;  // number of the last chosen position file (control slot 4)

extern ControlRecord arrVar;     // the window's copy of the control record
extern Presets arrConf;          // the two presets of the parameter panel
extern MergeSelection arrMerge;  // the merge selection, rebuilt by every "Merge"

// Puts every flag and record back to its start value; each new window starts
// from there.
void resetWindowState();
