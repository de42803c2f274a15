// The lock file on a POSIX system: a lock of the open file description
// (F_OFD_SETLK) on one byte far beyond the text. Such a lock is the open
// file's, as flock's is, so the system lets go of it when the process ends;
// unlike flock's it never meets the lock flock(1) takes on the same file, so
// that a script may serialise its runs with `flock Kemdra.lock kemdra-batch`.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "fs/lock_file.h"

namespace fs {

namespace {

QString reason(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

}  // namespace

bool LockFile::open(const QString& name, QString& problem) {
    const QByteArray path = QFile::encodeName(name);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Never through a link, and never blocking on a pipe someone put there.
        const int fd =
            ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        const int err = errno;
        struct stat st {};
        if (fd >= 0) {
            handle_ = fd;
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return true;
            close();
            // Something other than a file: a pipe or a device node.
            if (::unlink(path.constData()) == 0) continue;
            problem = QStringLiteral("it is not a file (%1)").arg(reason(errno));
            return false;
        }
        if (::lstat(path.constData(), &st) != 0) {
            problem = reason(err);
            return false;
        }
        // What a kill or a hand left in the lock file's place is taken away: a
        // link, an empty folder, a file this user may not open.
        if (S_ISDIR(st.st_mode)) {
            if (::rmdir(path.constData()) == 0) continue;
            problem = QStringLiteral("it is a folder holding files; move it out of the work root");
            return false;
        }
        if (S_ISLNK(st.st_mode) || err == EACCES || err == EPERM) {
            if (::unlink(path.constData()) == 0) continue;
            problem = reason(errno);
            return false;
        }
        problem = reason(err);
        return false;
    }
    problem = QStringLiteral("it keeps being replaced");
    return false;
}

void LockFile::close() {
    if (handle_ != kNone) ::close(int(handle_));
    handle_ = kNone;
}

LockFile::Outcome LockFile::tryLock(QString& problem) {
#ifdef F_OFD_SETLK
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = off_t(1) << 32;  // beyond any text the file will hold
    range.l_len = 1;
    if (::fcntl(int(handle_), F_OFD_SETLK, &range) == 0) return Outcome::Taken;
    const int err = errno;
    if (err == EAGAIN || err == EACCES) return Outcome::Busy;
#else
    if (::flock(int(handle_), LOCK_EX | LOCK_NB) == 0) return Outcome::Taken;
    const int err = errno;
    if (err == EWOULDBLOCK) return Outcome::Busy;
#endif
    problem = reason(err);
    return Outcome::Failed;
}

bool LockFile::stillNamed(const QString& path) const {
    struct stat held {
    }, named{};
    return ::fstat(int(handle_), &held) == 0 &&
           ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

QByteArray LockFile::head() const {
    char text[32];
    const ssize_t got = ::pread(int(handle_), text, sizeof text, 0);
    return got > 0 ? QByteArray(text, qsizetype(got)) : QByteArray();
}

void LockFile::writeLine(const QByteArray& text) {
    const QByteArray line = text.isEmpty() ? QByteArray() : text + "\n";
    if (::ftruncate(int(handle_), 0) == 0 && !line.isEmpty())
        (void)!::pwrite(int(handle_), line.constData(), size_t(line.size()), 0);
}

}  // namespace fs
