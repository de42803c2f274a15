#pragma once

#include <array>
#include <cstdint>

#include "records/work_paths.h"

// One flag per channel code index: non-zero draws the channel into the merged picture.
using MergeSelection = std::array<std::int32_t, 36>;

void SaveMer(const WorkPaths& paths, const MergeSelection& arrMerge);

// Reads the merge selection file; missing lines give 0.
void readMergeFile(const WorkPaths& paths, MergeSelection& selection);
