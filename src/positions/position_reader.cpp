#include <QFileInfo>
#include <cmath>

#include "kemdra_error.h"
#include "processor.h"
#include "text_file.h"

namespace {
const char* const kNavNames[7] = {"CornerZ",  "DirectionN", "Pressure", "Height",
                                  "Latitude", "Longitude",  "Altitude"};
}

void Processor::ReadFile() {
    const QString path = paths_.positionFile(Vararr[0], factual);
    // Read piece by piece and left at line 799: whatever follows in the file,
    // however large, is never read.
    textfile::LineStream reader(path);
    std::string_view line;
    for (int p = 0; p < 3; ++p)
        for (int g = 0; g < 3; ++g)
            for (int c = 0; c < 4; ++c)
                for (int f = 0; f < 22; ++f) {
                    std::int32_t& slot = inarrey[p][g][c][f];
                    if (!reader.next(line)) {
                        slot = 0;
                    } else if (!NumberFormat::parseInt(line, slot)) {
                        reader.fail(line, NumberFormat::intProblem(line));
                    }
                }
    for (int i = 0; i < 7; ++i) {
        if (!reader.next(line))
            throw KemdraError(
                QStringLiteral("%1: the file ends before line %2, where the navigation "
                               "value %3 was expected (a position file has 799 lines)")
                    .arg(displayPath(path))
                    .arg(793 + i)
                    .arg(QLatin1String(kNavNames[i])));
        const double value = NumberFormat::parseNav(line);
        // An overflowing value (1e400) would go on as "Infinity" into the
        // prepared files and stop the drawing there, far from its cause.
        if (!std::isfinite(value)) reader.fail(line, "is not a finite number");
        georead[i] = value;
    }
}
