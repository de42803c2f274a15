#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>

// What a path names on the disk, asked of the system without reading the file:
// its kind, its identity, whether it is a link and where that leads. The same
// answers on Linux and on Windows, each system asked in its own way
// (file_status_posix.cpp, file_status_win32.cpp).
namespace folders {

// The path as the system's file functions take it: wide on Windows, in the
// system's encoding elsewhere.
std::filesystem::path nativePath(const QString& path);

// A file itself, whatever name it bears: the same on the disk before and after
// a rename, different for a copy or for another file put under its name.
struct FileIdentity {
    std::uint64_t device = 0, file = 0;
    std::int64_t size = 0, modified = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What a path names, without following a symbolic link.
struct EntryStatus {
    bool exists = false;
    bool regular = false;     // a plain file (not a link, folder, pipe or device)
    bool link = false;        // a symbolic link (or on Windows any reparse point)
    std::uint64_t links = 0;  // the file's names on the disk (hard links)
    FileIdentity identity;
};
EntryStatus entryStatus(const QString& path);

// What tells a file's content apart from one moment to the next without
// reading it: its identity, and when its entry last changed (a rewrite, a
// rename over it, a copy that kept its old time all change that). A link is
// followed to its file.
struct FileStamp {
    FileIdentity identity;
    std::int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;
};
// nullopt when the system cannot tell (no such file, no right to look).
std::optional<FileStamp> fileStamp(const QString& path);

// True when the entry itself is a symbolic link (on Windows also a junction),
// never for what it points to.
bool isLink(const QString& path);

// Where a link leads, with "/" separators; empty when it leads nowhere.
QString linkTarget(const QString& path);

// True for a name the system answers with a device, a pipe or a socket rather
// than a plain file or a folder ("/dev/null", a FIFO; "NUL", "CON",
// "\\.\pipe\name" on Windows): written to as it is, never replaced.
bool isDeviceOrPipe(const QString& path);

// Whether the process of that number runs, so that what it left under a name
// of its own (a temporary file, a folder being written) is still its work. A
// number the system will not tell about counts as running.
bool processRuns(std::int64_t pid);

}  // namespace folders
