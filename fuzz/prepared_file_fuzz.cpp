#include <QFile>
#include <memory>

#include "fuzz_target.h"
#include "pictures/trace_drawing.h"

// A prepared channel file as the trace drawing reads it back: 22 lines a
// position, every line a real of the locale. The first input byte chooses the
// number of positions and the drawing mode, the rest is the file. The drawing
// is given a pass of its own making, as no pass of this run wrote the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::World& w = fuzz::world();
    Processor& p = *w.proc;
    const WorkPaths& paths = p.paths();
    ControlRecord settings = kControlDefaults;
    settings[Slot::Width] = 120;  // a small canvas keeps each run quick
    settings[Slot::Height] = 90;
    settings[Slot::ReferenceLine] = 40;
    static const bool canvas = [&] {
        SaveVar(paths, settings);
        p.ReadVar();
        p.CreateBmp8();
        return true;
    }();
    (void)canvas;
    auto pass = std::make_shared<PassResult>();
    pass->counters.numFiles = 1 + data[0] % 8;
    pass->counters.nowpoz = data[0] % 5 - 1;
    pass->whole = true;
    settings[Slot::Placement] = (data[0] >> 3) & 1;           // Poz / NoPoz
    settings[Slot::Exaggeration] = ((data[0] >> 4) & 3) - 1;  // Y* -1, 0, 1, 2
    settings[Slot::FirstDuration] = (data[0] >> 6) & 1;
    settings[Slot::TrackScale] = (data[0] >> 7) & 1;
    w.put(paths.preparedFile("000"), data + 1, size - 1);
    MergeSelection chosen{};
    chosen[0] = 1;
    fuzz::expectOnlyOperatorErrors([&] {
        drawing::draw(p.services(), {settings, pass, &chosen, {}, {}, 0, true});
    });
    return 0;
}
