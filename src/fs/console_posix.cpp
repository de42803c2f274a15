// The terminal on a POSIX system.
#include <pthread.h>
#include <signal.h>

#include "fs/console.h"
#include "fs/platform.h"

namespace fs {

void binaryStandardOutput() {
    // Standard output writes bytes as they are here.
}

QString offscreenFontFolder() {
    // fontconfig tells the toolkit where the fonts are.
    return {};
}

void writeToStartingConsole() {
    // A program started from a terminal writes there already.
}

struct HeldSignals::Saved {
    sigset_t mask;  // the thread's signal mask before
};

HeldSignals::HeldSignals() : saved_(std::make_unique<Saved>()) {
    sigset_t held;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, &saved_->mask);
}

HeldSignals::~HeldSignals() {
    // A signal that came meanwhile is delivered here, and ends the run now.
    pthread_sigmask(SIG_SETMASK, &saved_->mask, nullptr);
}

unsigned long shellStart(const QString&, const QString&) {
    // No shell of the Windows kind here: the callers start programs through
    // Qt, and this answers "not supported".
    return 1;
}

}  // namespace fs
