#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

// One Kemdra at a time on a work root. Two programs on the same root would share
// the control folder and the working folders: each would read the other's
// control file, prepared files would interleave and the archive would take the
// wrong picture. Whoever works on the root (the window, a batch run) holds this
// lock for its whole run.
//
// The lock is a file in the work root, held through QLockFile. A lock left by a
// process that is no longer running (killed, or the machine went down) is taken
// over; a lock of a live process is never broken, however old.
class WorkRootLock {
  public:
    explicit WorkRootLock(const QString& workRoot);
    ~WorkRootLock();
    WorkRootLock(const WorkRootLock&) = delete;
    WorkRootLock& operator=(const WorkRootLock&) = delete;

    // Takes the lock, creating the work root when it is missing. False when
    // another running process holds it (holderPid() then names it) or when the
    // lock file cannot be made (refusal() says why).
    bool tryLock();
    bool isLocked() const;
    // Lets go of the lock; the destructor does the same.
    void unlock();

    // The process holding the lock after a failed tryLock(); 0 when unknown.
    qint64 holderPid() const { return holderPid_; }
    // The operator's message after a failed tryLock().
    QString refusal() const;

    // Name of the lock file inside the work root.
    static QString fileName();

  private:
    QString root_;
    std::unique_ptr<QLockFile> lock_;
    QLockFile::LockError error_ = QLockFile::NoError;
    qint64 holderPid_ = 0;
};
