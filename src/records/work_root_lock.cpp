#include "records/work_root_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "records/kemdra_error.h"

namespace {

QString reason(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// The process id at the start of the lock file's text; 0 when it holds none
// (a holder that is just writing it, or a file some other program left).
qint64 pidIn(const char* text, long size) {
    qint64 pid = 0;
    for (long i = 0; i < size && text[i] >= '0' && text[i] <= '9' && pid < (qint64(1) << 40); ++i)
        pid = pid * 10 + (text[i] - '0');
    return pid;
}

}  // namespace

WorkRootLock::WorkRootLock(const QString& workRoot) : root_(workRoot) {}

WorkRootLock::~WorkRootLock() {
    unlock();
}

QString WorkRootLock::fileName() {
    return QStringLiteral("Kemdra.lock");
}

bool WorkRootLock::isLocked() const {
    return locked_;
}

void WorkRootLock::unlock() {
    // The file goes while the lock is still held, so that no one else can be
    // holding it then; a start that opened it just before finds it gone from
    // its name after locking, and tries again on a new one.
    if (locked_) QFile::remove(QDir(root_).filePath(fileName()));
    close();
    locked_ = false;
}

#ifdef _WIN32

bool WorkRootLock::open() {
    const std::wstring path = QDir(root_).filePath(fileName()).toStdWString();
    for (int attempt = 0; attempt < 3; ++attempt) {
        HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = h;
            return true;
        }
        const DWORD err = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        // What a kill or a hand left in the lock file's place is taken away.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            if (::RemoveDirectoryW(path.c_str())) continue;
            problem_ = QStringLiteral("%1 is a folder holding files; move it out of the work root")
                           .arg(displayPath(QDir(root_).filePath(fileName())));
            return false;
        }
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL))
            continue;
        problem_ = QStringLiteral("system error %1").arg(qulonglong(err));
        return false;
    }
    problem_ = QStringLiteral("it keeps being replaced");
    return false;
}

void WorkRootLock::close() {
    if (handle_) ::CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

bool WorkRootLock::tryLock() {
    if (locked_) return true;
    busy_ = false;
    problem_.clear();
    holderPid_ = 0;
    if (!QDir().mkpath(root_)) {
        problem_ = QStringLiteral("the folder cannot be created");
        return false;
    }
    if (!open()) return false;
    HANDLE h = static_cast<HANDLE>(handle_);
    // A byte far beyond the text is locked, so that the text with the
    // holder's process id stays readable to the one refused.
    OVERLAPPED at = {};
    at.OffsetHigh = 1;
    if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) {
            busy_ = true;
            char text[32];
            DWORD got = 0;
            if (::ReadFile(h, text, sizeof text, &got, nullptr))
                holderPid_ = pidIn(text, long(got));
        } else {
            problem_ = QStringLiteral("system error %1").arg(qulonglong(err));
        }
        close();
        return false;
    }
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + "\r\n";
    DWORD put = 0;
    ::SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    ::SetEndOfFile(h);
    ::WriteFile(h, pid.constData(), DWORD(pid.size()), &put, nullptr);
    locked_ = true;
    return true;
}

#else

bool WorkRootLock::open() {
    const QByteArray path = QFile::encodeName(QDir(root_).filePath(fileName()));
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Never through a link, and never blocking on a pipe someone put there.
        fd_ =
            ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        const int err = errno;
        struct stat st {};
        if (fd_ >= 0) {
            if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) return true;
            close();
            // Something other than a file: a pipe or a device node.
            if (::unlink(path.constData()) == 0) continue;
            problem_ = QStringLiteral("it is not a file (%1)").arg(reason(errno));
            return false;
        }
        if (::lstat(path.constData(), &st) != 0) {
            problem_ = reason(err);
            return false;
        }
        // What a kill or a hand left in the lock file's place is taken away: a
        // link, an empty folder, a file this user may not open.
        if (S_ISDIR(st.st_mode)) {
            if (::rmdir(path.constData()) == 0) continue;
            problem_ = QStringLiteral("it is a folder holding files; move it out of the work root");
            return false;
        }
        if (S_ISLNK(st.st_mode) || err == EACCES || err == EPERM) {
            if (::unlink(path.constData()) == 0) continue;
            problem_ = reason(errno);
            return false;
        }
        problem_ = reason(err);
        return false;
    }
    problem_ = QStringLiteral("it keeps being replaced");
    return false;
}

void WorkRootLock::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool WorkRootLock::tryLock() {
    if (locked_) return true;
    busy_ = false;
    problem_.clear();
    holderPid_ = 0;
    if (!QDir().mkpath(root_)) {
        problem_ = QStringLiteral("the folder cannot be created");
        return false;
    }
    const QByteArray path = QFile::encodeName(QDir(root_).filePath(fileName()));
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!open()) return false;
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK) {
                busy_ = true;
                char text[32];
                const ssize_t got = ::pread(fd_, text, sizeof text, 0);
                holderPid_ = got > 0 ? pidIn(text, long(got)) : 0;
            } else {
                problem_ = reason(err);
            }
            close();
            return false;
        }
        // Locked, but the file must still be the one of that name: a start
        // that took away a left-over in between makes this one try again.
        struct stat held {
        }, named{};
        if (::fstat(fd_, &held) == 0 && ::stat(path.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            // The process id is for the message of a second start only; a
            // full disk that refuses it takes nothing from the lock.
            const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + "\n";
            if (::ftruncate(fd_, 0) == 0)
                (void)!::pwrite(fd_, pid.constData(), size_t(pid.size()), 0);
            locked_ = true;
            return true;
        }
        close();
    }
    problem_ = QStringLiteral("it keeps being replaced");
    return false;
}

#endif

QString WorkRootLock::refusal() const {
    const QString root = displayPath(QDir(root_).absolutePath());
    if (busy_) {
        const QString who =
            holderPid_ > 0 ? QStringLiteral(" (process %1)").arg(holderPid_) : QString();
        return QStringLiteral(
                   "Kemdra is already running on the work root %1%2. Only one Kemdra can work "
                   "there at a time; this one closes without touching anything.")
            .arg(root, who);
    }
    return QStringLiteral(
               "Kemdra cannot lock the work root %1: the lock file %2 cannot be made (%3). "
               "Check that the folder exists and may be written.")
        .arg(root, displayPath(QDir(root_).absoluteFilePath(fileName())), problem_);
}
