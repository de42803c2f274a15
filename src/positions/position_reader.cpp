#include <QFileInfo>
#include <cmath>
#include <limits>

#include "positions/position_feed.h"
#include "processor/processor.h"
#include "records/kemdra_error.h"
#include "records/text_file.h"

namespace {

const char* const kNavNames[Nav::kCount] = {"CornerZ",  "DirectionN", "Pressure", "Height",
                                            "Latitude", "Longitude",  "Altitude"};

// Past the end of the line that ends at p (CR LF, LF or CR), or end.
const char* pastLineEnd(const char* p, const char* end) {
    if (p == end) return end;
    return (*p == '\r' && p + 1 < end && p[1] == '\n') ? p + 2 : p + 1;
}

// The plain integer line that almost every line of a position file is, read
// in one sweep: blanks, a sign, up to ten digits, blanks, the line's end. On
// success p moves past the line; anything else leaves p for the general reader.
bool quickInt(const char*& p, const char* end, std::int32_t& out) {
    const char* q = p;
    while (q < end && (*q == ' ' || *q == '\t')) ++q;
    bool negative = false;
    if (q < end && (*q == '-' || *q == '+')) negative = *q++ == '-';
    const char* digits = q;
    std::int64_t v = 0;
    while (q < end && q - digits < 10 && unsigned(*q - '0') < 10u) v = v * 10 + (*q++ - '0');
    if (q == digits) return false;
    while (q < end && (*q == ' ' || *q == '\t')) ++q;
    if (q < end && *q != '\r' && *q != '\n') return false;
    if (negative) v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return false;
    out = std::int32_t(v);
    p = pastLineEnd(q, end);
    return true;
}

}  // namespace

void Processor::ReadFile() {
    const QString path = paths_.positionFile(Vararr[Slot::Project], pass_.factual);
    std::string_view text;
    if (!textfile::readInto(path, positionStorage_, text, kPositionLines, kPositionLineLength))
        textfile::readAll(path);  // throws with the reason
    parsePosition(path, text);
}

void Processor::parsePosition(const QString& path, std::string_view text) {
    parsePositionText(path, text, position_.inarrey, position_.georead);
}

void parsePositionText(const QString& path, std::string_view text, ChannelRecords& record,
                       NavValues& nav) {
    textfile::refuseUtf16(path, text.data(), text.size());
    const char* p = text.data();
    const char* const end = p + text.size();
    if (text.size() >= 3 && static_cast<unsigned char>(p[0]) == 0xEF &&
        static_cast<unsigned char>(p[1]) == 0xBB && static_cast<unsigned char>(p[2]) == 0xBF)
        p += 3;
    // The next whole line, for whatever the quick reading does not take.
    auto nextLine = [&]() {
        const char* e = p;
        while (e < end && *e != '\n' && *e != '\r') ++e;
        const std::string_view line(p, size_t(e - p));
        p = pastLineEnd(e, end);
        return line;
    };
    int lineNumber = 0;
    for (auto& pulse : record)
        for (auto& gain : pulse)
            for (auto& channel : gain)
                for (std::int32_t& slot : channel) {
                    if (p == end) {  // no more lines: the rest reads as 0
                        slot = 0;
                        continue;
                    }
                    ++lineNumber;
                    if (quickInt(p, end, slot)) continue;
                    const std::string_view line = nextLine();
                    if (!NumberFormat::parseInt(line, slot))
                        throw KemdraError(textfile::lineMessage(path, lineNumber, line,
                                                                NumberFormat::intProblem(line)));
                }
    for (int i = 0; i < 7; ++i) {
        if (p == end)
            throw KemdraError(
                QStringLiteral("%1: the file ends before line %2, where the navigation "
                               "value %3 was expected (a position file has 799 lines)")
                    .arg(displayPath(path))
                    .arg(793 + i)
                    .arg(QLatin1String(kNavNames[i])));
        const std::string_view line = nextLine();
        const double value = NumberFormat::parseNav(line);
        // An overflowing value (1e400) would go on as "Infinity" into the
        // prepared files and stop the drawing there, far from its cause.
        if (!std::isfinite(value))
            throw KemdraError(textfile::lineMessage(path, 793 + i, line, "is not a finite number"));
        nav[i] = value;
    }
}
