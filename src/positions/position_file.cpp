#include "positions/position_file.h"

#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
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
bool quickInt(const char*& p, const char* end, std::int32_t& out, std::size_t longest) {
    // Most lines are one to eight digits and the line's end: eight bytes are
    // looked at together, their digits found and worked into the value at
    // once (a line ends in CR or LF, neither of them a digit).
    if (end - p >= 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, p, sizeof chunk);
        // Each byte less '0': a digit is then below 10; a byte that is not a
        // digit gets its high bit set here (a carry only ever reaches the
        // bytes after the first that is not one).
        const std::uint64_t x = chunk ^ 0x3030303030303030ull;
        const std::uint64_t other = ((x + 0x7676767676767676ull) | x) & 0x8080808080808080ull;
        if (other != 0) {
            const int digits = std::countr_zero(other) >> 3;
            const char stop = p[digits];
            if (digits > 0 && (stop == '\r' || stop == '\n')) {
                // The digits as the last ones of eight, zeros before them;
                // the first byte (the first digit) is the lowest.
                std::uint64_t v = x << (8 * (8 - digits));
                v = (v * 10) + (v >> 8);
                v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
                     (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
                    32;
                out = std::int32_t(v);
                p = pastLineEnd(p + digits, end);
                return true;
            }
        }
    }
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
    if (longest != 0 && std::size_t(q - p) > longest) return false;
    if (negative) v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return false;
    out = std::int32_t(v);
    p = pastLineEnd(q, end);
    return true;
}

// A line longer than the reader takes, met where the text was not cut to the
// lines a position file may hold: the file is read again the careful way.
struct LineTooLong {};

// The text of a position file from where reading stands, split by the file
// layer's rules; the quick reading takes most lines itself and moves past them.
struct Lines {
    textfile::TextLines text;
    // The longest line taken, 0 when the text was read with its lines checked.
    std::size_t longest = 0;
    // The next whole line, for whatever the quick reading does not take.
    std::string_view next() {
        std::string_view line;
        text.next(line);
        if (longest != 0 && line.size() > longest) throw LineTooLong{};
        return line;
    }
};

// Lines 1 to 792: the channel records, each line an integer.
void parseRecords(const QString& path, Lines& lines, ChannelRecords& record) {
    // The 792 values one after the other, where reading stands kept at hand
    // (the general reader takes it over for a line the quick one leaves).
    std::int32_t* const values = &record[0][0][0][0];
    constexpr int kValues = int(sizeof(ChannelRecords) / sizeof(std::int32_t));
    const char* p = lines.text.position();
    const char* const end = lines.text.end();
    for (int k = 0; k < kValues; ++k) {
        if (p >= end) {  // no more lines: the rest reads as 0
            std::fill(values + k, values + kValues, 0);
            break;
        }
        if (quickInt(p, end, values[k], lines.longest)) continue;
        lines.text.position() = p;
        const std::string_view line = lines.next();
        p = lines.text.position();
        if (!NumberFormat::parseInt(line, values[k]))
            throw KemdraError(
                textfile::lineMessage(path, k + 1, line, NumberFormat::intProblem(line)));
    }
    lines.text.position() = p;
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

// The record from the text; longest bounds each line taken (0: the text was
// cut to its lines and checked as it was read).
void parseText(const QString& path, std::string_view text, ChannelRecords& record, NavValues& nav,
               std::size_t longest) {
    textfile::refuseUtf16(path, text.data(), text.size());
    Lines lines{textfile::TextLines(text), longest};
    parseRecords(path, lines, record);
    parseNav(path, lines, nav);
}

void parse(const QString& path, std::string_view text, ChannelRecords& record, NavValues& nav) {
    parseText(path, text, record, nav, 0);
}

bool quickLoad(const QString& path, std::string& storage, std::string_view& text,
               ChannelRecords& record, NavValues& nav) {
    // A position file is a few kilobytes: read whole in one go, without
    // looking for its line ends first, as the parse finds them anyway and
    // checks the length of each line it takes.
    constexpr std::size_t kQuick = std::size_t(1) << 16;
    if (storage.size() < kQuick) storage.resize(kQuick);
    {
        textfile::PlainFile file(path);
        if (!file.isOpen() || file.size() >= std::int64_t(storage.size())) return false;
        const long long n = file.readSome(storage.data(), storage.size());
        // A plain file gives less than was asked only at its end.
        if (n < 0 || std::size_t(n) >= storage.size()) return false;
        text = std::string_view(storage.data(), std::size_t(n));
    }
    try {
        parseText(path, text, record, nav, Processor::kPositionLineLength);
    } catch (const KemdraError&) {
        return false;
    } catch (const LineTooLong&) {
        return false;
    }
    return true;
}

std::string_view load(const QString& path, std::string& storage, std::int32_t count,
                      ChannelRecords& record, NavValues& nav) {
    std::string_view text;
    if (quickLoad(path, storage, text, record, nav)) return text;
    text = read(path, storage, count);
    parse(path, text, record, nav);
    return text;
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
