#pragma once

namespace fs {

// What every program of Kemdra's sets for its whole process before the
// toolkit starts: on Windows the regular expression engine's just-in-time
// compiler is switched off. With it, the first match a worker thread makes
// (Qt's own name filters of a folder listing make them) gives that thread a
// thread-local stack whose teardown at the thread's end crashed, or kept the
// process from ever ending, with the MinGW runtime under Wine. The patterns
// Kemdra matches are short; the interpreter serves them as well. And the
// memory freed on the threads that parse and draw goes back to one pool for
// the whole process (see native::shareFreedMemory).
void prepareProcess();

// The processors this process may run on, at least 1: on Linux those of its
// affinity (a container, taskset or a cluster's job may give it fewer than
// the machine has), elsewhere the machine's. The thread pools are sized by it.
unsigned usableCores();

}  // namespace fs
