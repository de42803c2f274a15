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
    p.Vararr[5] = 120;  // a small canvas keeps each run quick
    p.Vararr[6] = 90;
    p.Vararr[7] = 40;
    if (!canvas) {
        p.CreateBmp8();
        canvas = true;
    }
    p.numFiles = 1 + data[0] % 8;
    p.nowpoz = data[0] % 5 - 1;
    p.Vararr[3] = (data[0] >> 3) & 1;        // Poz / NoPoz
    p.Vararr[8] = ((data[0] >> 4) & 3) - 1;  // Y* -1, 0, 1, 2
    p.Vararr[10] = (data[0] >> 6) & 1;
    p.Vararr[11] = (data[0] >> 7) & 1;
    w.put(paths.preparedFile("000"), data + 1, size - 1);
    p.Mergearr.fill(0);
    p.Mergearr[0] = 1;
    p.flMer = true;
    fuzz::expectOnlyOperatorErrors([&] { p.DrawTrace(); });
    p.flMer = false;
    return 0;
}
