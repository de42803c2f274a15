/*
 * Defines the window's global flags and record copies. resetWindowState() repeats the initial
 * values, so a changed start value belongs in both places.
 */
#include "window_state.h"

bool flin = false;
bool flist = true;
bool fldraw = false;
bool flmer = false;

std::int32_t prcat = 0;
std::int32_t prlist = 0;

ControlRecord arrVar = kControlDefaults;
Presets arrConf = kPresetDefaults;
MergeSelection arrMerge = {};

void resetWindowState() {
    flin = false;
    flist = true;
    fldraw = false;
    flmer = false;
    prcat = 0;
    prlist = 0;
    arrVar = kControlDefaults;
    arrConf = kPresetDefaults;
    arrMerge = {};
}
