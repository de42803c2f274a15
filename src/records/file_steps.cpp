/*
 * Holds two process-wide hooks, an observer asked before a disk step and a replaceable flush call;
 * with neither installed, steps are allowed and flushes go to the system.
 */
#include "records/file_steps.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace filesteps {
namespace {
// Not owned: whoever installs an observer must keep it alive until it is replaced or removed.
Observer* observer = nullptr;
}

const char* stepName(Step step) {
    switch (step) {
        case Step::Create:
            return "create";
        case Step::Write:
            return "write";
        case Step::Sync:
            return "sync";
        case Step::Rename:
            return "rename";
        case Step::Remove:
            return "remove";
        case Step::SyncFolder:
            return "sync folder";
        case Step::List:
            return "list";
    }
    return "?";
}

FlushCall systemFlush() {
#ifdef _WIN32
    return [](int descriptor) { return ::_commit(descriptor); };
#else
    return [](int descriptor) { return ::fsync(descriptor); };
#endif
}

namespace {
FlushCall flushCall = nullptr;
}

int flush(int descriptor) {
    // Null stands for the system's own call, so setFlush(nullptr) restores it.
    return (flushCall ? flushCall : systemFlush())(descriptor);
}

void setFlush(FlushCall call) {
    flushCall = call;
}

void setObserver(Observer* o) {
    observer = o;
}

int before(Step step, const QString& path) {
    return observer ? observer->before(step, path) : 0;
}

}  // namespace filesteps
