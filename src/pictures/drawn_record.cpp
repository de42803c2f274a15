/*
 * Turns what a merged picture was drawn with into JSON text and back, and finds track points by
 * column. On the way out, jsonPieces() lets Qt write everything but the track, then splices in the
 * points, and json() collects its pieces into one array. On the way in, fromJson() passes the
 * numbers through intOf() and realOf() and gives up on the whole record at the first required one
 * that fails. A channel is recognised by its code alone; the pulse, gain, channel and colour
 * written beside it follow from its index and are not read back.
 */
#include "pictures/drawn_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "pictures/drawing_surface.h"
#include "records/channel_codes.h"
#include "records/text_cursor.h"

namespace {

// Every field a record holds, so that a record missing one is none.
std::optional<std::int32_t> intOf(const QJsonObject& o, const char* key) {
    // An absent key yields an undefined value, which isDouble() refuses just as it refuses a
    // string or a bool.
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // The range is tested before the cast because converting a double outside the target's range
    // is undefined. 3.0 passes as 3, while 2.5 is refused since its floor is 2.
    if (d != std::floor(d) || d < std::numeric_limits<std::int32_t>::min() ||
        d > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(d);
}

std::optional<double> realOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble() || !std::isfinite(v.toDouble())) return std::nullopt;
    return v.toDouble();
}

// Each part is padded to two hex digits, so 255, 128, 0 becomes #ff8000. The alpha is left out.
QString colourName(QRgb c) {
    return QStringLiteral("#%1%2%3")
        .arg(qRed(c), 2, 16, QLatin1Char('0'))
        .arg(qGreen(c), 2, 16, QLatin1Char('0'))
        .arg(qBlue(c), 2, 16, QLatin1Char('0'));
}

}  // namespace

QRgb DrawnRecord::colourOf(int codeIndex) {
    switch (codeIndex % 4) {
        case 0:
            return colours::Red;
        case 1:
            return colours::Orange;
        case 2:
            return colours::Green;
        case 3:
            return colours::Blue;
        // Reached only by a negative index that is not a multiple of 4, since the remainder then
        // keeps the minus sign.
        default:
            return colours::Black;
    }
}

// Walks the flags upwards, so the indices come out ascending; any non-zero flag counts as chosen.
std::vector<int> DrawnRecord::channels() const {
    std::vector<int> merged;
    for (std::size_t i = 0; i < drawn.channels.size(); ++i)
        if (drawn.channels[i] != 0) merged.push_back(int(i));
    return merged;
}

QByteArray DrawnRecord::json() const {
    QByteArray whole;
    // An estimate that saves regrowing the array while pieces arrive; a longer text still fits, as
    // append() grows it.
    whole.reserve(qsizetype(track.size()) * 160 + 1024);
    jsonPieces(
        [&](std::string_view piece) { whole.append(piece.data(), qsizetype(piece.size())); });
    return whole;
}

void DrawnRecord::jsonPieces(const std::function<void(std::string_view)>& put) const {
    QJsonObject o;
    QJsonArray settings;
    for (std::int32_t v : drawn.settings) settings.append(v);
    o.insert(QStringLiteral("settings"), settings);
    o.insert(QStringLiteral("width"), drawn.width);
    o.insert(QStringLiteral("height"), drawn.height);
    o.insert(QStringLiteral("numFiles"), drawn.numFiles);
    o.insert(QStringLiteral("nowpoz"), drawn.nowpoz);
    o.insert(QStringLiteral("merged"), drawn.merged);
    QJsonArray channelList;
    for (int i : channels()) {
        QJsonObject c;
        c.insert(QStringLiteral("code"), QLatin1String(Namearr[std::size_t(i)]));
        // The index is pulse * 12 + gain * 4 + channel: 17 gives pulse 1, gain 1, channel 1.
        c.insert(QStringLiteral("pulse"), i / 12);
        c.insert(QStringLiteral("gain"), (i / 4) % 3);
        c.insert(QStringLiteral("channel"), i % 4);
        c.insert(QStringLiteral("colour"), colourName(colourOf(i)));
        channelList.append(c);
    }
    o.insert(QStringLiteral("channels"), channelList);
    // The track is written by hand, point after point: as a tree of JSON
    // values a survey of tens of thousands of positions cost tens of
    // megabytes for a moment, more than the whole drawing needs.
    o.insert(QStringLiteral("track"), QJsonArray());
    const QByteArray frame = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // Must match the compact form exactly, without spaces. The search cannot stop inside a string
    // value, because quotes there are written with a backslash before them.
    const QByteArray placeholder = "\"track\":[]";
    const qsizetype at = frame.indexOf(placeholder);
    // The points go in place of the placeholder, a piece of a few hundred
    // kilobytes at a time.
    PieceWriter out(512, put);
    out.append(std::string_view(frame.constData(), size_t(at)));
    out.append("\"track\":[");
    for (std::size_t i = 0; i < track.size(); ++i) {
        const TrackPoint& t = track[i];
        TextCursor c = out.cursor();
        if (i > 0) c.put(',');
        // The keys in the order a JSON object of Qt's writes them (by name).
        c.put('{');
        // A point without a column has the key left out instead of a null; fromJson() then finds
        // none and leaves the column empty again.
        if (t.column) {
            c.put("\"column\":");
            c.integer(*t.column);
            c.put(',');
        }
        c.put("\"day\":");
        c.integer(t.day);
        c.put(",\"file\":");
        c.integer(t.file);
        c.put(",\"hours\":");
        c.integer(t.hours);
        c.put(",\"latitude\":");
        c.shortest(t.latitude);
        c.put(",\"longitude\":");
        c.shortest(t.longitude);
        c.put(",\"minutes\":");
        c.integer(t.minutes);
        c.put(",\"month\":");
        c.integer(t.month);
        c.put(",\"position\":");
        c.integer(t.position);
        c.put(",\"year\":");
        c.integer(t.year);
        c.put('}');
        out.done(c);
    }
    out.append("]");
    // The rest of the frame follows the placeholder: keys sort by name, so it holds the width and
    // the closing brace.
    const qsizetype after = at + placeholder.size();
    out.append(std::string_view(frame.constData() + after, size_t(frame.size() - after)));
    out.append("\n");
    out.flush();
}

std::optional<DrawnRecord> DrawnRecord::fromJson(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    DrawnRecord r;
    const QJsonArray settings = o.value(QStringLiteral("settings")).toArray();
    // A missing or non-array value becomes an empty array and fails here too. The exact count also
    // keeps the index below within the settings.
    if (settings.size() != qsizetype(r.drawn.settings.size())) return std::nullopt;
    for (qsizetype i = 0; i < settings.size(); ++i) {
        // Wrapped in an object of one key so that intOf() applies the same whole-number and range
        // checks to an array element.
        const QJsonObject one{{QStringLiteral("v"), settings[i]}};
        const std::optional<std::int32_t> v = intOf(one, "v");
        if (!v) return std::nullopt;
        r.drawn.settings[std::size_t(i)] = *v;
    }
    const auto width = intOf(o, "width"), height = intOf(o, "height"),
               numFiles = intOf(o, "numFiles"), nowpoz = intOf(o, "nowpoz");
    if (!width || !height || !numFiles || !nowpoz || !o.value(QStringLiteral("merged")).isBool())
        return std::nullopt;
    r.drawn.width = *width;
    r.drawn.height = *height;
    r.drawn.numFiles = *numFiles;
    r.drawn.nowpoz = *nowpoz;
    r.drawn.merged = o.value(QStringLiteral("merged")).toBool();
    for (const QJsonValue& c : o.value(QStringLiteral("channels")).toArray()) {
        const QString code = c.toObject().value(QStringLiteral("code")).toString();
        std::size_t i = 0;
        while (i < Namearr.size() && code != QLatin1String(Namearr[i])) ++i;
        // A code that is not in the table refuses the whole record instead of dropping one
        // channel. A code listed twice just sets the same flag again.
        if (i == Namearr.size()) return std::nullopt;
        r.drawn.channels[i] = 1;
    }
    for (const QJsonValue& v : o.value(QStringLiteral("track")).toArray()) {
        const QJsonObject pt = v.toObject();
        TrackPoint t;
        const auto file = intOf(pt, "file"), position = intOf(pt, "position"),
                   day = intOf(pt, "day"), month = intOf(pt, "month"), year = intOf(pt, "year"),
                   hours = intOf(pt, "hours"), minutes = intOf(pt, "minutes");
        const auto latitude = realOf(pt, "latitude"), longitude = realOf(pt, "longitude");
        if (!file || !position || !day || !month || !year || !hours || !minutes || !latitude ||
            !longitude)
            return std::nullopt;
        // The column goes in unchecked, as it is the one optional value: a point without it is
        // kept, and nearestPoint() passes over it.
        t = {
            *file, *position,          *day, *month, *year, *hours, *minutes, *latitude, *longitude,
            {},    intOf(pt, "column")};
        r.track.push_back(t);
    }
    return r;
}

std::optional<std::size_t> DrawnRecord::nearestPoint(int x) const {
    std::optional<std::size_t> best;
    std::int64_t bestDistance = 0;
    for (std::size_t i = 0; i < track.size(); ++i) {
        if (!track[i].column) continue;
        // Widened to 64 bits first, so that the difference of two far apart columns cannot
        // overflow.
        const std::int64_t d = std::llabs(std::int64_t(*track[i].column) - x);
        // Strictly less keeps the earlier point on a tie: with columns 10 and 14 and x 12, both
        // lie 2 away and the first in the track stays.
        if (!best || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}
