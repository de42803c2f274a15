#include "positions/prepared_block.h"

#include <cmath>
#include <string>

namespace preparedblock {

namespace {

// A real as a prepared file holds it and its reader takes it back.
double throughText(const NumberFormat& fmt, double value) {
    double back = 0;
    return fmt.parseReal(fmt.formatReal(value), back) ? back : value;
}

}  // namespace

void values(const ChannelRecords& record, const NavValues& nav, int p, int g, int c,
            std::int32_t prevpoz, const NumberFormat& fmt, double* v) {
    const std::int32_t* R = record[p][g][c];
    v[Block::Channel] = c;
    v[Block::PrevPoz] = prevpoz;
    v[Block::NowPoz] = R[Field::Position];
    // The counters' difference wraps at their 32 bits, as the pass writes it.
    v[Block::DifPoz] = std::int32_t(std::uint32_t(R[Field::Position]) - std::uint32_t(prevpoz));
    for (int k = 0; k < 5; ++k) v[Block::Day + k] = R[Field::Day + k];
    v[Block::Latitude] = throughText(fmt, nav[Nav::Latitude]);
    v[Block::Longitude] = throughText(fmt, nav[Nav::Longitude]);
    v[Block::CornerZ] = throughText(fmt, nav[Nav::CornerZ]);
    const double r = nav[Nav::CornerZ] * kProjection;
    const double cr = std::cos(r), sr = std::sin(r);
    for (int n = 0; n <= 8; n += 2) {
        const double d = R[n];
        v[Block::FirstPair + n] = double(std::int64_t(std::trunc(d * cr)));
        v[Block::FirstPair + n + 1] = double(std::int64_t(std::trunc(sr * d)));
    }
}

}  // namespace preparedblock
