#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace fs {

// The system's lock on one file, the primitive under WorkRootLock: a lock of
// the open file description on Linux (which flock(1) on the same file does not
// meet), LockFileEx on Windows, each on a byte beyond the text. The system
// lets go of it when its process ends in any way. The file stays open while
// the object holds it.
class LockFile {
  public:
    enum class Outcome { Taken, Busy, Failed };

    LockFile() = default;
    ~LockFile() { close(); }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Opens the file at path, creating it. What a kill or a hand left in its
    // place is taken away: a link, a pipe, an empty folder, a file this user
    // may not open (a folder holding files stays, and is the problem). False
    // with problem set, in the operator's words, when it cannot be opened.
    bool open(const QString& path, QString& problem);
    bool isOpen() const { return handle_ != kNone; }
    void close();

    // Takes the lock without waiting: Taken; Busy when another process holds
    // it; Failed with problem set when the system refuses otherwise.
    Outcome tryLock(QString& problem);

    // Whether the name still leads to the file that is open (a start that took
    // away a left-over in between has put another file there).
    bool stillNamed(const QString& path) const;

    // The start of the file's text: the holder's process id, read by the one
    // refused while the lock is held.
    QByteArray head() const;

    // Replaces the file's text with the line (ended the system's own way; an
    // empty text leaves the file empty). A full disk that refuses it takes
    // nothing from the lock.
    void writeLine(const QByteArray& text);

  private:
    // A descriptor on Linux, a handle on Windows; kNone when closed.
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_ = kNone;
};

}  // namespace fs
