#include "fs/native.h"

namespace fs::native {

// The Windows heap keeps no arenas per thread: nothing to change.
void shareFreedMemory() {}

}  // namespace fs::native
