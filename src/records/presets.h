#pragma once

#include <array>

#include "records/number_format.h"
#include "records/work_paths.h"

// Two presets of the six panel numbers: entries 0-5 and 6-11.
using Presets = std::array<double, 12>;

inline constexpr Presets kPresetDefaults = {1500, 50, 600, 450, 250, 1, 1500, 50, 600, 450, 250, 1};

void SaveConf(const WorkPaths& paths, const NumberFormat& fmt, const Presets& arrConf);

// Reads the presets file into arrConf. A short file gives 0 from the first
// missing line on; a bad line fails with the entries before it already replaced.
void ReadConf(const WorkPaths& paths, const NumberFormat& fmt, Presets& arrConf);
