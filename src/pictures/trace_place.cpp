#include "pictures/trace_place.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pictures/block_feed.h"
#include "pictures/trace_drawing.h"

namespace trace {

namespace {

// a / b for a divisor that is a setting the operator may have left at 0: the
// infinity (or, for 0 / 0, the NaN) that the division stands for, without
// dividing by zero. Every use of the scale is guarded against them.
double ratio(double a, double b) {
    if (b != 0) return a / b;
    if (a == 0 || std::isnan(a)) return std::numeric_limits<double>::quiet_NaN();
    return std::copysign(std::numeric_limits<double>::infinity(), a) * std::copysign(1.0, b);
}

}  // namespace

TraceScale scaleOf(const ControlRecord& Vararr, int W, std::int32_t numFiles, std::int32_t nowpoz) {
    TraceScale scale;
    scale.maxpoz = Vararr[Slot::Placement] != 0 ? numFiles : nowpoz;
    const std::int64_t stepsAcross = std::int64_t(scale.maxpoz) + 2;
    // No step across (maxpoz = -2) leaves no room per step: 0 pixels.
    scale.steppic = stepsAcross != 0 ? double(W / stepsAcross) : 0.0;
    scale.stepperm = ratio(scale.steppic * 100.0, Vararr[Slot::Step]);
    scale.picpermkc = Vararr[Slot::Velocity] * scale.stepperm / 2000000.0;
    scale.stepxm = double(std::int64_t(Vararr[Slot::Step]) * scale.maxpoz) / 1000.0;
    scale.stepym = ratio(scale.stepxm, Vararr[Slot::Exaggeration]);
    return scale;
}

TracePlacement placementOf(const ControlRecord& Vararr, const TraceScale& scale) {
    TracePlacement p;
    p.x0 = movePixel(0, scale.steppic);
    p.y0 = clampPixel(std::int64_t(Vararr[Slot::Height]) - Vararr[Slot::ReferenceLine]);
    p.noPoz = Vararr[Slot::Placement] != 0;
    p.trackScaled = Vararr[Slot::TrackScale] == 0;
    p.yStar = Vararr[Slot::Exaggeration];
    p.steppic = scale.steppic;
    p.picpermkc = scale.picpermkc;
    return p;
}

int firstPairOf(const ControlRecord& Vararr, int i) {
    return (Vararr[Slot::FirstDuration] != 0 || (i / 4) % 3 == 0) ? Block::FirstPair
                                                                  : Block::SecondPair;
}

}  // namespace trace

namespace trace {

std::vector<std::int32_t> columnsOf(const QString& prepared, std::int32_t blocks,
                                    const TracePlacement& place, const NumberFormat& fmt) {
    std::vector<std::int32_t> columns;
    columns.reserve(size_t(std::max(blocks, 0)));
    BlockFeed feed(prepared, blocks, fmt);
    double block[Block::kCount];
    Pixel at{place.x0, place.y0};
    for (std::int32_t n = 0; n < blocks; ++n) {
        feed.next(block);
        at = stepOf(place, block, at);
        columns.push_back(at.x);
    }
    return columns;
}

}  // namespace trace
