#include <QFileInfo>
#include <cstdlib>

#include "fs/folder_ops.h"
#include "fuzz_target.h"

// The check list names the archived pictures to delete. Whatever it holds, the
// deletion must stay inside the archive folder: the sentinels beside and above it
// must survive every input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::World& w = fuzz::world();
    const WorkPaths& p = w.proc->paths();
    w.proc->Vararr[Slot::Project] = 0;
    folders::deleteFiles(p.archiveDir(0));
    for (int k = 1; k <= 3; ++k) {
        const uint8_t byte = uint8_t(k);
        w.put(p.archivedPicture(0, k), &byte, 1);
    }
    const QString sentinels[] = {p.out() + "/keep.bmp", p.merge() + "/keep.bmp",
                                 p.root() + "/keep.bmp"};
    for (const QString& s : sentinels) w.put(s, data, 0);
    w.put(p.checkListFile(), data, size);
    fuzz::expectOnlyOperatorErrors([&] { w.proc->DeleteFile(); });
    for (const QString& s : sentinels)
        if (!QFileInfo::exists(s)) std::abort();
    return 0;
}
