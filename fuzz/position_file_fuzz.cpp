/*
 * Runs ReadFile over the fuzzer's bytes.
 */
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::World& w = fuzz::world();
    w.put(w.proc->paths().positionFile(0, 0), data, size);
    // The world outlives each input, so both are set anew.
    w.proc->Vararr[Slot::Project] = 0;
    w.proc->setFactual(0);
    fuzz::expectOnlyOperatorErrors([&] { w.proc->ReadFile(); });
    return 0;
}
