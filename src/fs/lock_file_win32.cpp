// The lock file on Windows: LockFileEx on an open handle.
#include <windows.h>

#include "fs/kemdra_error.h"
#include "fs/lock_file.h"

namespace fs {

namespace {

HANDLE handleOf(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

}  // namespace

bool LockFile::open(const QString& name, QString& problem) {
    const std::wstring path = name.toStdWString();
    for (int attempt = 0; attempt < 3; ++attempt) {
        HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = reinterpret_cast<std::intptr_t>(h);
            return true;
        }
        const DWORD err = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        // What a kill or a hand left in the lock file's place is taken away.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            if (::RemoveDirectoryW(path.c_str())) continue;
            problem = QStringLiteral("%1 is a folder holding files; move it out of the work root")
                          .arg(displayPath(name));
            return false;
        }
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL))
            continue;
        problem = QStringLiteral("system error %1").arg(qulonglong(err));
        return false;
    }
    problem = QStringLiteral("it keeps being replaced");
    return false;
}

void LockFile::close() {
    // INVALID_HANDLE_VALUE is kNone, so that no handle is ever taken for none.
    if (handle_ != kNone) ::CloseHandle(handleOf(handle_));
    handle_ = kNone;
}

LockFile::Outcome LockFile::tryLock(QString& problem) {
    // A byte far beyond the text is locked, so that the text with the
    // holder's process id stays readable to the one refused.
    OVERLAPPED at = {};
    at.OffsetHigh = 1;
    if (::LockFileEx(handleOf(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                     0, &at))
        return Outcome::Taken;
    const DWORD err = ::GetLastError();
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return Outcome::Busy;
    problem = QStringLiteral("system error %1").arg(qulonglong(err));
    return Outcome::Failed;
}

bool LockFile::stillNamed(const QString&) const {
    // Taken as so, as the lock always has been on Windows: a file deleted
    // while handles to it are open stays pending under its name until the
    // last one closes, so no start can put another file there meanwhile.
    return true;
}

QByteArray LockFile::head() const {
    char text[32];
    DWORD got = 0;
    LARGE_INTEGER start = {};
    ::SetFilePointerEx(handleOf(handle_), start, nullptr, FILE_BEGIN);
    if (!::ReadFile(handleOf(handle_), text, sizeof text, &got, nullptr)) return {};
    return QByteArray(text, qsizetype(got));
}

void LockFile::writeLine(const QByteArray& text) {
    const QByteArray line = text.isEmpty() ? QByteArray() : text + "\r\n";
    DWORD put = 0;
    ::SetFilePointer(handleOf(handle_), 0, nullptr, FILE_BEGIN);
    ::SetEndOfFile(handleOf(handle_));
    if (!line.isEmpty())
        ::WriteFile(handleOf(handle_), line.constData(), DWORD(line.size()), &put, nullptr);
}

}  // namespace fs
