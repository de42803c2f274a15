#include "positions/survey_track.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "fs/durable_file.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "fs/plain_file.h"
#include "positions/position_file.h"
#include "records/number_format.h"
#include "records/operator_messages.h"

namespace {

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

}  // namespace

SurveyTrack SurveyTrack::read(const WorkPaths& paths, int project, ProgressSink* progress) {
    SurveyTrack track;
    track.project_ = project;
    const QString folder = paths.inProject(project);
    if (!QFileInfo(folder).isDir())
        throw KemdraError(messages::missingProjectFolder(folder, project));

    // The position files are read by the rules of the preparation pass and
    // refused with its messages; the text stays at hand to tell a coordinate
    // read from a number from the reader's 0 for a line without one.
    const std::int32_t count = folders::countFiles(folder);
    track.points_.reserve(size_t(count));
    std::string storage;
    ChannelRecords record;
    NavValues nav;
    for (std::int32_t n = 0; n < count; ++n) {
        const QString file = paths.positionFile(project, n);
        positionfile::requirePresent(file, count);
        const std::string_view text = positionfile::read(file, storage, count);
        positionfile::parse(file, text, record, nav);
        const Point point = positionfile::trackPoint(n, record, nav);
        if (positionfile::placed(text, point))
            track.points_.push_back(point);
        else
            track.leftOut_.push_back(n);
        if (progress) progress->progress(ProgressStage::ReadingPositions, n + 1, count);
    }
    return track;
}

SurveyTrack SurveyTrack::readArchived(const QString& path, int project) {
    // A point takes about 150 bytes as GeoJSON: room for a survey of a
    // million positions and more, and still a bound on what is read.
    constexpr std::int64_t kLargestTrack = std::int64_t(256) << 20;
    return readArchived(path, textfile::readBounded(path, kLargestTrack), project);
}

SurveyTrack SurveyTrack::readArchived(const QString& path, const std::string& bytes, int project) {
    const auto refuse = [&] {
        return KemdraError(QStringLiteral("%1 is not the survey track Kemdra archived for "
                                          "project %2: it was changed or cut short since. "
                                          "Archive the project's merge again to write it anew.")
                               .arg(displayPath(path))
                               .arg(project));
    };
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) throw refuse();
    SurveyTrack track;
    track.project_ = project;
    // Only what the writer puts in is read; the byte-for-byte check below
    // refuses whatever else a file may hold.
    const auto integer = [&](const QJsonValue& v) {
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
            throw refuse();
        return std::int32_t(d);
    };
    // The coordinates are taken from the text itself, in order: a JSON reader
    // keeps no sign of a zero, and -0 is a coordinate the writer writes.
    const std::string_view text(bytes);
    const std::string_view key = "\"coordinates\":[";
    size_t at = 0;
    const auto number = [&](char after) {
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
        if (ec != std::errc() || end == text.data() + text.size() || *end != after) throw refuse();
        at = size_t(end - text.data()) + 1;
        return value;
    };
    for (const QJsonValue& feature : doc.object().value(QLatin1String("features")).toArray()) {
        const QJsonObject properties = feature[QLatin1String("properties")].toObject();
        at = text.find(key, at);
        if (at == std::string_view::npos) throw refuse();
        at += key.size();
        Point p;
        p.file = integer(properties.value(QLatin1String("file")));
        p.position = integer(properties.value(QLatin1String("position")));
        p.longitude = number(',');
        p.latitude = number(']');
        // The date as isoDate() wrote it; null leaves a date that makes none.
        const QJsonValue date = properties.value(QLatin1String("date"));
        if (date.isString()) {
            const QDateTime when = QDateTime::fromString(date.toString(), Qt::ISODate);
            if (!when.isValid()) throw refuse();
            p.year = when.date().year();
            p.month = when.date().month();
            p.day = when.date().day();
            p.hours = when.time().hour();
            p.minutes = when.time().minute();
        }
        track.points_.push_back(p);
    }
    // The one check that this is the file Kemdra wrote: every other format is
    // made from these points, so they must be exactly the ones it held.
    if (track.geoJson() != bytes) throw refuse();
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

const std::vector<SurveyTrack::Format>& SurveyTrack::formats() {
    static const std::vector<Format> all{Format::Csv, Format::GeoJson, Format::GeoJsonLine,
                                         Format::Kml, Format::Gpx};
    return all;
}

QString SurveyTrack::name(Format format) {
    switch (format) {
        case Format::Csv:
            return QStringLiteral("csv");
        case Format::GeoJson:
            return QStringLiteral("geojson");
        case Format::GeoJsonLine:
            return QStringLiteral("geojson-line");
        case Format::Kml:
            return QStringLiteral("kml");
        case Format::Gpx:
            return QStringLiteral("gpx");
    }
    return {};
}

QString SurveyTrack::extension(Format format) {
    return format == Format::GeoJsonLine ? name(Format::GeoJson) : name(format);
}

std::optional<SurveyTrack::Format> SurveyTrack::formatNamed(const QString& text) {
    for (Format f : formats())
        if (text.compare(name(f), Qt::CaseInsensitive) == 0) return f;
    return std::nullopt;
}

std::string SurveyTrack::text(Format format) const {
    switch (format) {
        case Format::Csv:
            return csv();
        case Format::GeoJson:
            return geoJson();
        case Format::GeoJsonLine:
            return geoJsonLine();
        case Format::Kml:
            return kml();
        case Format::Gpx:
            return gpx();
    }
    return {};
}

void SurveyTrack::write(const QString& path, Format format) const {
    durable::writeAll(path, text(format));
}

std::string SurveyTrack::csv() const {
    // A GIS's delimited-text import takes a "longitude" column as X and the
    // "latitude" beside it as Y without being told.
    std::string out = "file,position,latitude,longitude,date\r\n";
    for (const Point& p : points_) {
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
    std::string out = "{\"type\":\"FeatureCollection\",\"name\":\"positions\",\"features\":[";
    bool first = true;
    for (const Point& p : points_) {
        out += first ? "\r\n" : ",\r\n";
        first = false;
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

std::string SurveyTrack::geoJsonLine() const {
    std::string out = "{\"type\":\"FeatureCollection\",\"name\":\"track\",\"features\":[";
    if (points_.size() >= 2) {
        out += "\r\n{\"type\":\"Feature\",\"properties\":{\"name\":\"track\",\"project\":";
        appendInt(out, project_);
        out += ",\"points\":";
        appendInt(out, std::int64_t(points_.size()));
        out += "},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
        bool firstPoint = true;
        for (const Point& p : points_) {
            if (!firstPoint) out += ',';
            firstPoint = false;
            out += '[';
            appendLonLat(out, p);
            out += ']';
        }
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
    // Each folder is a layer of its own for a GIS: the line apart from the points.
    if (points_.size() >= 2) {
        out +=
            "<Folder>\r\n<name>Track</name>\r\n"
            "<Placemark>\r\n<name>Track</name>\r\n<LineString>\r\n<tessellate>1</tessellate>\r\n"
            "<coordinates>\r\n";
        for (const Point& p : points_) {
            appendLonLat(out, p);
            out += "\r\n";
        }
        out += "</coordinates>\r\n</LineString>\r\n</Placemark>\r\n</Folder>\r\n";
    }
    out += "<Folder>\r\n<name>Positions</name>\r\n";
    for (const Point& p : points_) {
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

std::string SurveyTrack::gpx() const {
    // GPX keeps times in UTC, the time a GPS receiver gives.
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<gpx version=\"1.1\" creator=\"Kemdra\" xmlns=\"http://www.topografix.com/GPX/1/1\">\r\n"
        "<trk>\r\n<name>Project ";
    appendInt(out, project_);
    out += "</name>\r\n<trkseg>\r\n";
    for (const Point& p : points_) {
        out += "<trkpt lat=\"";
        appendCoordinate(out, p.latitude);
        out += "\" lon=\"";
        appendCoordinate(out, p.longitude);
        out += "\">";
        const std::string date = isoDate(p);
        if (!date.empty()) out += "<time>" + date + "Z</time>";
        out += "<name>";
        appendInt(out, p.file);
        out += "</name></trkpt>\r\n";
    }
    out += "</trkseg>\r\n</trk>\r\n</gpx>\r\n";
    return out;
}
