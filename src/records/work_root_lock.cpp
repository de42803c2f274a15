#include "records/work_root_lock.h"

#include <QDir>

#include "records/kemdra_error.h"

WorkRootLock::WorkRootLock(const QString& workRoot) : root_(workRoot) {}

WorkRootLock::~WorkRootLock() = default;

QString WorkRootLock::fileName() {
    return QStringLiteral("Kemdra.lock");
}

bool WorkRootLock::tryLock() {
    if (isLocked()) return true;
    holderPid_ = 0;
    error_ = QLockFile::NoError;
    if (!QDir().mkpath(root_)) {
        error_ = QLockFile::PermissionError;
        return false;
    }
    lock_ = std::make_unique<QLockFile>(QDir(root_).filePath(fileName()));
    // Age alone never makes a lock stale: a window may stay open for days. Only a
    // lock whose process has gone is taken over (QLockFile checks the process).
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) return true;
    error_ = lock_->error();
    QString host, app;
    if (!lock_->getLockInfo(&holderPid_, &host, &app)) holderPid_ = 0;
    lock_.reset();
    return false;
}

bool WorkRootLock::isLocked() const {
    return lock_ && lock_->isLocked();
}

void WorkRootLock::unlock() {
    if (lock_) lock_->unlock();
    lock_.reset();
}

QString WorkRootLock::refusal() const {
    const QString root = displayPath(QDir(root_).absolutePath());
    if (error_ == QLockFile::LockFailedError) {
        const QString who =
            holderPid_ > 0 ? QStringLiteral(" (process %1)").arg(holderPid_) : QString();
        return QStringLiteral(
                   "Kemdra is already running on the work root %1%2. Only one Kemdra can work "
                   "there at a time; this one closes without touching anything.")
            .arg(root, who);
    }
    return QStringLiteral(
               "Kemdra cannot lock the work root %1: the lock file %2 cannot be written. "
               "Check that the folder exists and may be written.")
        .arg(root, displayPath(QDir(root_).absoluteFilePath(fileName())));
}
