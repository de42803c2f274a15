// What a path names, asked of a POSIX system (stat, lstat, kill).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <system_error>

#include "fs/file_status.h"

namespace folders {

namespace {

// Seconds are widened to 64 bits before the multiplication, so a 32-bit time_t cannot overflow: 2
// s and 5 ns give 2000000005.
std::int64_t nanoseconds(const struct timespec& t) {
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileIdentity identityOf(const struct stat& st) {
    FileIdentity id;
    id.device = std::uint64_t(st.st_dev);
    id.file = std::uint64_t(st.st_ino);
    id.size = std::int64_t(st.st_size);
    id.modified = nanoseconds(st.st_mtim);
    return id;
}

}  // namespace

std::filesystem::path nativePath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

EntryStatus entryStatus(const QString& path) {
    EntryStatus s;
    struct stat st {};
    // A link is looked at itself, so one that leads nowhere still exists here; when the call
    // fails, every field keeps its default.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return s;
    s.exists = true;
    s.link = S_ISLNK(st.st_mode);
    s.regular = S_ISREG(st.st_mode);
    s.links = std::uint64_t(st.st_nlink);
    s.identity = identityOf(st);
    return s;
}

std::optional<FileStamp> fileStamp(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    // The change time is the system's own and cannot be set back like the modification time, so a
    // rewrite that restores the old time still alters the stamp.
    return FileStamp{identityOf(st), nanoseconds(st.st_ctim)};
}

bool isLink(const QString& path) {
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(nativePath(path), ec));
}

QString linkTarget(const QString& path) {
    return QFileInfo(path).symLinkTarget();
}

bool isDeviceOrPipe(const QString& path) {
    struct stat st;
    // Links are followed: a link to /dev/null counts as a device, and a missing name does not.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    return false;
}

bool processRuns(std::int64_t pid) {
    // To kill(), zero and negative numbers mean process groups, not one process.
    if (pid <= 0) return false;
    // Signal 0 delivers nothing and only checks; a refusal such as EPERM still proves that the
    // process exists.
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace folders
