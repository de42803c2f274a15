// What a path names, asked of Windows (file attributes, the file's
// information by handle).
#include <windows.h>

#include <QDir>
#include <string>

#include "fs/file_status.h"
#include "fs/windows_files.h"

namespace folders {

std::filesystem::path nativePath(const QString& path) {
    return std::filesystem::path(path.toStdWString());
}

EntryStatus entryStatus(const QString& path) {
    EntryStatus s;
    const std::wstring name = path.toStdWString();
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) return s;
    s.exists = true;
    s.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    s.regular = !s.link && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    HANDLE h = ::CreateFileW(
        name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return s;
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileInformationByHandle(h, &info)) {
        s.links = info.nNumberOfLinks;
        s.identity = winfiles::identityOf(info);
    }
    ::CloseHandle(h);
    return s;
}

std::optional<FileStamp> fileStamp(const QString& path) {
    // Opened for nothing but its information, through any link to its file,
    // and shared every way, so that no writer or deleter notices.
    const HANDLE h = ::CreateFileW(path.toStdWString().c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<FileStamp> stamp;
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileInformationByHandle(h, &info)) {
        stamp = FileStamp{winfiles::identityOf(info), 0};
        // The entry's change time, which a copy that keeps the old last-write
        // time still moves; a file system without it leaves 0.
        FILE_BASIC_INFO basic;
        if (::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
            stamp->changed = basic.ChangeTime.QuadPart;
    }
    ::CloseHandle(h);
    return stamp;
}

bool isLink(const QString& path) {
    // The C++ library there knows no links (its symlink_status follows them):
    // a symbolic link or a junction shows as a reparse point.
    return winfiles::isLink(path);
}

QString linkTarget(const QString& path) {
    return winfiles::linkTarget(path);
}

bool isDeviceOrPipe(const QString& path) {
    // "NUL", "CON" and pipes are answered by the system at any folder.
    return winfiles::isDeviceOrPipe(path);
}

bool processRuns(std::int64_t pid) {
    if (pid <= 0) return false;
    return winfiles::processRuns(pid);
}

}  // namespace folders
