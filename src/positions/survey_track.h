#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/outside_services.h"
#include "records/position_record.h"
#include "records/work_paths.h"

// The track of a survey for a GIS: one point per position file, in survey order,
// with the file's number, its position counter, date and time, and its WGS84
// longitude and latitude.
//
// The points come from the same place as the first point of the traced
// pictures and the corner CSV: record 000 (pulse 0, gain 0, channel 0) and the
// navigation values of each position file. The files are read with the
// position reader and counted as the preparation pass counts them, so a
// project that the preparation pass refuses is refused here with the same
// words.
//
// The three formats are GIS formats, not the operator's: numbers are written
// with "." whatever the locale, coordinates in the shortest form that reads
// back as the same value, dates as ISO 8601 (2022-03-05T09:07:00). Text is
// UTF-8 without byte-order mark with CR LF line ends.
//  - CSV: the header line file,position,latitude,longitude,date, then one line
//    per point;
//  - GeoJSON: a FeatureCollection of the track as a LineString, then the points;
//  - KML: a Document with the track as a LineString placemark, then a folder of
//    the points.
// A survey of one point has no line: the LineString needs two positions.
// A position whose coordinates are not finite numbers (a navigation line such
// as 1e999) names no place on earth; it is left out of all three formats.
class SurveyTrack {
  public:
    enum class Format { Csv, GeoJson, Kml };

    using Point = TrackPoint;

    // A track from points already read (by a preparation pass).
    SurveyTrack(int project, std::vector<Point> points)
        : project_(project), points_(std::move(points)) {}
    SurveyTrack() = default;

    // Reads the position files In/{p}/0.txt ... (N - 1).txt, N being the number
    // of files in the project folder. Throws KemdraError naming the file and
    // line, as the preparation pass does.
    static SurveyTrack read(const WorkPaths& paths, int project, ProgressSink* progress = nullptr);

    int project() const { return project_; }
    const std::vector<Point>& points() const { return points_; }

    // The file in one of the three formats.
    std::string text(Format format) const;
    // Writes it whole (temporary file, then rename), replacing an older file.
    void write(const QString& path, Format format) const;

    // "csv", "geojson", "kml": the formats by the names the command line and
    // the file extensions use.
    static QString name(Format format);
    static std::optional<Format> formatNamed(const QString& name);

    // ISO 8601 date and time of a point; "" when its day, month, year, hours
    // and minutes make no date (a month of 13, say).
    static std::string isoDate(const Point& point);

  private:
    std::string csv() const;
    std::string geoJson() const;
    std::string kml() const;

    int project_ = 0;
    std::vector<Point> points_;
};
