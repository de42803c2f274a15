#include "batch/stop_signals.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace {

// Set from the signal handler: a lock-free atomic is all it may touch.
std::atomic<bool> stopAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free);

#ifdef _WIN32
BOOL WINAPI onConsoleStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // The second one goes on to the default handler, which ends the program.
    return stopAsked.exchange(true) ? FALSE : TRUE;
}
#else
struct sigaction savedInterrupt;
struct sigaction savedTerminate;

void onStop(int signal) {
    if (!stopAsked.exchange(true)) return;
    // Asked twice: the program ends as the signal would have ended it.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}
#endif

}  // namespace

StopSignals::StopSignals() {
    stopAsked.store(false);
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleStop, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    // A read or a write the signal falls into goes on rather than failing.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &savedInterrupt);
    sigaction(SIGTERM, &action, &savedTerminate);
#endif
}

StopSignals::~StopSignals() {
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleStop, FALSE);
#else
    sigaction(SIGINT, &savedInterrupt, nullptr);
    sigaction(SIGTERM, &savedTerminate, nullptr);
#endif
}

bool StopSignals::requested() {
    return stopAsked.load();
}
