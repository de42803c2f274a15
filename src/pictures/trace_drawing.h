#pragma once

#include <QString>
#include <cstdint>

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
std::int32_t movePixel(std::int32_t from, double offset);

// v held within +-kPixelLimit.
std::int32_t clampPixel(std::int64_t v);

}  // namespace trace
