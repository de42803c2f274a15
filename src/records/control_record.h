#pragma once

#include <array>
#include <cstdint>

#include "work_paths.h"

// The twelve integer settings the window hands to the processing side.
using ControlRecord = std::array<std::int32_t, 12>;

inline constexpr ControlRecord kControlDefaults = {0, 1500, 50, 0, 0, 600, 450, 250, 1, 0, 1, 1};

// Writes the record to the control file named after its slot 0; the folder must exist.
void SaveVar(const WorkPaths& paths, const ControlRecord& arrVar);

// Reads the first file (by name) of the control folder into the record. A short
// file leaves 0 in the missing slots; a bad line fails after the slots before it
// were filled.
void readControlFolder(const WorkPaths& paths, ControlRecord& record);
