#include "fs/work_root_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "fs/kemdra_error.h"

namespace {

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
    // The file stays, emptied while the lock is still held so that it names no
    // one: a script that serialises its runs with flock(1) on it waits on this
    // very file, and a new one in its place would let two of them in at once.
    if (locked_) file_.writeLine({});
    file_.close();
    locked_ = false;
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
    const QString path = QDir(root_).filePath(fileName());
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!file_.open(path, problem_)) return false;
        switch (file_.tryLock(problem_)) {
            case fs::LockFile::Outcome::Taken:
                break;
            case fs::LockFile::Outcome::Busy: {
                busy_ = true;
                const QByteArray text = file_.head();
                holderPid_ = pidIn(text.constData(), long(text.size()));
                file_.close();
                return false;
            }
            case fs::LockFile::Outcome::Failed:
                file_.close();
                return false;
        }
        // Locked, but the file must still be the one of that name: a start
        // that took away a left-over in between makes this one try again.
        if (file_.stillNamed(path)) {
            // The process id is for the message of a second start only.
            file_.writeLine(QByteArray::number(QCoreApplication::applicationPid()));
            locked_ = true;
            return true;
        }
        file_.close();
    }
    problem_ = QStringLiteral("it keeps being replaced");
    return false;
}

bool WorkRootLock::waitLock(int seconds, const std::function<bool()>& stop) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (tryLock()) return true;
        if (!busy_ || (seconds >= 0 && waited.elapsed() >= qint64(seconds) * 1000)) return false;
        if (stop && stop()) return false;
        QThread::msleep(100);
    }
}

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
