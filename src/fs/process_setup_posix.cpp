#include <cstdlib>

#include "fs/native.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace fs::native {

void shareFreedMemory() {
#if defined(__GLIBC__)
    // glibc gives each thread that allocates while another holds the arena an
    // arena of its own (up to eight per core) and keeps what is freed there
    // for that arena: the parse pool's and the drawing's buffers, freed at the
    // end of each stage, stayed mapped and added up to a third of the peak.
    // One arena serves the few threads of a Generate as fast (each thread
    // still has its own cache of small blocks). A value set in the
    // environment stays the user's.
    if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace fs::native
