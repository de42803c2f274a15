#include <sched.h>

#include <cstdlib>
#include <thread>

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
    // Blocks from 256 KiB up (pictures, layers, the texts of a track) are
    // mapped apart and go back to the system when freed. Left to itself glibc
    // raises this bound to the largest block freed, and the next ones of that
    // size stay in the heap between stages.
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_")) mallopt(M_MMAP_THRESHOLD, 256 << 10);
#endif
}

unsigned usableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return unsigned(n);
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

}  // namespace fs::native
