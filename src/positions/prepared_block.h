#pragma once

#include <cstdint>

#include "records/number_format.h"
#include "records/position_record.h"

// One prepared block as the trace drawing reads it back from its prepared
// channel file, made straight from a position record: what the preparation
// pass writes for the record, in the numbers the drawing gets from reading
// those lines in the same number format (the integers exactly, the
// coordinates and the angle through their general format of 15 significant
// digits). The soundings are placed from these values, so that they stand
// exactly where the drawing put the dots without a pass writing any file.
namespace preparedblock {

// The block of channel (p, g, c), prevpoz being the position counter of
// record [2][2][3] of the position file before (0 for the first), into
// values[0 .. Block::kCount - 1].
void values(const ChannelRecords& record, const NavValues& nav, int p, int g, int c,
            std::int32_t prevpoz, const NumberFormat& fmt, double* values);

}  // namespace preparedblock
