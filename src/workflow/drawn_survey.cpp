/*
 * Replays the drawing of a project's traced pictures without drawing them and keeps what it would
 * have put there: each dot with its record's date, place, durations and pixel, plus the survey
 * track. One pass over the position files, in number order, fills both lists, since each channel's
 * pixel and the previous position counter carry over from file to file. The two exports then work
 * from the stored soundings alone and split the channel code index back into its parts. A sounding
 * without coordinates or without a valid date is still exported, with those fields empty.
 */
#include "workflow/drawn_survey.h"

#include <QDate>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "pictures/trace_place.h"
#include "positions/position_file.h"
#include "positions/prepared_block.h"
#include "records/channel_codes.h"
#include "records/geo_package.h"
#include "records/operator_messages.h"

namespace {

// With no precision given, to_chars writes the fewest digits that read back as the same double,
// with "." whatever the locale. Fixed form can need over 300 characters for very large or very
// small values, hence the 400. It adds no terminating zero, so the end comes from result.ptr.
void appendShortest(std::string& out, double value) {
    char buf[400];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    out.append(buf, result.ptr);
}

// "2022-03-05T09:07:00" of a sounding's record, "" when it makes no date.
std::string dateOf(const Sounding& s) {
    // Borrows the track's own date check and format, so that a sounding and a track point of the
    // same moment read alike.
    TrackPoint p;
    p.day = s.day;
    p.month = s.month;
    p.year = s.year;
    p.hours = s.hours;
    p.minutes = s.minutes;
    return SurveyTrack::isoDate(p);
}

}  // namespace

DrawnSurvey DrawnSurvey::read(const WorkPaths& paths, std::int32_t project,
                              const ControlRecord& settings, const NumberFormat& fmt,
                              const std::vector<int>& channels, ProgressSink* progress) {
    const QString folder = paths.inProject(project);
    if (!QFileInfo(folder).isDir())
        throw KemdraError(messages::missingProjectFolder(folder, project));
    // The count also sets the names: a folder of 5 files is read as numbers 0 to 4.
    const std::int32_t count = folders::countFiles(folder);
    bool wanted[36] = {};
    // An empty list selects all 36 codes; a number outside 0 to 35 matches nothing, and a repeated
    // one changes nothing.
    for (int i = 0; i < 36; ++i)
        wanted[i] = channels.empty() || std::count(channels.begin(), channels.end(), i) > 0;

    std::string storage;
    ChannelRecords record;
    NavValues nav;
    // Each call overwrites storage, record and nav, so what one file gave must be used before the
    // next load.
    const auto load = [&](std::int32_t n) {
        const QString file = paths.positionFile(project, n);
        positionfile::requirePresent(file, count);
        const std::string_view text = positionfile::load(file, storage, count, record, nav);
        return text;
    };
    // The scale needs the last position counter ("Poz" steps across the
    // picture): the last file is read first.
    std::int32_t nowpoz = 0;
    // An empty folder skips this read and the loop below, and the survey comes out without
    // soundings.
    if (count > 0) {
        load(count - 1);
        // Indices 2, 2, 3 are the last of a file's 36 records, code 12 x 2 + 4 x 2 + 3 = 35.
        nowpoz = record[2][2][3][Field::Position];
    }
    const TraceScale scale = trace::scaleOf(settings, settings[Slot::Width], count, nowpoz);
    const trace::TracePlacement place = trace::placementOf(settings, scale);
    const double velocity = settings[Slot::Velocity];

    DrawnSurvey survey;
    std::vector<TrackPoint> points;
    std::vector<std::int32_t> leftOut;
    std::vector<std::optional<std::int32_t>> columns;
    columns.reserve(size_t(count));
    // Every channel keeps a pixel of its own, moved on from where the previous position left it;
    // all start at the same origin.
    std::vector<trace::Pixel> at(36, trace::Pixel{place.x0, place.y0});
    std::int32_t prevpoz = 0;
    double block[Block::kCount];
    for (std::int32_t n = 0; n < count; ++n) {
        const std::string_view text = load(n);
        const double r = nav[Nav::CornerZ] * kProjection;
        // The cosine or sine of an infinite or NaN angle is NaN, which would spread into every
        // projected value of this position.
        if (!std::isfinite(std::cos(r)) || !std::isfinite(std::sin(r)))
            throw KemdraError(
                QStringLiteral("%1, line 793: the angle CornerZ is too large to project")
                    .arg(displayPath(paths.positionFile(project, n))));
        const TrackPoint point = positionfile::trackPoint(n, record, nav);
        const bool placed = positionfile::placed(text, point);
        if (placed)
            points.push_back(point);
        else
            leftOut.push_back(n);
        for (int p = 0; p < 3; ++p)
            for (int g = 0; g < 3; ++g)
                for (int c = 0; c < 4; ++c) {
                    // The step is taken before the wanted test: channel 0 must give a column for
                    // each position even when its soundings are not asked for. So columns has one
                    // entry per file, also for those in leftOut, and its index is the file number.
                    const int i = channelIndex(p, g, c);
                    preparedblock::values(record, nav, p, g, c, prevpoz, fmt, block);
                    at[size_t(i)] = trace::stepOf(place, block, at[size_t(i)]);
                    if (i == 0) columns.push_back(at[0].x);
                    if (!wanted[i]) continue;
                    const std::int32_t* R = record[p][g][c];
                    // A pair takes two block entries, vertical at f and horizontal at f + 1, hence
                    // the step of 2. Settings and channel decide which pair comes first.
                    for (int f = trace::firstPairOf(settings, i); f <= Block::LastPair; f += 2) {
                        const auto dot = trace::dotOf(place, block, f, at[size_t(i)]);
                        if (!dot) continue;
                        Sounding s;
                        s.file = n;
                        s.day = R[Field::Day];
                        s.month = R[Field::Month];
                        s.year = R[Field::Year];
                        s.hours = R[Field::Hours];
                        s.minutes = R[Field::Minutes];
                        if (placed) {
                            s.latitude = nav[Nav::Latitude];
                            s.longitude = nav[Nav::Longitude];
                        }
                        s.code = i;
                        // With f at FirstPair + 4 this is pair 3, and its duration is field 4 of
                        // the record.
                        s.pair = (f - Block::FirstPair) / 2 + 1;
                        s.duration = R[f - Block::FirstPair];
                        // The cast drops any fraction, while the depth is worked out from the
                        // block's own value. The divisor turns microseconds into seconds and
                        // halves the way there and back: -1000 at 1500 m/s gives 0.75 m.
                        s.vertical = std::int32_t(block[f]);
                        s.horizontal = std::int32_t(block[f + 1]);
                        // Below the track point, as the picture draws a dot whose vertical
                        // part is negative (an echo from under an instrument pointing down).
                        s.depth = -block[f] * velocity / 2000000.0;
                        s.column = dot->x;
                        s.row = dot->y;
                        survey.soundings_.push_back(s);
                    }
                }
        // Set only after all 36 channels, so that each of them is stepped against the counter of
        // the position before; the first position is stepped against 0.
        prevpoz = record[2][2][3][Field::Position];
        if (progress) progress->progress(ProgressStage::ReadingPositions, n + 1, count);
    }
    survey.track_ = SurveyTrack(project, std::move(points), std::move(leftOut));
    survey.track_.setColumns(columns);
    return survey;
}

std::string DrawnSurvey::csv() const {
    std::string out =
        "WKT,file,date,time,latitude,longitude,code,pulse,gain,channel,pair,duration,vertical,"
        "horizontal,depth,column,row\n";
    char buf[64];
    for (const Sounding& s : soundings_) {
        // WKT puts x first, so longitude precedes latitude. The quotes keep the point one field;
        // without a place the field stays empty but its comma is still written.
        if (s.latitude && s.longitude) {
            out += "\"POINT (";
            appendShortest(out, *s.longitude);
            out += ' ';
            appendShortest(out, *s.latitude);
            out += ")\"";
        }
        out += ',';
        NumberFormat::appendInt(out, s.file);
        out += ',';
        const std::string date = dateOf(s);
        // The test is needed because substr(10) throws on an empty string. A record without a date
        // leaves both columns empty.
        out += date + ',' + (date.empty() ? std::string() : date.substr(10)) + ',';
        if (s.latitude) appendShortest(out, *s.latitude);
        out += ',';
        if (s.longitude) appendShortest(out, *s.longitude);
        out += ',';
        out += Namearr[size_t(s.code)];
        // Undoes 12 p + 4 g + c: code 30 gives pulse 2, gain 1, channel 2.
        for (std::int64_t v :
             {std::int64_t(s.code / 12), std::int64_t(s.code / 4 % 3), std::int64_t(s.code % 4),
              std::int64_t(s.pair), std::int64_t(s.duration), std::int64_t(s.vertical),
              std::int64_t(s.horizontal)}) {
            out += ',';
            NumberFormat::appendInt(out, v);
        }
        // Depths to the millimetre: a microsecond is 0.75 mm at 1500 m/s.
        std::snprintf(buf, sizeof buf, ",%.4f", s.depth);
        out += buf;
        for (std::int64_t v : {std::int64_t(s.column), std::int64_t(s.row)}) {
            out += ',';
            NumberFormat::appendInt(out, v);
        }
        out += '\n';
    }
    return out;
}

std::string DrawnSurvey::csvTypes() {
    // One type for each of the 17 columns of csv(), in the same order; a column added there needs
    // its type here.
    return "\"WKT\",\"Integer\",\"DateTime\",\"String\",\"Real\",\"Real\",\"String\",\"Integer\","
           "\"Integer\",\"Integer\",\"Integer\",\"Integer\",\"Integer\",\"Integer\",\"Real\","
           "\"Integer\",\"Integer\"\n";
}

std::string DrawnSurvey::geoPackage() const {
    using geopackage::Type;
    // Row values are matched to these fields by position, so both lists must change together.
    // Latitude and longitude are no fields here: they go into the row's shape.
    geopackage::Layer layer{"soundings",
                            geopackage::Layer::Geometry::Point,
                            {{"file", Type::Integer},
                             {"date", Type::DateTime},
                             {"time", Type::Text},
                             {"code", Type::Text},
                             {"pulse", Type::Integer},
                             {"gain", Type::Integer},
                             {"channel", Type::Integer},
                             {"pair", Type::Integer},
                             {"duration", Type::Integer},
                             {"vertical", Type::Integer},
                             {"horizontal", Type::Integer},
                             {"depth", Type::Real},
                             {"column", Type::Integer},
                             {"row", Type::Integer}},
                            {}};
    layer.rows.reserve(soundings_.size());
    std::string last;
    for (const Sounding& s : soundings_) {
        geopackage::Layer::Row row;
        if (s.latitude && s.longitude) row.shape.emplace_back(*s.longitude, *s.latitude);
        const std::string date = dateOf(s);
        // Dates in this form sort as text in order of time, and an empty one sorts before all
        // others, so last ends as the latest date found.
        last = std::max(last, date);
        const auto text = [](const std::string& t) {
            // A missing date becomes a default Value instead of an empty text.
            return t.empty() ? geopackage::Value{} : geopackage::Value{t};
        };
        row.values = {std::int64_t(s.file),
                      text(date.empty() ? date : date.substr(0, 19) + ".000Z"),
                      text(date.empty() ? date : date.substr(10)),
                      std::string(Namearr[size_t(s.code)]),
                      std::int64_t(s.code / 12),
                      std::int64_t(s.code / 4 % 3),
                      std::int64_t(s.code % 4),
                      std::int64_t(s.pair),
                      std::int64_t(s.duration),
                      std::int64_t(s.vertical),
                      std::int64_t(s.horizontal),
                      s.depth,
                      std::int64_t(s.column),
                      std::int64_t(s.row)};
        layer.rows.push_back(std::move(row));
    }
    // The time stamp comes from the soundings, not from the clock, with the start of 1970 when
    // none has a date. Cutting at 19 characters removes the fallback's "Z" before ".000Z" is
    // added.
    return geopackage::build(
        {layer},
        (last.empty() ? std::string("1970-01-01T00:00:00Z") : last).substr(0, 19) + ".000Z");
}
