#include <QFile>

#include "fuzz_target.h"

// A prepared channel file as the trace drawing reads it back: 22 lines a
// position, every line a real of the locale. The first input byte chooses the
// number of positions and the drawing mode, the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::World& w = fuzz::world();
    Processor& p = *w.proc;
    const WorkPaths& paths = p.paths();
    static bool canvas = false;
    p.Vararr = kControlDefaults;
    p.Vararr[Slot::Width] = 120;  // a small canvas keeps each run quick
    p.Vararr[Slot::Height] = 90;
    p.Vararr[Slot::ReferenceLine] = 40;
    if (!canvas) {
        p.CreateBmp8();
        canvas = true;
    }
    p.assumePass(1 + data[0] % 8, data[0] % 5 - 1);
    p.Vararr[Slot::Placement] = (data[0] >> 3) & 1;           // Poz / NoPoz
    p.Vararr[Slot::Exaggeration] = ((data[0] >> 4) & 3) - 1;  // Y* -1, 0, 1, 2
    p.Vararr[Slot::FirstDuration] = (data[0] >> 6) & 1;
    p.Vararr[Slot::TrackScale] = (data[0] >> 7) & 1;
    w.put(paths.preparedFile("000"), data + 1, size - 1);
    p.Mergearr.fill(0);
    p.Mergearr[0] = 1;
    p.flMer = true;
    fuzz::expectOnlyOperatorErrors([&] { p.DrawTrace(); });
    p.flMer = false;
    return 0;
}
