#include "fs/file_steps.h"

#include <atomic>

namespace filesteps {
namespace {
// Steps are told from every thread that writes (the pictures are saved on a
// thread of their own), so the observer is published atomically; the observer
// itself must be safe to call from any thread.
std::atomic<Observer*> observer{nullptr};
}  // namespace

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

namespace {
FlushCall flushCall = nullptr;
}

int flush(int descriptor) {
    return (flushCall ? flushCall : systemFlush())(descriptor);
}

void setFlush(FlushCall call) {
    flushCall = call;
}

void setObserver(Observer* o) {
    observer.store(o);
}

int before(Step step, const QString& path) {
    Observer* o = observer.load();
    return o ? o->before(step, path) : 0;
}

}  // namespace filesteps
