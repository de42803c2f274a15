#include "records/file_steps.h"

namespace filesteps {
namespace {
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

void setObserver(Observer* o) {
    observer = o;
}

int before(Step step, const QString& path) {
    return observer ? observer->before(step, path) : 0;
}

}  // namespace filesteps
