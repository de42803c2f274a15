/*
 * Feeds the fuzzer's bytes to ReadMerge as the merge selection file, tolerating only KemdraError.
 */
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::World& w = fuzz::world();
    w.put(w.proc->paths().mergeSelectionFile(), data, size);
    fuzz::expectOnlyOperatorErrors([&] { w.proc->ReadMerge(); });
    return 0;
}
