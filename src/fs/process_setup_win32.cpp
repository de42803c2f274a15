#include <thread>

#include "fs/native.h"

namespace fs::native {

// The Windows heap keeps no arenas per thread: nothing to change.
void shareFreedMemory() {}

unsigned usableCores() {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

}  // namespace fs::native
