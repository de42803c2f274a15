#pragma once

#include <QString>
#include <functional>

#include "fs/lock_file.h"

// One Kemdra at a time on a work root. Two programs on the same root would share
// the control folder and the working folders: each would read the other's
// control file, prepared files would interleave and the archive would take the
// wrong picture. Whoever works on the root (the window, a batch run) holds this
// lock for its whole run.
//
// The lock is a lock of the system on the file Kemdra.lock in the work root
// (fs::LockFile), not the file's presence or content: the system lets go of it
// when its process ends in any way, so whatever a killed process left (an
// empty file, half a process id, the id of another program) never keeps a
// later Kemdra out. The file names its holder's process id for the message of
// the one that is refused, and stays, empty, when the holder lets go: scripts
// take flock(1)'s lock on the same file to queue their runs, which this lock
// does not meet. A folder or a link in the lock file's place is taken away (a
// folder only when empty).
class WorkRootLock {
  public:
    explicit WorkRootLock(const QString& workRoot);
    ~WorkRootLock();
    WorkRootLock(const WorkRootLock&) = delete;
    WorkRootLock& operator=(const WorkRootLock&) = delete;

    // Takes the lock, creating the work root when it is missing. False when
    // another running Kemdra holds it (holderPid() then names it when the file
    // says) or when the lock file cannot be made (refusal() says why).
    bool tryLock();
    bool isLocked() const;
    // Takes the lock as tryLock() does, trying again every tenth of a second
    // while another Kemdra holds it, for at most `seconds` (a negative number:
    // for as long as it takes). Gives up early, false, once stop() says so.
    // False as tryLock() is when the time ran out or the file cannot be made.
    bool waitLock(int seconds, const std::function<bool()>& stop);
    // Whether the last failure was another Kemdra holding the lock (busy), not
    // a lock file that cannot be made.
    bool busy() const { return busy_; }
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
    fs::LockFile file_;
    bool locked_ = false;
    bool busy_ = false;  // refused because a live process holds the lock
    QString problem_;    // why the lock file could not be made, for refusal()
    qint64 holderPid_ = 0;
};
