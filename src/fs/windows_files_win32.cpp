#include <windows.h>

#include <QDir>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>

#include "fs/folder_ops.h"
#include "fs/windows_files.h"

namespace winfiles {
namespace {

std::wstring wide(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

Result errnoOf(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return ENOENT;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return EEXIST;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EBUSY;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default:
            return EIO;
    }
}

// A file another program has open without letting others delete it.
bool inUse(const std::wstring& name) {
    const HANDLE h =
        CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Runs the step (true when done) again while a file it needs is held open by
// a reader that does not let others rename or delete it (an export reading a
// picture, a virus scanner, an indexer): such a reader lets go within a
// moment. ERROR_SUCCESS when the step was done, else the system's last code.
template <class Step>
DWORD whileHeldOpen(Step step) {
    DWORD code = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (step()) return ERROR_SUCCESS;
        code = GetLastError();
        if (code != ERROR_SHARING_VIOLATION && code != ERROR_LOCK_VIOLATION) break;
        Sleep(50);
    }
    return code;
}

}  // namespace

Result replace(const QString& from, const QString& to) {
    const std::wstring a = wide(from), b = wide(to);
    DWORD code = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return 0;
        code = GetLastError();
        // A target held open answers with a sharing violation, or with "access
        // denied" when its holder allowed others to delete it.
        if (code != ERROR_SHARING_VIOLATION && code != ERROR_LOCK_VIOLATION &&
            code != ERROR_ACCESS_DENIED)
            return errnoOf(code);
        // A folder of that name, or a read-only file, is no holder to wait for.
        const DWORD attributes = GetFileAttributesW(b.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
            return EACCES;
        Sleep(50);
    }
    return code != ERROR_ACCESS_DENIED || inUse(b) ? EBUSY : EACCES;
}

Result moveNoReplace(const QString& from, const QString& to) {
    const std::wstring a = wide(from), b = wide(to);
    const DWORD code =
        whileHeldOpen([&] { return MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_WRITE_THROUGH); });
    return code == ERROR_SUCCESS ? 0 : errnoOf(code);
}

Result removeEntry(const QString& path) {
    const std::wstring name = wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? 0 : errnoOf(code);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return RemoveDirectoryW(name.c_str()) ? 0 : errnoOf(GetLastError());
    // A file that another handle holds (a reader that lets others delete it:
    // an export's copy, a virus scanner, an indexer) keeps its name until that
    // handle closes, and a file renamed onto the name next (the renumbering of
    // a deletion) would be refused. Moved aside first, the name is free at
    // once; the temporary name is one no listing takes for a record, and the
    // start-up clean-up removes it should the process end in between. A
    // reader that lets nobody delete the file is waited for a moment.
    const std::wstring aside = wide(folders::temporaryFor(path));
    const DWORD moved = whileHeldOpen([&] { return MoveFileExW(name.c_str(), aside.c_str(), 0); });
    if (moved == ERROR_SHARING_VIOLATION || moved == ERROR_LOCK_VIOLATION) return errnoOf(moved);
    if (moved != ERROR_SUCCESS) return DeleteFileW(name.c_str()) ? 0 : errnoOf(GetLastError());
    if (DeleteFileW(aside.c_str())) return 0;
    const DWORD code = GetLastError();
    // Not deleted (a read-only file): back under its own name.
    MoveFileExW(aside.c_str(), name.c_str(), 0);
    return errnoOf(code);
}

bool isLink(const QString& path) {
    const std::wstring name = wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(name.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return true;
    FindClose(find);
    // A tag of 0 is what Wine gives for a symbolic link of the host's file system.
    return data.dwReserved0 == 0 || IsReparseTagNameSurrogate(data.dwReserved0);
}

QString linkTarget(const QString& path) {
    // The final path of a plain file or folder is its own: only a link leads
    // anywhere else.
    if (!isLink(path)) return {};
    const HANDLE h =
        CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetFinalPathNameByHandleW(h, buffer, DWORD(std::size(buffer)), 0);
    CloseHandle(h);
    if (n == 0 || n >= std::size(buffer)) return {};
    QString target = QString::fromWCharArray(buffer, int(n));
    if (target.startsWith(QLatin1String("\\\\?\\UNC\\")))
        target = QLatin1String("\\\\") + target.mid(8);
    else if (target.startsWith(QLatin1String("\\\\?\\")))
        target = target.mid(4);
    return QDir::fromNativeSeparators(target);
}

bool processRuns(qint64 pid) {
    if (pid <= 0 || pid > qint64(MAXDWORD)) return false;
    const HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = !GetExitCodeProcess(h, &code) || code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
}

folders::FileIdentity identityOf(const _BY_HANDLE_FILE_INFORMATION& info) {
    folders::FileIdentity id;
    id.device = info.dwVolumeSerialNumber;
    id.file = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.size = (std::int64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    id.modified = (std::int64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                  info.ftLastWriteTime.dwLowDateTime;
    return id;
}

bool isDeviceOrPipe(const QString& path) {
    const std::wstring name = wide(path);
    if (name.rfind(L"\\\\.\\", 0) == 0) return true;
    // Opened for nothing, the name says what it is without a reader or a
    // writer noticing.
    const HANDLE h =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

namespace {

std::mutex holdMutex;
std::condition_variable holdsEnded;
int holds = 0;

BOOL WINAPI waitForHolds(DWORD) {
    std::unique_lock lock(holdMutex);
    holdsEnded.wait(lock, [] { return holds == 0; });
    return FALSE;  // the next handler, at last the system's own
}

}  // namespace

void holdConsoleInterrupts() {
    const std::lock_guard lock(holdMutex);
    // Put first in the system's list at every first hold: handlers are asked
    // latest first, and ours must come before any that would end the process.
    if (holds++ == 0) SetConsoleCtrlHandler(waitForHolds, TRUE);
}

void releaseConsoleInterrupts() {
    {
        const std::lock_guard lock(holdMutex);
        if (--holds != 0) return;
        SetConsoleCtrlHandler(waitForHolds, FALSE);
    }
    holdsEnded.notify_all();
}

}  // namespace winfiles
