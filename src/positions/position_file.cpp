#include "positions/position_file.h"

#include <QFileInfo>
#include <cmath>
#include <limits>

#include "fs/kemdra_error.h"
#include "fs/line_reader.h"
#include "fs/plain_file.h"
#include "processor/processor.h"
#include "records/number_format.h"

namespace {

const char* const kNavNames[Nav::kCount] = {"CornerZ",  "DirectionN", "Pressure", "Height",
                                            "Latitude", "Longitude",  "Altitude"};

using textfile::pastLineEnd;

// The plain integer line that almost every line of a position file is, read
// in one sweep: blanks, a sign, up to ten digits, blanks, the line's end. On
// success p moves past the line; anything else leaves p for the general reader.
bool quickInt(const char*& p, const char* end, std::int32_t& out) {
    const char* q = p;
    while (q < end && (*q == ' ' || *q == '\t')) ++q;
    bool negative = false;
    if (q < end && (*q == '-' || *q == '+')) negative = *q++ == '-';
    const char* digits = q;
    // Ten digits at most (more are never a 32-bit value, or have leading
    // zeros the general reader takes): one bound for the loop to check.
    const char* stop = end - q > 10 ? q + 10 : end;
    std::int64_t v = 0;
    for (unsigned digit; q < stop && (digit = unsigned(*q) - '0') < 10u; ++q) v = v * 10 + digit;
    if (q == digits) return false;
    while (q < end && (*q == ' ' || *q == '\t')) ++q;
    if (q < end && !textfile::isLineEnd(*q)) return false;
    if (negative) v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return false;
    out = std::int32_t(v);
    p = pastLineEnd(q, end);
    return true;
}

// The text of a position file from where reading stands, split by the file
// layer's rules; the quick reading takes most lines itself and moves past them.
struct Lines {
    textfile::TextLines text;
    // The next whole line, for whatever the quick reading does not take.
    std::string_view next() {
        std::string_view line;
        text.next(line);
        return line;
    }
};

// Lines 1 to 792: the channel records, each line an integer.
void parseRecords(const QString& path, Lines& lines, ChannelRecords& record) {
    int lineNumber = 0;
    for (auto& pulse : record)
        for (auto& gain : pulse)
            for (auto& channel : gain)
                for (std::int32_t& slot : channel) {
                    if (lines.text.atEnd()) {  // no more lines: the rest reads as 0
                        slot = 0;
                        continue;
                    }
                    ++lineNumber;
                    if (quickInt(lines.text.position(), lines.text.end(), slot)) continue;
                    const std::string_view line = lines.next();
                    if (!NumberFormat::parseInt(line, slot))
                        throw KemdraError(textfile::lineMessage(path, lineNumber, line,
                                                                NumberFormat::intProblem(line)));
                }
}

// Lines 793 to 799: the navigation values.
void parseNav(const QString& path, Lines& lines, NavValues& nav) {
    for (int i = 0; i < Nav::kCount; ++i) {
        if (lines.text.atEnd())
            throw KemdraError(
                QStringLiteral("%1: the file ends before line %2, where the navigation "
                               "value %3 was expected (a position file has 799 lines)")
                    .arg(displayPath(path))
                    .arg(793 + i)
                    .arg(QLatin1String(kNavNames[i])));
        const std::string_view line = lines.next();
        const double value = NumberFormat::parseNav(line);
        // An overflowing value (1e400) would go on as "Infinity" into the
        // prepared files and stop the drawing there, far from its cause.
        if (!std::isfinite(value))
            throw KemdraError(textfile::lineMessage(path, 793 + i, line, "is not a finite number"));
        nav[i] = value;
    }
}

// A place on earth: finite, latitude within 90 and longitude within 180
// degrees of the origin.
bool hasPlace(const TrackPoint& p) {
    return std::isfinite(p.latitude) && std::isfinite(p.longitude) && std::fabs(p.latitude) <= 90 &&
           std::fabs(p.longitude) <= 180;
}

// The text of the navigation line `index` of a position file (after its 792
// channel lines), "" when the text ends before it.
std::string_view navLine(std::string_view text, int index) {
    const int wanted = 3 * 3 * 4 * Field::kCount + index;  // lines before it
    textfile::TextLines lines(text);
    std::string_view line;
    for (int n = 0; n < wanted; ++n)
        if (!lines.next(line)) return {};
    return lines.next(line) ? line : std::string_view();
}

}  // namespace

namespace positionfile {

void requirePresent(const QString& path, std::int32_t count) {
    const QFileInfo info(path);
    if (info.isDir())
        throw KemdraError(QStringLiteral("%1 is a folder, where a position file was expected: "
                                         "a project folder holds the position files 0.txt "
                                         "to %2.txt and nothing else")
                              .arg(displayPath(path))
                              .arg(count - 1));
    // Anything else there (a pipe, a device) is refused by the reader, which
    // never waits on it.
    if (!info.exists())
        throw KemdraError(QStringLiteral("%1 does not exist: the project folder holds %2 "
                                         "files, so it must hold the position files 0.txt "
                                         "to %3.txt and nothing else")
                              .arg(displayPath(path))
                              .arg(count)
                              .arg(count - 1));
}

std::string_view read(const QString& path, std::string& storage, std::int32_t count) {
    std::string_view text;
    if (textfile::readInto(path, storage, text, Processor::kPositionLines,
                           Processor::kPositionLineLength))
        return text;
    requirePresent(path, count);
    storage = textfile::readAll(path);  // throws with the reason
    return storage;
}

void parse(const QString& path, std::string_view text, ChannelRecords& record, NavValues& nav) {
    textfile::refuseUtf16(path, text.data(), text.size());
    Lines lines{textfile::TextLines(text)};
    parseRecords(path, lines, record);
    parseNav(path, lines, nav);
}

TrackPoint trackPoint(std::int32_t n, const ChannelRecords& record, const NavValues& nav) {
    const std::int32_t* r = record[0][0][0];
    TrackPoint point;
    point.file = n;
    point.position = r[Field::Position];
    point.day = r[Field::Day];
    point.month = r[Field::Month];
    point.year = r[Field::Year];
    point.hours = r[Field::Hours];
    point.minutes = r[Field::Minutes];
    point.latitude = nav[Nav::Latitude];
    point.longitude = nav[Nav::Longitude];
    point.altitude = nav[Nav::Altitude];
    return point;
}

bool placed(std::string_view text, const TrackPoint& point) {
    // A coordinate other than 0 was read from a number; only a 0 needs its line
    // looked at again.
    return hasPlace(point) &&
           (point.latitude != 0 || NumberFormat::navHasNumber(navLine(text, Nav::Latitude))) &&
           (point.longitude != 0 || NumberFormat::navHasNumber(navLine(text, Nav::Longitude)));
}

}  // namespace positionfile
