#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
// The formats are GIS formats, not the operator's: numbers are written with
// "." whatever the locale, coordinates in the shortest form that reads back as
// the same value, dates as ISO 8601 in UTC, the time the instrument's
// satellite receiver keeps (2022-03-05T09:07:00Z), and the time of day apart
// (T09:07:00Z) for formats that keep only a day. Text is UTF-8 without
// byte-order mark with LF line ends. Every point carries its file, position
// counter, date, time, altitude (metres, from the navigation values), the
// distance along the track from the first point (metres, geodesic on WGS84)
// and the column of the traced pictures it was drawn at. Every layer holds
// one kind of geometry, so that a GIS (or ogr2ogr into a Shapefile) takes it
// as it is:
//  - CSV: a WKT column with the point (the geometry GDAL and QGIS take without
//    being told), then the attributes, latitude and longitude; the column
//    types (csvTypes) and the coordinate system (wgs84Prj) go beside a file;
//  - GeoJSON: a FeatureCollection of the points with their attributes;
//  - GeoJSON line: a FeatureCollection of the track as one LineString;
//  - KML: a Document with a typed Schema of the points' data, a folder holding
//    the track's LineString and a folder of the points;
//  - GPX: one track (trk, trkseg) of the points as trkpt with <ele> and
//    <time>, the other attributes in Kemdra's extensions.
// A survey of one point has no line: the LineString needs two positions.
// A position whose latitude or longitude names no place on earth is left out
// of every format and counted (leftOut): a coordinate that is not a finite
// number (1e999), lies beyond 90 or 180 degrees, or was read from a line that
// holds no number (the position reader reads it as 0, which is no place the
// survey went).
class SurveyTrack {
  public:
    enum class Format { Csv, GeoJson, GeoJsonLine, Kml, Gpx, GeoPackage };

    using Point = TrackPoint;

    // A track from points already read (by a preparation pass): those with a
    // place on earth, and the numbers of the files left out.
    SurveyTrack(int project, std::vector<Point> points, std::vector<std::int32_t> leftOut = {})
        : project_(project), points_(std::move(points)), leftOut_(std::move(leftOut)) {}
    SurveyTrack() = default;

    // Reads the position files In/{p}/0.txt ... (N - 1).txt, N being the number
    // of files in the project folder. Throws KemdraError naming the file and
    // line, as the preparation pass does.
    static SurveyTrack read(const WorkPaths& paths, int project, ProgressSink* progress = nullptr);

    // The track that "Move to archive" kept as Out/{p}.geojson, read back from
    // that file alone (the position files may be gone since). The file is read
    // with a bound, and taken only when its points written again as GeoJSON
    // give it byte for byte: anything else (a hand-edited file, another
    // program's, one cut short) is refused naming the file. An archived track
    // has no positions left out: they were left out before it was written.
    // A track archived by an earlier Kemdra (CR LF, points without altitude,
    // distance and column, dates without a zone) is taken as well, checked
    // against that form; its points then have no altitude and no column,
    // and their distances are measured anew from the coordinates.
    static SurveyTrack readArchived(const QString& path, int project);
    // The same from the file's bytes, read already; path names it in messages.
    static SurveyTrack readArchived(const QString& path, const std::string& bytes, int project);

    int project() const { return project_; }
    // The points with a place on earth, in survey order.
    const std::vector<Point>& points() const { return points_; }
    // The file numbers n of the positions left out for their coordinates.
    const std::vector<std::int32_t>& leftOut() const { return leftOut_; }

    // The file in one of the formats (a GeoPackage's bytes are no text, but
    // are handed on the same way).
    std::string text(Format format) const;
    // The points' GeoJSON (text(Format::GeoJson)) in pieces of a few hundred
    // kilobytes, each handed to put in order: a track of tens of thousands of
    // points is never whole in memory.
    void geoJsonPieces(const std::function<void(std::string_view)>& put) const;
    // Writes it whole (temporary file, then rename), replacing an older file.
    void write(const QString& path, Format format) const;

    // Every format, in the order of the enum.
    static const std::vector<Format>& formats();
    // "csv", "geojson", "geojson-line", "kml", "gpx", "gpkg": the formats by
    // the names the command line uses.
    static QString name(Format format);
    static std::optional<Format> formatNamed(const QString& name);
    // The file extension of a format: "csv", "geojson", "kml", "gpx", "gpkg".
    static QString extension(Format format);
    // The format a file name's extension names (the points for .geojson).
    static std::optional<Format> formatOfFile(const QString& path);

    // The column of the traced pictures of each point, by file number: a
    // point whose file has no entry keeps none.
    void setColumns(const std::vector<std::optional<std::int32_t>>& byFile);

    // ISO 8601 date and time of a point in UTC (…T09:07:00Z); "" when its day,
    // month, year, hours and minutes make no date (a month of 13, say).
    static std::string isoDate(const Point& point);
    // The time of day of a point, T09:07:00Z (UTC); "" as for isoDate.
    static std::string timeOfDay(const Point& point);

    // The distance in metres along the track from the first point to each.
    std::vector<double> distances() const;
    // The same of points alone, as a track of them gives it: they take a
    // thousand instructions a point, which a merge spends beside its drawing
    // and hands to the track it records with measured().
    static std::vector<double> distancesOf(const std::vector<Point>& points);
    // Takes the distances of its points, as distancesOf() gave them, for
    // every file written after.
    void measured(std::vector<double> along) { along_ = std::move(along); }

    // The sidecars of a CSV file: its column types for GDAL (name.csvt) and
    // its coordinate system (name.prj, WGS84).
    static std::string csvTypes();
    static std::string wgs84Prj();

  private:
    std::string csv() const;
    std::string geoJson() const;
    // The points as archived before the track held altitudes, distances and
    // columns (CR LF, no zone on the dates).
    std::string legacyGeoJson() const;
    static std::string localDate(const Point& point);
    std::string geoJsonLine() const;
    std::string kml() const;
    std::string gpx() const;
    // Two layers: the points ("positions") and the line ("track").
    std::string geoPackage() const;

    int project_ = 0;
    std::vector<Point> points_;
    std::vector<std::int32_t> leftOut_;
    std::vector<double> along_;  // distances(), once measured
};
