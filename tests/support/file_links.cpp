#include "file_links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <chrono>
#include <functional>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>

#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <string>
#include <vector>
#endif

namespace support {

#ifdef _WIN32
namespace {

std::wstring wide(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
}

// A junction: the reparse data of a mount point, set on an empty folder.
bool makeJunction(const QString& target, const QString& link) {
    if (!CreateDirectoryW(wide(link).c_str(), nullptr)) return false;
    const HANDLE h =
        CreateFileW(wide(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        RemoveDirectoryW(wide(link).c_str());
        return false;
    }
    const std::wstring print = wide(target), substitute = L"\\??\\" + print;
    const WORD substituteBytes = WORD(substitute.size() * 2), printBytes = WORD(print.size() * 2);
    // Tag, data length, reserved; then the two names' offsets and lengths, and
    // the names themselves, each ended by a NUL.
    const WORD dataBytes = WORD(8 + substituteBytes + 2 + printBytes + 2);
    std::vector<BYTE> buffer(8 + dataBytes, 0);
    auto put16 = [&](size_t at, WORD v) { std::memcpy(&buffer[at], &v, 2); };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(&buffer[0], &tag, 4);
    put16(4, dataBytes);
    put16(8, 0);
    put16(10, substituteBytes);
    put16(12, WORD(substituteBytes + 2));
    put16(14, printBytes);
    std::memcpy(&buffer[16], substitute.data(), substituteBytes);
    std::memcpy(&buffer[16 + substituteBytes + 2], print.data(), printBytes);
    DWORD returned = 0;
    const bool made = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                      DWORD(buffer.size()), nullptr, 0, &returned, nullptr);
    CloseHandle(h);
    if (!made) RemoveDirectoryW(wide(link).c_str());
    return made;
}

// Runs a program of the host under Wine, which starts it like any program, on
// the host's names of the paths, and waits until `done` holds (the handle of a
// host program does not wait for it). False outside Wine, or when `done` never
// holds.
bool runOnHost(const QString& program, const QStringList& arguments,
               const std::function<bool()>& done) {
    using UnixName = char* (*)(const wchar_t*);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto unixName = kernel ? reinterpret_cast<UnixName>(reinterpret_cast<void*>(
                                       GetProcAddress(kernel, "wine_get_unix_file_name")))
                                 : nullptr;
    if (!unixName) return false;
    // Wine splits the command line as Windows does, and hands the words on.
    std::wstring command = program.toStdWString();
    bool named = true;
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1Char('-'))) {
            command += L" " + argument.toStdWString();
            continue;
        }
        char* host = unixName(wide(argument).c_str());
        named = named && host;
        if (host) command += L" \"" + QString::fromUtf8(host).toStdWString() + L"\"";
        HeapFree(GetProcessHeap(), 0, host);
    }
    if (!named) return false;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const std::wstring windowsName = L"Z:" + QDir::toNativeSeparators(program).toStdWString();
    if (!CreateProcessW(windowsName.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 100; ++i) {
        if (done()) return true;
        Sleep(50);
    }
    return false;
}

bool exists(const QString& path) {
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Under Wine: the host's `ln -s`. One to a missing target Wine never sees.
bool makeHostLink(const QString& target, const QString& link) {
    return runOnHost(QStringLiteral("/bin/ln"), {QStringLiteral("-s"), target, link},
                     [&] { return exists(link); });
}

}  // namespace
#endif

bool makeLink(const QString& target, const QString& link) {
#ifdef _WIN32
    if (!QFileInfo(target).isDir())
        // Without the right to make links (an administrator's, or the developer
        // mode's) there is none. Wine shows a host link to a file as the file
        // itself, and deletes the file through it: no link of the kind wanted.
        return CreateSymbolicLinkW(wide(link).c_str(), wide(target).c_str(),
                                   SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
               GetFileAttributesW(wide(link).c_str()) != INVALID_FILE_ATTRIBUTES;
    return makeJunction(target, link) || makeHostLink(target, link);
#else
    return QFile::link(target, link);
#endif
}

bool isLink(const QString& path) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
    return QFileInfo(path).isSymLink();
#endif
}

bool removeLink(const QString& link) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(wide(link).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    // Under Wine a host link to a folder cannot be removed through the system's
    // calls: they refuse one that leads to a folder with files, and remove the
    // folder it leads to when that is empty. The host's `rm` removes the link.
    if (runOnHost(QStringLiteral("/bin/rm"), {link}, [&] { return !exists(link); })) return true;
    // A link to a folder is a folder entry of its own, which only
    // RemoveDirectoryW removes (the link, never what it leads to).
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(wide(link).c_str())
                                                   : DeleteFileW(wide(link).c_str());
#else
    return QFile::remove(link);
#endif
}

bool removeTree(const QString& path) {
    if (isLink(path)) return removeLink(path);
    const QFileInfo info(path);
    if (!info.exists()) return true;
    if (!info.isDir()) return QFile::remove(path);
    QDir dir(path);
    bool removed = true;
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        removed = removeTree(dir.filePath(name)) && removed;
    return QDir().rmdir(path) && removed;
}

bool canLinkFiles(const QString& folder) {
    const QString probe = folder + QStringLiteral("/.link-probe");
    QFile::remove(probe);
    const bool made = makeLink(folder + QStringLiteral("/.link-probe-target"), probe);
    QFile::remove(probe);
    return made;
}

bool makeHardLink(const QString& existing, const QString& link) {
#ifdef _WIN32
    return CreateHardLinkW(wide(link).c_str(), wide(existing).c_str(), nullptr);
#else
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(link).constData()) ==
           0;
#endif
}

PipeInPlace::PipeInPlace(const QString& path) {
#ifndef _WIN32
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    made_ = ::mkfifo(name.constData(), 0644) == 0;
    if (!made_) return;
    writer_ = std::thread([this, name] {
        while (!done_.load()) {
            // Opens only while a reader has the pipe open; closing it at once
            // ends that reader's read.
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
#else
    (void)path;
#endif
}

PipeInPlace::~PipeInPlace() {
    done_.store(true);
    if (writer_.joinable()) writer_.join();
}

}  // namespace support
