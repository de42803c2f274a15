/*
 * Reads each input as the presets file under two number formats.
 */
#include "fuzz_target.h"
#include "records/presets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::World& w = fuzz::world();
    w.put(w.proc->paths().presetsFile(), data, size);
    Presets conf = kPresetDefaults;
    fuzz::expectOnlyOperatorErrors(
        [&] { ReadConf(w.proc->paths(), NumberFormat(',', ' '), conf); });
    // Wrapped apart, so a KemdraError under the first format still lets this read run.
    fuzz::expectOnlyOperatorErrors(
        [&] { ReadConf(w.proc->paths(), NumberFormat('.', ','), conf); });
    return 0;
}
