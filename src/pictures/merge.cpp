#include <algorithm>
#include <string>

#include "fs/durable_file.h"
#include "fs/kemdra_error.h"
#include "pictures/trace_drawing.h"
#include "processor/processor.h"
#include "records/operator_messages.h"

namespace drawing {

std::string cornerCsv(const NumberFormat& fmt, const FirstLast& firstLast) {
    std::string text;
    auto corner = [&](double lat, double lng, const char* end) {
        fmt.appendReal(text, lat);
        text += ", ";
        fmt.appendReal(text, lng);
        text += end;
    };
    corner(firstLast.gpslat1, firstLast.gpslng1, ", 1\r\n");
    corner(firstLast.gpslat2, firstLast.gpslng2, ", 2\r\n");
    return text;
}

MergedPicture merge(const StageServices& services, const ControlRecord& settings,
                    const MergeSelection& selection, const DrawingResult& drawn, bool keepLayers) {
    const std::int32_t project = settings[Slot::Project];
    MergedPicture made;
    made.selection = selection;
    made.chosen = int(
        std::count_if(selection.begin(), selection.end(), [](std::int32_t m) { return m != 0; }));
    made.picture = services.paths.mergedPicture(project);
    made.cornerCsvPath = services.paths.cornerCsv(project);
    made.drawing =
        draw(services, {settings, drawn.pass, &made.selection, drawn.layers, {}, 0, keepLayers});
    made.cornerCsv = cornerCsv(services.fmt, drawn.pass->firstLast);
    // Replaced whole: an earlier merge's CSV is never appended to.
    durable::writeAll(made.cornerCsvPath, made.cornerCsv);
    return made;
}

}  // namespace drawing

MergedPicture Processor::MergePicture(const DrawingResult& drawn) {
    // Without a complete Generate of this run the merge would draw an empty
    // frame at 0, 0 and its CSV would replace the archived one: nothing is
    // written then.
    if (!drawn.mergeable()) throw KemdraError(messages::nothingToMerge());
    // The trace drawing is in merge mode only while this command runs, also
    // when it stops in an error part-way.
    struct MergeMode {
        bool& flag;
        explicit MergeMode(bool& f) : flag(f) { flag = true; }
        ~MergeMode() { flag = false; }
    } mode(flMer);
    ReadVar();
    ReadMerge();
    return drawing::merge(services(), Vararr, Mergearr, drawn, keepDrawnLayers_);
}

std::string Processor::SaveCSV(const FirstLast& firstLast) {
    std::string text = drawing::cornerCsv(fmt_, firstLast);
    durable::writeAll(paths_.cornerCsv(Vararr[Slot::Project]), text);
    return text;
}
