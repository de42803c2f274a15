#pragma once

#include <QString>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "pictures/trace_drawing.h"
#include "processor/processor.h"

// Where the trace drawing puts things, as pure functions of the settings and
// the prepared blocks: the run's scale, the start of each channel's track, the
// track's step at each block and the box of each echo's dot. The drawing
// draws at these places, and the soundings table reports them, so the two
// cannot drift apart.
namespace trace {

// How a run places a channel's blocks.
struct TracePlacement {
    std::int32_t x0 = 0, y0 = 0;  // the start marker: round(steppic), slot 6 - slot 7
    bool noPoz = false;           // one step of x0 per block ("NoPoz")
    bool trackScaled = false;     // the track's vertical step follows "Y*"
    double yStar = 0;             // slot 8
    double steppic = 0;           // pixels per position step
    double picpermkc = 0;         // pixels per microsecond
    bool operator==(const TracePlacement&) const = default;
};

struct Pixel {
    std::int32_t x = 0, y = 0;
    bool operator==(const Pixel&) const = default;
};

// The scale of a run over a canvas width pixels wide (maxpoz to stepym).
TraceScale scaleOf(const ControlRecord& Vararr, int width, std::int32_t numFiles,
                   std::int32_t nowpoz);
TracePlacement placementOf(const ControlRecord& Vararr, const TraceScale& scale);

// The three below are inline: the drawing asks them for every block of every
// channel.

// Whether a block draws a track line: always in "NoPoz", else when its
// position difference is not 0.
inline bool stepDraws(const TracePlacement& place, const double* block) {
    return place.noPoz || block[Block::DifPoz] != 0;
}

// Where the track goes from `from` at this block (from itself when it stays).
inline Pixel stepOf(const TracePlacement& place, const double* block, Pixel from) {
    if (place.noPoz) return {movePixel(from.x, place.x0), from.y};
    if (block[Block::DifPoz] == 0) return from;
    const double a = block[Block::CornerZ] * kProjection;
    const double x = -std::cos(a) * place.steppic * block[Block::DifPoz];
    double dy = std::sin(a) * place.steppic * block[Block::DifPoz];
    if (place.trackScaled) dy *= place.yStar;
    return {movePixel(from.x, x), movePixel(from.y, -dy)};
}

// The first duration pair a channel draws: the first (Block::FirstPair), or
// the second when the first duration is dropped and the code's gain is not 0.
int firstPairOf(const ControlRecord& Vararr, int channelIndex);

// The top-left corner of the 2 x 2 box of the dot of pair f (the pair's first
// value on block line f, its second on f + 1) at the track's point; none when
// the pair's first value is 0, which draws nothing.
inline std::optional<Pixel> dotOf(const TracePlacement& place, const double* block, int f,
                                  Pixel at) {
    if (block[f] == 0) return std::nullopt;
    return Pixel{movePixel(at.x, block[f + 1] * place.picpermkc),
                 movePixel(at.y, -(block[f] * place.picpermkc * place.yStar))};
}

}  // namespace trace

namespace trace {

// The column the track reaches at each block of a prepared channel file of
// `blocks` blocks, as a run with this placement draws it.
std::vector<std::int32_t> columnsOf(const QString& prepared, std::int32_t blocks,
                                    const TracePlacement& place, const NumberFormat& fmt);

}  // namespace trace
