#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "positions/survey_track.h"
#include "records/control_record.h"
#include "records/number_format.h"
#include "records/outside_services.h"
#include "records/work_paths.h"

// One echo as the traced pictures draw it: a dot.
struct Sounding {
    std::int32_t file = 0;  // n of In/{p}/{n}.txt
    // The record's own date and time.
    std::int32_t day = 0, month = 0, year = 0, hours = 0, minutes = 0;
    // The position's coordinates; none for a position without a place on earth
    // (left out of the track, though its dots are drawn).
    std::optional<double> latitude, longitude;
    int code = 0;                 // channel code index, 12 p + 4 g + c
    int pair = 0;                 // 1 to 5: the duration field 0, 2, 4, 6 or 8
    std::int32_t duration = 0;    // the echo duration as recorded, microseconds
    std::int32_t vertical = 0;    // projected onto the vertical by CornerZ, as drawn
    std::int32_t horizontal = 0;  // projected onto the horizontal, as drawn
    double depth = 0;             // -vertical x V / 2, metres: positive below the track as drawn
    std::int32_t column = 0, row = 0;  // top-left corner of the dot's box
};

// A project's survey as the traced pictures draw it under a control record,
// read from the position files alone (no preparation pass, nothing written):
// every echo that is drawn as a dot, where it is drawn, and the survey track
// with the column of each position in the picture of channel 000.
//
// Every value is the drawing's own: the blocks are what the preparation pass
// writes for each record, read back as the drawing reads them
// (positions/ preparedblock), and the places come from the drawing's own
// functions (pictures/ trace::scaleOf, stepOf, dotOf). The canvas is as wide
// as control slot 5 ("X") makes it.
class DrawnSurvey {
  public:
    // channels: the code indices whose soundings are wanted (none: all 36).
    // Throws KemdraError as the preparation pass refuses a project.
    static DrawnSurvey read(const WorkPaths& paths, std::int32_t project,
                            const ControlRecord& settings, const NumberFormat& fmt,
                            const std::vector<int>& channels, ProgressSink* progress = nullptr);

    const std::vector<Sounding>& soundings() const { return soundings_; }
    const SurveyTrack& track() const { return track_; }

    // The soundings as CSV (LF line ends, "." as decimal point): a WKT column
    // with the point, then file, date, time, latitude, longitude, code, pulse,
    // gain, channel, pair, duration, vertical, horizontal, depth, column, row.
    std::string csv() const;
    // Their column types for GDAL (the .csvt beside a CSV file).
    static std::string csvTypes();
    // The soundings as a GeoPackage of one point layer "soundings".
    std::string geoPackage() const;

  private:
    std::vector<Sounding> soundings_;
    SurveyTrack track_;
};
