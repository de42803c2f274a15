// The console and the shell on Windows.
#include <fcntl.h>
#include <io.h>

#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <string>

#include "fs/console.h"
#include "fs/platform.h"
#include "fs/windows_files.h"

// Last, so that its DeleteFile macro meets none of the headers above.
#include <windows.h>
// The shell's own declarations, which need windows.h before them.
#include <shellapi.h>

namespace fs {

void binaryStandardOutput() {
    // A listing and a track go to standard output byte for byte, CR LF as it is:
    // in text mode the C runtime would write each "\r\n" as "\r\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
}

QString offscreenFontFolder() {
    // There the offscreen platform reads its fonts from one folder rather than
    // from the system: the labels' Arial lies in the system's font folder.
    return qEnvironmentVariable("WINDIR", QStringLiteral("C:\\Windows")) + "\\Fonts";
}

void writeToStartingConsole() {
    // kemdra.exe is a window program, started without a console. Its --help and
    // --version write into the console it was typed in, unless their output goes
    // to a file or a pipe already.
    if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_UNKNOWN) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
}

struct HeldSignals::Saved {};

HeldSignals::HeldSignals() {
    winfiles::holdConsoleInterrupts();
}

HeldSignals::~HeldSignals() {
    winfiles::releaseConsoleInterrupts();
}

unsigned long shellStart(const QString& file, const QString& parameters) {
    const std::wstring what = file.toStdWString(), with = parameters.toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpFile = what.c_str();
    info.lpParameters = with.empty() ? nullptr : with.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) ? 0 : GetLastError();
}

}  // namespace fs

namespace {

// Set from the console's handler thread: a lock-free atomic.
std::atomic<bool> stopAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free);

BOOL WINAPI onConsoleStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // The second one goes on to the default handler, which ends the program.
    return stopAsked.exchange(true) ? FALSE : TRUE;
}

}  // namespace

namespace fs {

StopSignals::StopSignals() {
    stopAsked.store(false);
    SetConsoleCtrlHandler(onConsoleStop, TRUE);
}

StopSignals::~StopSignals() {
    SetConsoleCtrlHandler(onConsoleStop, FALSE);
}

bool StopSignals::requested() {
    return stopAsked.load();
}

}  // namespace fs
