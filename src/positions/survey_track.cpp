#include "positions/survey_track.h"

#include <QDate>
#include <QFileInfo>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "processor/processor.h"
#include "records/durable_file.h"
#include "records/folder_ops.h"
#include "records/kemdra_error.h"
#include "records/text_file.h"

namespace {

// The track reads position files only; nothing it does shows a message or
// starts a program.
struct Silent : MessageSink, Launcher {
    void message(const QString&, const QString&, MessageIcon) override {}
    void start(OutsideProgram, const QString&) override {}
};

// Shortest text that reads back as the same double, always with "." and never
// in exponent form, which not every GIS reads in KML or CSV.
void appendCoordinate(std::string& out, double value) {
    char buf[400];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    out.append(buf, result.ptr);
}

// "lon,lat" as KML wants it; "lon,lat" inside brackets for GeoJSON.
void appendLonLat(std::string& out, const SurveyTrack::Point& p) {
    appendCoordinate(out, p.longitude);
    out += ',';
    appendCoordinate(out, p.latitude);
}

void appendInt(std::string& out, std::int64_t value) {
    NumberFormat::appendInt(out, value);
}

bool hasPlace(const SurveyTrack::Point& p) {
    return std::isfinite(p.latitude) && std::isfinite(p.longitude);
}

}  // namespace

SurveyTrack SurveyTrack::read(const WorkPaths& paths, int project, ProgressSink* progress) {
    SurveyTrack track;
    track.project_ = project;
    const QString folder = paths.inProject(project);
    if (!QFileInfo(folder).isDir())
        throw KemdraError(
            QStringLiteral("The project folder %1 does not exist: put the position files "
                           "0.txt, 1.txt, ... of project %2 there")
                .arg(displayPath(folder))
                .arg(project));

    // The position reader of the processing side, so that every file is read
    // by the same rules and refused with the same message as in the
    // preparation pass. It works on a processor of its own: the track never
    // disturbs the state of a run.
    Silent silent;
    Processor reader(paths.root(), NumberFormat(), silent, silent);
    reader.Vararr[0] = project;
    const std::int32_t count = folders::countFiles(folder);
    track.points_.reserve(size_t(count));
    for (std::int32_t n = 0; n < count; ++n) {
        const QString file = paths.positionFile(project, n);
        if (!QFileInfo(file).isFile())
            throw KemdraError(
                QStringLiteral("%1 does not exist: the project folder holds %2 files, so it "
                               "must hold the position files 0.txt to %3.txt and nothing else")
                    .arg(displayPath(file))
                    .arg(count)
                    .arg(count - 1));
        reader.setFactual(n);
        reader.ReadFile();
        const std::int32_t* r = reader.position().inarrey[0][0][0];
        Point point;
        point.file = n;
        point.position = r[15];
        point.day = r[16];
        point.month = r[17];
        point.year = r[18];
        point.hours = r[19];
        point.minutes = r[20];
        point.latitude = reader.position().georead[4];
        point.longitude = reader.position().georead[5];
        track.points_.push_back(point);
        if (progress) progress->progress(ProgressStage::ReadingPositions, n + 1, count);
    }
    return track;
}

std::string SurveyTrack::isoDate(const Point& p) {
    if (p.year < 0 || p.year > 9999 || !QDate(p.year, p.month, p.day).isValid() || p.hours < 0 ||
        p.hours > 23 || p.minutes < 0 || p.minutes > 59)
        return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:00", int(p.year), int(p.month),
                  int(p.day), int(p.hours), int(p.minutes));
    return buf;
}

QString SurveyTrack::name(Format format) {
    switch (format) {
        case Format::Csv:
            return QStringLiteral("csv");
        case Format::GeoJson:
            return QStringLiteral("geojson");
        case Format::Kml:
            return QStringLiteral("kml");
    }
    return {};
}

std::optional<SurveyTrack::Format> SurveyTrack::formatNamed(const QString& text) {
    for (Format f : {Format::Csv, Format::GeoJson, Format::Kml})
        if (text.compare(name(f), Qt::CaseInsensitive) == 0) return f;
    return std::nullopt;
}

std::string SurveyTrack::text(Format format) const {
    switch (format) {
        case Format::Csv:
            return csv();
        case Format::GeoJson:
            return geoJson();
        case Format::Kml:
            return kml();
    }
    return {};
}

void SurveyTrack::write(const QString& path, Format format) const {
    durable::writeAll(path, text(format));
}

std::string SurveyTrack::csv() const {
    std::string out = "file,position,latitude,longitude,date\r\n";
    for (const Point& p : points_) {
        if (!hasPlace(p)) continue;
        appendInt(out, p.file);
        out += ',';
        appendInt(out, p.position);
        out += ',';
        appendCoordinate(out, p.latitude);
        out += ',';
        appendCoordinate(out, p.longitude);
        out += ',';
        out += isoDate(p);
        out += "\r\n";
    }
    return out;
}

std::string SurveyTrack::geoJson() const {
    std::string out = "{\"type\":\"FeatureCollection\",\"features\":[";
    bool first = true;
    auto feature = [&] {
        out += first ? "\r\n" : ",\r\n";
        first = false;
    };
    int placed = 0;
    for (const Point& p : points_) placed += hasPlace(p);
    if (placed >= 2) {
        feature();
        out += "{\"type\":\"Feature\",\"properties\":{\"name\":\"track\",\"project\":";
        appendInt(out, project_);
        out += ",\"points\":";
        appendInt(out, placed);
        out += "},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
        bool firstPoint = true;
        for (const Point& p : points_) {
            if (!hasPlace(p)) continue;
            if (!firstPoint) out += ',';
            firstPoint = false;
            out += '[';
            appendLonLat(out, p);
            out += ']';
        }
        out += "]}}";
    }
    for (const Point& p : points_) {
        if (!hasPlace(p)) continue;
        feature();
        out += "{\"type\":\"Feature\",\"properties\":{\"file\":";
        appendInt(out, p.file);
        out += ",\"position\":";
        appendInt(out, p.position);
        out += ",\"date\":";
        const std::string date = isoDate(p);
        out += date.empty() ? std::string("null") : '"' + date + '"';
        out += "},\"geometry\":{\"type\":\"Point\",\"coordinates\":[";
        appendLonLat(out, p);
        out += "]}}";
    }
    out += "\r\n]}\r\n";
    return out;
}

std::string SurveyTrack::kml() const {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n"
        "<Document>\r\n"
        "<name>Project ";
    appendInt(out, project_);
    out += "</name>\r\n";
    int placed = 0;
    for (const Point& p : points_) placed += hasPlace(p);
    if (placed >= 2) {
        out +=
            "<Placemark>\r\n<name>Track</name>\r\n<LineString>\r\n<tessellate>1</tessellate>\r\n"
            "<coordinates>\r\n";
        for (const Point& p : points_) {
            if (!hasPlace(p)) continue;
            appendLonLat(out, p);
            out += "\r\n";
        }
        out += "</coordinates>\r\n</LineString>\r\n</Placemark>\r\n";
    }
    out += "<Folder>\r\n<name>Positions</name>\r\n";
    for (const Point& p : points_) {
        if (!hasPlace(p)) continue;
        out += "<Placemark><name>";
        appendInt(out, p.file);
        out += "</name>";
        const std::string date = isoDate(p);
        if (!date.empty()) out += "<TimeStamp><when>" + date + "</when></TimeStamp>";
        out += "<ExtendedData><Data name=\"file\"><value>";
        appendInt(out, p.file);
        out += "</value></Data><Data name=\"position\"><value>";
        appendInt(out, p.position);
        out += "</value></Data><Data name=\"date\"><value>" + date + "</value></Data>";
        out += "</ExtendedData><Point><coordinates>";
        appendLonLat(out, p);
        out += "</coordinates></Point></Placemark>\r\n";
    }
    out += "</Folder>\r\n</Document>\r\n</kml>\r\n";
    return out;
}
