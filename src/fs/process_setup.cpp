#include "fs/process_setup.h"

#include <QtGlobal>

#include "fs/native.h"
#include "fs/platform.h"

namespace fs {

void prepareProcess() {
    // An explicit choice in the environment stays the user's.
    if (kWindows && !qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
    native::shareFreedMemory();
}

unsigned usableCores() {
    return native::usableCores();
}

}  // namespace fs
