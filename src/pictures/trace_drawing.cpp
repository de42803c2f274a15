/*
 * Connects the processor's picture commands to TraceRun, which does the actual drawing. GenPicture
 * reads the settings, turns away an empty project and prepares the canvas before it goes on to
 * DrawTrace. DrawTrace packs the processor's state into a drawing::Input, and draw() builds the
 * result and the run from that.
 */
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
    // The test is on the number, not on its text: 7 gives 07, 10 stays as it is, and a negative
    // value would get the 0 before its sign.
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

}  // namespace trace

namespace drawing {

DrawingResult draw(const StageServices& services, const Input& input) {
    // Fills the selection's place for a picture command; TraceRun looks at the ticks only when
    // merging.
    static const MergeSelection kNone = {};
    DrawingResult result;
    result.pass = input.pass;
    result.settings = input.settings;
    // A selection with no channel ticked still counts as a merge: the run then draws no channel
    // and returns true.
    result.merged = input.selection != nullptr;
    // A picture command keeps its own layers; a merge uses those it is given.
    result.layers = result.merged && input.layers ? input.layers : std::make_shared<LayerCache>();
    // The pass must not be null; result.pass shares its ownership.
    const PassResult& pass = *input.pass;
    // The cast is unchecked, so layers handed in must be a LayerCache, such as an earlier draw()
    // made.
    TraceRun run(
        {result.settings, pass.counters, pass.firstLast, input.selection ? *input.selection : kNone,
         result.merged, result.scale, result.block, input.series.get(), input.canvasError},
        {services.paths, services.fmt, services.sink, services.progress},
        static_cast<LayerCache&>(*result.layers), input.keepLayers);
    result.savedAll = run.draw();
    return result;
}

}  // namespace drawing

DrawingResult Processor::GenPicture(std::shared_ptr<const PassResult> pass,
                                    std::shared_ptr<PreparedSeries> series) {
    ReadVar();
    // A pass over an empty project folder prepares nothing: the drawing would
    // fail at a missing prepared file, far from the cause.
    if (pass->whole && pass->counters.numFiles == 0) {
        const QString folder = paths_.inProject(Vararr[Slot::Project]);
        throw KemdraError(QStringLiteral("The project folder %1 holds no position files, so "
                                         "there is nothing to draw: put the position files "
                                         "0.txt, 1.txt, ... of project %2 there")
                              .arg(displayPath(folder))
                              .arg(Vararr[Slot::Project]));
    }
    // Stays after the check, so an empty project throws first, and before DrawTrace, which loads
    // the canvas.
    CreateBmp8();
    return DrawTrace(std::move(pass), {}, std::move(series));
}

DrawingResult Processor::DrawTrace(std::shared_ptr<const PassResult> pass,
                                   std::shared_ptr<KeptLayers> layers,
                                   std::shared_ptr<PreparedSeries> series) {
    // Only the drawing right after the canvas was written may blame its write.
    const int canvasError = std::exchange(canvasError_, 0);
    // The settings are copied, but Mergearr goes by pointer and must hold still until draw()
    // returns.
    return drawing::draw(services(),
                         {Vararr, std::move(pass), flMer ? &Mergearr : nullptr, std::move(layers),
                          std::move(series), canvasError, keepDrawnLayers_});
}
