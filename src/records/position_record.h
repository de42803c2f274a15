#pragma once

#include <cstdint>
#include <optional>

// Named places in the position record, the prepared block and the first and
// last point table. The files keep their order; these names say which value a
// piece of code reads or writes.

// Fields of one channel record, inarrey[pulse][gain][channel][field].
struct Field {
    enum : int {
        Durations = 0,  // fields 0-9: ten echo durations, microseconds
        Duration = 10,
        Count = 11,
        Channel = 12,
        Gain = 13,
        Pulses = 14,
        Position = 15,  // position counter of the survey
        Day = 16,
        Month = 17,
        Year = 18,
        Hours = 19,
        Minutes = 20,
        Satellites = 21,
        kCount = 22,
        kDurationCount = 10,
    };
};

// The navigation values after the channel records, georead[index].
struct Nav {
    enum : int {
        CornerZ = 0,  // angle against the vertical, degrees
        DirectionN = 1,
        Pressure = 2,
        Height = 3,
        Latitude = 4,
        Longitude = 5,
        Altitude = 6,
        kCount = 7,
    };
};

// A position record: [pulse][gain][channel][field], and its navigation values.
using ChannelRecords = std::int32_t[3][3][4][Field::kCount];
using NavValues = double[Nav::kCount];

// Lines of one prepared block, also Datearr[line] while a block is drawn.
struct Block {
    enum : int {
        Channel = 0,  // the channel digit c of the file's code
        PrevPoz = 1,
        NowPoz = 2,
        DifPoz = 3,
        Day = 4,  // day, month, year, hours, minutes on lines 4-8
        Latitude = 9,
        Longitude = 10,
        CornerZ = 11,
        FirstPair = 12,   // (cos, sin) projections of durations 0, 2, 4, 6, 8 on lines 12-21
        SecondPair = 14,  // where drawing starts "Without first duration"
        LastPair = 20,
        kCount = 22,
    };
};

// Infoarr: the first point in slots 0-7, the last point from slot Last on.
struct Info {
    enum : int {
        Position = 0,
        Day = 1,  // day, month, year, hours, minutes in slots 1-5
        Latitude = 6,
        Longitude = 7,
        Last = 8,
        kCount = 16,
    };
};

// Degrees to radians as the surveys were always projected: 3.1415 / 180,
// slightly less than pi / 180. The prepared files hold what it gives, so it stays.
inline constexpr double kProjection = 0.01745277777777778;

// One point of the survey track: the position file's number, the position
// counter, date and time of record 000 (pulse 0, gain 0, channel 0), the
// WGS84 coordinates and the altitude of its navigation values, and the column
// of the traced pictures its position was drawn at.
struct TrackPoint {
    std::int32_t file = 0;      // n of In/{p}/{n}.txt
    std::int32_t position = 0;  // the position counter
    std::int32_t day = 0, month = 0, year = 0, hours = 0, minutes = 0;
    double latitude = 0;
    double longitude = 0;
    // Unknown only in a track archived before they were kept.
    std::optional<double> altitude;
    // The x of the position in the traced picture of channel 000, under the
    // settings it was (or would be) drawn with; unknown where no drawing says.
    std::optional<std::int32_t> column;
};
