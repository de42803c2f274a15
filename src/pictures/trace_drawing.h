#pragma once

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "processor/stage_values.h"
#include "records/number_format.h"

// Pieces of the trace drawing that stand on their own.
namespace trace {

// A date label: dd.mm.yyyy hh:mm, day, month, hours and minutes below 10 with
// a leading "0", the year as it is. The parts are reals (the first and last
// point table keeps them so) and are written in the general format.
QString dateLabel(const NumberFormat& fmt, double day, double month, double year, double hours,
                  double minutes);

// from + the offset rounded to the nearest pixel, halves away from zero. An
// offset that is not a number moves nothing; the result is held within
// +-kPixelLimit, far outside any picture, so that it and small steps from it
// stay signed 32-bit integers.
inline constexpr std::int32_t kPixelLimit = 1 << 30;

// v held within +-kPixelLimit.
inline std::int32_t clampPixel(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, -kPixelLimit, kPixelLimit));
}

// Inline, as the drawing moves a few pixels for every block of every channel.
inline std::int32_t movePixel(std::int32_t from, double offset) {
    const double r = std::round(offset);
    if (std::isnan(r)) return clampPixel(std::int64_t(from));
    return std::int32_t(std::clamp(double(from) + r, double(-kPixelLimit), double(kPixelLimit)));
}

}  // namespace trace

// The trace drawing as a function of its inputs: the settings ReadVar read,
// the pass drawn from, and for a merge the channels chosen and the layers the
// picture command kept. Draws on the canvas Prepare/000.bmp and saves in
// channel order; returns what it drew. The canvas that cannot be opened and a
// picture that cannot be saved are said through the message sink with their
// fixed texts and end the run (savedAll false); every other failure is thrown.
namespace drawing {

struct Input {
    ControlRecord settings = kControlDefaults;
    std::shared_ptr<const PassResult> pass;
    // Set: the merged picture of the channels it ticks, drawn with layers.
    const MergeSelection* selection = nullptr;
    std::shared_ptr<KeptLayers> layers;
    // The pass's blocks as numbers (a picture command right after its pass).
    std::shared_ptr<PreparedSeries> series;
    // Why the canvas could not be written just before (an errno), 0 when it
    // was or when the run draws on the canvas left by an earlier one.
    int canvasError = 0;
    // Whether the picture command keeps, and the merge uses, what the blocks
    // of each channel set.
    bool keepLayers = true;
};

DrawingResult draw(const StageServices& services, const Input& input);

// The merge drawn from the picture command's drawing (which must be
// mergeable): the merged picture of the channels the selection ticks, then the
// corner CSV of the pass's first and last point, written whole.
MergedPicture merge(const StageServices& services, const ControlRecord& settings,
                    const MergeSelection& selection, const DrawingResult& drawn, bool keepLayers);

// The corner CSV's text: the first and the last point.
std::string cornerCsv(const NumberFormat& fmt, const FirstLast& firstLast);

}  // namespace drawing
