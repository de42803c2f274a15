// The terminal on a POSIX system.
#include <pthread.h>
#include <signal.h>

#include <atomic>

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

namespace {

// Set from the signal handler: a lock-free atomic is all it may touch.
std::atomic<bool> stopAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free);

struct sigaction savedInterrupt;
struct sigaction savedTerminate;

void onStop(int signal) {
    if (!stopAsked.exchange(true)) return;
    // Asked twice: the program ends as the signal would have ended it.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

namespace fs {

StopSignals::StopSignals() {
    stopAsked.store(false);
    struct sigaction action = {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    // A read or a write the signal falls into goes on rather than failing.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &savedInterrupt);
    sigaction(SIGTERM, &action, &savedTerminate);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &savedInterrupt, nullptr);
    sigaction(SIGTERM, &savedTerminate, nullptr);
}

bool StopSignals::requested() {
    return stopAsked.load();
}

}  // namespace fs
