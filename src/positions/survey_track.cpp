#include "positions/survey_track.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>

#include "fs/durable_file.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "fs/plain_file.h"
#include "positions/geodesic.h"
#include "positions/position_file.h"
#include "records/geo_package.h"
#include "records/number_format.h"
#include "records/operator_messages.h"
#include "records/text_cursor.h"

namespace {

// Shortest text that reads back as the same double, always with "." and never
// in exponent form, which not every GIS reads in KML or CSV (TextCursor::fixed).
void appendCoordinate(std::string& out, double value) {
    char buf[TextCursor::kLongestFixed];
    TextCursor c(buf);
    c.fixed(value);
    out.append(buf, c.at());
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

// A real always written as one (150.0, not 150), so that a GIS that guesses a
// column's type from its values takes it as a real on every row.
void putReal(TextCursor& c, double value) {
    char* const from = c.at();
    c.fixed(value == 0 ? 0.0 : value);  // no "-0.0"
    if (std::find(from, c.at(), '.') == c.at()) c.put(".0");
}

void appendReal(std::string& out, double value) {
    char buf[TextCursor::kLongestFixed + 2];
    TextCursor c(buf);
    putReal(c, value);
    out.append(buf, c.at());
}

// Metres along the track to the millimetre.
void appendMetres(std::string& out, double metres) {
    char buf[TextCursor::kLongestFixed];
    TextCursor c(buf);
    c.fixed(metres, 3);
    out.append(buf, c.at());
}

// The altitude a track writes: none when unknown or not a finite number.
std::optional<double> finiteAltitude(const SurveyTrack::Point& p) {
    if (p.altitude && std::isfinite(*p.altitude)) return *p.altitude;
    return std::nullopt;
}

// The local date and time of a point as yyyy-mm-ddThh:mm:00, digit by digit
// (a track writes one per point); false for a point whose date makes none.
constexpr std::size_t kDateLength = 19;
bool dateDigits(const SurveyTrack::Point& p, char* buf) {
    if (p.year < 0 || p.year > 9999 || !QDate(p.year, p.month, p.day).isValid() || p.hours < 0 ||
        p.hours > 23 || p.minutes < 0 || p.minutes > 59)
        return false;
    const auto digits = [&](int at, int value, int count) {
        for (int k = count - 1; k >= 0; --k, value /= 10) buf[at + k] = char('0' + value % 10);
    };
    digits(0, int(p.year), 4);
    buf[4] = '-';
    digits(5, int(p.month), 2);
    buf[7] = '-';
    digits(8, int(p.day), 2);
    buf[10] = 'T';
    digits(11, int(p.hours), 2);
    buf[13] = ':';
    digits(14, int(p.minutes), 2);
    std::memcpy(buf + 16, ":00", 3);
    return true;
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
        const std::string_view text = positionfile::load(file, storage, count, record, nav);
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
    // A track archived before altitudes, distances and columns were kept is
    // CR LF throughout; it is read as it stands, those values unknown.
    const bool legacy = text.find("\r\n") != std::string_view::npos;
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
        if (!legacy) {
            const QJsonValue altitude = properties.value(QLatin1String("altitude"));
            if (altitude.isDouble()) p.altitude = altitude.toDouble();
            const QJsonValue column = properties.value(QLatin1String("column"));
            if (!column.isNull()) p.column = integer(column);
        }
        track.points_.push_back(p);
    }
    // The one check that this is the file Kemdra wrote: every other format is
    // made from these points, so they must be exactly the ones it held.
    if ((legacy ? track.legacyGeoJson() : track.geoJson()) != bytes) throw refuse();
    return track;
}

std::string SurveyTrack::isoDate(const Point& p) {
    const std::string date = localDate(p);
    return date.empty() ? date : date + 'Z';
}

std::string SurveyTrack::localDate(const Point& p) {
    char buf[kDateLength];
    return dateDigits(p, buf) ? std::string(buf, sizeof buf) : std::string();
}

std::string SurveyTrack::timeOfDay(const Point& p) {
    // With its designator and zone, ISO 8601's own form of a time of day,
    // and one that GDAL keeps as text: a field it took for a time would be
    // dropped on the way into a Shapefile, which has no such type.
    const std::string date = isoDate(p);
    return date.empty() ? date : date.substr(10);
}

std::vector<double> SurveyTrack::distances() const {
    return along_.size() == points_.size() ? along_ : distancesOf(points_);
}

std::vector<double> SurveyTrack::distancesOf(const std::vector<Point>& points) {
    std::vector<double> along;
    along.reserve(points.size());
    double sum = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            sum += geodesic::distance(points[i - 1].latitude, points[i - 1].longitude,
                                      points[i].latitude, points[i].longitude);
        along.push_back(sum);
    }
    return along;
}

const std::vector<SurveyTrack::Format>& SurveyTrack::formats() {
    static const std::vector<Format> all{Format::Csv, Format::GeoJson, Format::GeoJsonLine,
                                         Format::Kml, Format::Gpx,     Format::GeoPackage};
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
        case Format::GeoPackage:
            return QStringLiteral("gpkg");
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

std::optional<SurveyTrack::Format> SurveyTrack::formatOfFile(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    for (Format f : formats())
        if (f != Format::GeoJsonLine && suffix.compare(extension(f), Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

void SurveyTrack::setColumns(const std::vector<std::optional<std::int32_t>>& byFile) {
    for (Point& p : points_)
        p.column =
            p.file >= 0 && size_t(p.file) < byFile.size() ? byFile[size_t(p.file)] : std::nullopt;
}

namespace {

// Room for the text of a track of n points, asked for at once: grown by
// doubling, a track of tens of thousands of points held its old and its new
// room together for a moment. Room that is not written to costs no memory.
void reserveFor(std::string& out, std::size_t n) {
    out.reserve(out.size() + n * 640 + 4096);
}

}  // namespace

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
        case Format::GeoPackage:
            return geoPackage();
    }
    return {};
}

void SurveyTrack::write(const QString& path, Format format) const {
    durable::writeAll(path, text(format));
}

std::string SurveyTrack::csv() const {
    // A WKT column is the one geometry a GIS's CSV reader (GDAL's, QGIS's)
    // takes without being told; the latitude and longitude beside it serve a
    // spreadsheet. The column types go in the .csvt beside the file.
    std::string out = "WKT,file,position,date,time,latitude,longitude,altitude,distance,column\n";
    reserveFor(out, points_.size());
    const std::vector<double> along = distances();
    for (size_t i = 0; i < points_.size(); ++i) {
        const Point& p = points_[i];
        out += "\"POINT (";
        appendCoordinate(out, p.longitude);
        out += ' ';
        appendCoordinate(out, p.latitude);
        out += ")\",";
        appendInt(out, p.file);
        out += ',';
        appendInt(out, p.position);
        out += ',';
        out += isoDate(p);
        out += ',';
        out += timeOfDay(p);
        out += ',';
        appendCoordinate(out, p.latitude);
        out += ',';
        appendCoordinate(out, p.longitude);
        out += ',';
        if (const auto a = finiteAltitude(p)) appendReal(out, *a);
        out += ',';
        appendMetres(out, along[i]);
        out += ',';
        if (p.column) appendInt(out, *p.column);
        out += '\n';
    }
    return out;
}

std::string SurveyTrack::csvTypes() {
    return "\"WKT\",\"Integer\",\"Integer\",\"DateTime\",\"String\",\"Real\",\"Real\",\"Real\","
           "\"Real\",\"Integer\"\n";
}

std::string SurveyTrack::wgs84Prj() {
    return "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
           "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433],AUTHORITY[\"EPSG\","
           "\"4326\"]]\n";
}

std::string SurveyTrack::geoJson() const {
    std::string whole;
    reserveFor(whole, points_.size());
    geoJsonPieces([&](std::string_view piece) { whole.append(piece); });
    return whole;
}

void SurveyTrack::geoJsonPieces(const std::function<void(std::string_view)>& put) const {
    // A point's run: its text without the numbers is under 200 bytes.
    PieceWriter out(4 * TextCursor::kLongestFixed + 512, put);
    out.append("{\"type\":\"FeatureCollection\",\"name\":\"positions\",\"features\":[");
    const std::vector<double> along = distances();
    for (size_t i = 0; i < points_.size(); ++i) {
        const Point& p = points_[i];
        TextCursor c = out.cursor();
        if (i > 0) c.put(',');
        c.put("\n{\"type\":\"Feature\",\"properties\":{\"file\":");
        c.integer(p.file);
        c.put(",\"position\":");
        c.integer(p.position);
        c.put(",\"date\":");
        char date[kDateLength];
        if (!dateDigits(p, date)) {
            c.put("null,\"time\":null");
        } else {
            // The date in UTC, and its time of day as timeOfDay() gives it.
            c.put('"');
            c.put(std::string_view(date, kDateLength));
            c.put("Z\",\"time\":\"");
            c.put(std::string_view(date + 10, kDateLength - 10));
            c.put("Z\"");
        }
        c.put(",\"altitude\":");
        if (const auto a = finiteAltitude(p))
            putReal(c, *a);
        else
            c.put("null");
        c.put(",\"distance\":");
        c.fixed(along[i], 3);
        c.put(",\"column\":");
        if (p.column)
            c.integer(*p.column);
        else
            c.put("null");
        c.put("},\"geometry\":{\"type\":\"Point\",\"coordinates\":[");
        c.fixed(p.longitude);
        c.put(',');
        c.fixed(p.latitude);
        c.put("]}}");
        out.done(c);
    }
    out.append("\n]}\n");
    out.flush();
}

std::string SurveyTrack::legacyGeoJson() const {
    // The points as "Move to archive" kept them before the track had
    // altitudes, distances and columns, byte for byte.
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
        const std::string date = localDate(p);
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
    reserveFor(out, points_.size());
    if (points_.size() >= 2) {
        out += "\n{\"type\":\"Feature\",\"properties\":{\"name\":\"track\",\"project\":";
        appendInt(out, project_);
        out += ",\"points\":";
        appendInt(out, std::int64_t(points_.size()));
        out += ",\"distance\":";
        appendMetres(out, distances().back());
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
    out += "\n]}\n";
    return out;
}

std::string SurveyTrack::kml() const {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
        "<Document>\n"
        "<name>Project ";
    reserveFor(out, points_.size());
    appendInt(out, project_);
    out += "</name>\n";
    // The types of the points' data, so that a GIS reads numbers as numbers.
    out +=
        "<Schema name=\"positions\" id=\"positions\">\n"
        "<SimpleField name=\"file\" type=\"int\"/>\n"
        "<SimpleField name=\"position\" type=\"int\"/>\n"
        "<SimpleField name=\"date\" type=\"string\"/>\n"
        "<SimpleField name=\"time\" type=\"string\"/>\n"
        "<SimpleField name=\"altitude\" type=\"double\"/>\n"
        "<SimpleField name=\"distance\" type=\"double\"/>\n"
        "<SimpleField name=\"column\" type=\"int\"/>\n"
        "</Schema>\n";
    // Each folder is a layer of its own for a GIS: the line apart from the points.
    if (points_.size() >= 2) {
        out +=
            "<Folder>\n<name>Track</name>\n"
            "<Placemark>\n<name>Track</name>\n<LineString>\n<tessellate>1</tessellate>\n"
            "<coordinates>\n";
        for (const Point& p : points_) {
            appendLonLat(out, p);
            out += "\n";
        }
        out += "</coordinates>\n</LineString>\n</Placemark>\n</Folder>\n";
    }
    out += "<Folder>\n<name>Positions</name>\n";
    const std::vector<double> along = distances();
    const auto data = [&](const char* name, const std::string& value) {
        if (value.empty()) return;
        out += "<SimpleData name=\"";
        out += name;
        out += "\">" + value + "</SimpleData>";
    };
    for (size_t i = 0; i < points_.size(); ++i) {
        const Point& p = points_[i];
        out += "<Placemark><name>";
        appendInt(out, p.file);
        out += "</name>";
        const std::string date = isoDate(p);
        if (!date.empty()) out += "<TimeStamp><when>" + date + "</when></TimeStamp>";
        out += "<ExtendedData><SchemaData schemaUrl=\"#positions\">";
        std::string v;
        appendInt(v, p.file);
        data("file", v);
        v.clear();
        appendInt(v, p.position);
        data("position", v);
        data("date", date);
        data("time", timeOfDay(p));
        v.clear();
        if (const auto a = finiteAltitude(p)) appendReal(v, *a);
        data("altitude", v);
        v.clear();
        appendMetres(v, along[i]);
        data("distance", v);
        v.clear();
        if (p.column) appendInt(v, *p.column);
        data("column", v);
        out += "</SchemaData></ExtendedData><Point><coordinates>";
        appendLonLat(out, p);
        out += "</coordinates></Point></Placemark>\n";
    }
    out += "</Folder>\n</Document>\n</kml>\n";
    return out;
}

std::string SurveyTrack::gpx() const {
    // The position counter, the distance and the column have no GPX element:
    // they go in the point's extensions, under Kemdra's own namespace.
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"Kemdra\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:kemdra=\"urn:kemdra:track:1\">\n"
        "<trk>\n<name>Project ";
    reserveFor(out, points_.size());
    appendInt(out, project_);
    out += "</name>\n<trkseg>\n";
    const std::vector<double> along = distances();
    for (size_t i = 0; i < points_.size(); ++i) {
        const Point& p = points_[i];
        out += "<trkpt lat=\"";
        appendCoordinate(out, p.latitude);
        out += "\" lon=\"";
        appendCoordinate(out, p.longitude);
        out += "\">";
        if (const auto a = finiteAltitude(p)) {
            out += "<ele>";
            appendReal(out, *a);
            out += "</ele>";
        }
        const std::string date = isoDate(p);
        if (!date.empty()) out += "<time>" + date + "</time>";
        out += "<name>";
        appendInt(out, p.file);
        out += "</name><extensions><kemdra:position>";
        appendInt(out, p.position);
        out += "</kemdra:position><kemdra:distance>";
        appendMetres(out, along[i]);
        out += "</kemdra:distance>";
        if (!date.empty()) out += "<kemdra:time>" + timeOfDay(p) + "</kemdra:time>";
        if (p.column) {
            out += "<kemdra:column>";
            appendInt(out, *p.column);
            out += "</kemdra:column>";
        }
        out += "</extensions></trkpt>\n";
    }
    out += "</trkseg>\n</trk>\n</gpx>\n";
    return out;
}

std::string SurveyTrack::geoPackage() const {
    using geopackage::Type;
    geopackage::Layer positions{"positions",
                                geopackage::Layer::Geometry::Point,
                                {{"file", Type::Integer},
                                 {"position", Type::Integer},
                                 {"date", Type::DateTime},
                                 {"time", Type::Text},
                                 {"altitude", Type::Real},
                                 {"distance", Type::Real},
                                 {"column", Type::Integer}},
                                {}};
    const std::vector<double> along = distances();
    positions.rows.reserve(points_.size());
    for (size_t i = 0; i < points_.size(); ++i) {
        const Point& p = points_[i];
        const std::string date = localDate(p);
        geopackage::Layer::Row row{{{p.longitude, p.latitude}}, {}};
        row.values.push_back(std::int64_t(p.file));
        row.values.push_back(std::int64_t(p.position));
        row.values.push_back(date.empty() ? geopackage::Value{} : date + ".000Z");
        row.values.push_back(date.empty() ? geopackage::Value{} : timeOfDay(p));
        const auto altitude = finiteAltitude(p);
        row.values.push_back(altitude ? geopackage::Value{*altitude} : geopackage::Value{});
        row.values.push_back(std::round(along[i] * 1000) / 1000);
        row.values.push_back(p.column ? geopackage::Value{std::int64_t(*p.column)}
                                      : geopackage::Value{});
        positions.rows.push_back(std::move(row));
    }
    geopackage::Layer line{
        "track",
        geopackage::Layer::Geometry::LineString,
        {{"project", Type::Integer}, {"points", Type::Integer}, {"distance", Type::Real}},
        {}};
    if (points_.size() >= 2) {
        geopackage::Layer::Row row;
        for (const Point& p : points_) row.shape.emplace_back(p.longitude, p.latitude);
        row.values = {std::int64_t(project_), std::int64_t(points_.size()),
                      std::round(along.back() * 1000) / 1000};
        line.rows.push_back(std::move(row));
    }
    // The last change is the survey's own last time, so that the same track
    // makes the same file.
    std::string last;
    for (const Point& p : points_) last = std::max(last, localDate(p));
    return geopackage::build({positions, line},
                             (last.empty() ? std::string("1970-01-01T00:00:00") : last) + ".000Z");
}
