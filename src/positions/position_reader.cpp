#include <QFileInfo>

#include "kemdra_error.h"
#include "processor.h"
#include "text_file.h"

namespace {
const char* const kNavNames[Nav::kCount] = {"CornerZ",  "DirectionN", "Pressure", "Height",
                                            "Latitude", "Longitude",  "Altitude"};
}

void Processor::ReadFile() {
    const QString path = paths_.positionFile(Vararr[Slot::Project], factual);
    textfile::LineReader reader(path);
    std::string_view line;
    for (int p = 0; p < 3; ++p)
        for (int g = 0; g < 3; ++g)
            for (int c = 0; c < 4; ++c)
                for (int f = 0; f < Field::kCount; ++f) {
                    std::int32_t& slot = inarrey[p][g][c][f];
                    if (!reader.next(line)) {
                        slot = 0;
                    } else if (!NumberFormat::parseInt(line, slot)) {
                        reader.fail(line, NumberFormat::intProblem(line));
                    }
                }
    for (int i = 0; i < Nav::kCount; ++i) {
        if (!reader.next(line))
            throw KemdraError(
                QStringLiteral("%1: the file ends before line %2, where the navigation "
                               "value %3 was expected (a position file has 799 lines)")
                    .arg(displayPath(path))
                    .arg(793 + i)
                    .arg(QLatin1String(kNavNames[i])));
        georead[i] = NumberFormat::parseNav(line);
    }
}
