#include "pictures/trace_drawing.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "fs/kemdra_error.h"
#include "pictures/layer_cache.h"
#include "pictures/trace_run.h"
#include "processor/processor.h"

namespace trace {

QString dateLabel(const NumberFormat& fmt, double day, double month, double year, double hours,
                  double minutes) {
    std::string s;
    auto two = [&](double v) {
        if (v < 10) s.push_back('0');
        fmt.appendReal(s, v);
    };
    two(day);
    s.push_back('.');
    two(month);
    s.push_back('.');
    fmt.appendReal(s, year);
    s.push_back(' ');
    two(hours);
    s.push_back(':');
    two(minutes);
    return QString::fromStdString(s);
}

std::int32_t clampPixel(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, -kPixelLimit, kPixelLimit));
}

std::int32_t movePixel(std::int32_t from, double offset) {
    const double r = std::round(offset);
    if (std::isnan(r)) return clampPixel(std::int64_t(from));
    return std::int32_t(std::clamp(double(from) + r, double(-kPixelLimit), double(kPixelLimit)));
}

}  // namespace trace

void Processor::GenPicture() {
    passComplete_ = false;
    ReadVar();
    // A pass over an empty project folder prepares nothing: the drawing would
    // fail at a missing prepared file, far from the cause.
    if (passPrepared_ && pass_.numFiles == 0) {
        const QString folder = paths_.inProject(Vararr[Slot::Project]);
        throw KemdraError(QStringLiteral("The project folder %1 holds no position files, so "
                                         "there is nothing to draw: put the position files "
                                         "0.txt, 1.txt, ... of project %2 there")
                              .arg(displayPath(folder))
                              .arg(Vararr[Slot::Project]));
    }
    CreateBmp8();
    DrawTrace();
    // The drawing reports its own two failures and returns: only a drawing
    // that saved every channel completes the pass.
    passComplete_ = passPrepared_ && drawnWhole_;
}

void Processor::keepDrawnLayers(bool keep) {
    keepDrawnLayers_ = keep;
}

void Processor::DrawTrace() {
    drawnWhole_ = false;
    // Only the drawing right after the canvas was written may blame its write.
    const int canvasError = std::exchange(canvasError_, 0);
    TraceRun run({Vararr, pass_, firstLast_, Mergearr, flMer, scale_, block_, canvasError},
                 {paths_, fmt_, sink_, progress_}, LayerCache::in(keptLayers_), keepDrawnLayers_);
    drawnWhole_ = run.draw();
}
