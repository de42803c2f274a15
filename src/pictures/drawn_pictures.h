#pragma once

#include <cstdint>

#include "records/control_record.h"
#include "records/merge_selection.h"

// What one drawing run drew its pictures with: the settings it read, the
// canvas it drew on and the pass's counters it scaled by, and for a merge the
// channels it drew. With the prepared blocks of the pass this says where
// everything in the pictures lies (PictureGeometry).
struct DrawnPictures {
    ControlRecord settings = kControlDefaults;
    int width = 0, height = 0;  // the canvas, Prepare/000.bmp
    std::int32_t numFiles = 0, nowpoz = 0;
    bool merged = false;
    MergeSelection channels = {};  // a merge's channels by code index; unused otherwise

    bool operator==(const DrawnPictures&) const = default;
};
