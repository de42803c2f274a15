/*
 * Stores the fuzzer's bytes as a position file and parses it, tolerating only KemdraError.
 */
#include <string>

#include "fuzz_target.h"
#include "positions/preparation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::World& w = fuzz::world();
    w.put(w.proc->paths().positionFile(0, 0), data, size);
    // Kept across runs, so it may still hold an earlier input's content.
    static std::string storage;
    PositionData position;
    fuzz::expectOnlyOperatorErrors(
        [&] { preparation::readPosition(w.proc->paths(), 0, 0, storage, position); });
    return 0;
}
