/*
 * Checks which starts get the lock on a work root, which are refused, and what a refused one
 * reports. SecondStart runs a table of prepared lock file states through one test body: the case's
 * arrange function sets up the folder, then a WorkRootLock tries to take it. Two more tests cover
 * refusals that come from the file system and not from another holder. The last test runs a holder
 * in a separate process and kills it. Each test works in its own temporary folder, so no lock file
 * is shared between them.
 */
#include "fs/work_root_lock.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "test_support.h"

// One Kemdra per work root: what a second one finds, for each state the lock
// file can be in when it starts.
namespace {

QString lockPath(const QString& root) {
    return QDir(root).filePath(WorkRootLock::fileName());
}

// The pid of a process that has already ended.
qint64 deadPid() {
#ifdef _WIN32
    QProcess child;
    child.start(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), QStringLiteral("exit")});
    if (!child.waitForStarted()) return 0;
    // Read before the wait: QProcess reports 0 as the id once the child has finished.
    const qint64 pid = child.processId();
    return child.waitForFinished() ? pid : 0;
#else
    // A detached process is not this program's child, so it leaves no zombie here for kill() to
    // keep finding. Signal 0 sends nothing and just asks whether the pid exists. The loop polls up
    // to 500 times at 10 ms, about 5 seconds; if the process is still there after that, the result
    // is 0, which the caller's ASSERT_GT rejects.
    qint64 pid = 0;
    if (!QProcess::startDetached(QStringLiteral("/bin/true"), {}, QString(), &pid)) return 0;
    for (int i = 0; i < 500 && ::kill(pid_t(pid), 0) == 0; ++i) ::usleep(10000);
    return ::kill(pid_t(pid), 0) == 0 ? 0 : pid;
#endif
}

// The pid of a live process that holds no lock: the parent (ctest) on Linux;
// on Windows, which keeps no parent to ask for, this test program itself.
qint64 livePid() {
#ifdef _WIN32
    return qint64(GetCurrentProcessId());
#else
    return qint64(::getppid());
#endif
}

// Sets the file's time a week back. On Windows the holder's own handle lets
// nobody else write the file, but its times may still be set.
bool ageByAWeek(const QString& path) {
    const QDateTime weekAgo = QDateTime::currentDateTime().addDays(-7);
#ifdef _WIN32
    // Asks for the right to write attributes and nothing more, since Windows checks a request to
    // write data against the sharing mode of handles already open. The share flags here must in
    // turn admit whatever access the holder's handle has, so all three are given.
    const HANDLE h =
        CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // 100-nanosecond steps since 1601.
    const ULONGLONG ticks = ULONGLONG(weekAgo.toMSecsSinceEpoch() + 11644473600000LL) * 10000ULL;
    // FILETIME wants the 64-bit count as two 32-bit halves, low half first.
    FILETIME time{DWORD(ticks & 0xFFFFFFFF), DWORD(ticks >> 32)};
    // The null pointers leave the creation and last access times as they are; the last argument is
    // the write time.
    const bool set = SetFileTime(h, nullptr, nullptr, &time);
    CloseHandle(h);
    return set;
#else
    // ReadWrite does not truncate, so the text the holder wrote stays in the file and just the
    // time changes.
    QFile f(path);
    return f.open(QIODevice::ReadWrite) &&
           f.setFileTime(weekAgo, QFileDevice::FileModificationTime);
#endif
}

// A lock file naming another process, as a holder writes it.
void writeLockOf(const QString& root, qint64 pid) {
    // The work root must exist already, as QFile creates the file but no folders. The function
    // returns void because a failing ASSERT_TRUE leaves it with a plain return. The text reaches
    // the disk when f is destroyed at the end.
    QFile f(lockPath(root));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(pid) + "\n");
}

// Unlike writeLockOf, this creates the work root itself. An empty text still leaves a file, of 0
// bytes, because opening it for writing creates it.
void writeLockText(const QString& root, const QByteArray& text) {
    QDir().mkpath(root);
    QFile f(lockPath(root));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

struct LockCase {
    std::string description;
    // Puts the work root in its state; may keep a lock alive in `holder`.
    std::function<void(const QString& root, std::unique_ptr<WorkRootLock>& holder)> arrange;
    // Whether the second start should get the lock. A case with false here must leave a lock in
    // holder, since the refused branch of the test dereferences it, and that lock belongs to this
    // process, whose pid the branch expects.
    bool taken;
};

class SecondStart : public ::testing::TestWithParam<LockCase> {};

TEST_P(SecondStart, TakesTheWorkRootOnlyWhenNoLiveProcessHoldsIt) {
    const LockCase& c = GetParam();
    QTemporaryDir dir;
    // A subfolder of the temporary one, so that a case can leave the work root uncreated and
    // tryLock() has to cope with that.
    const QString root = dir.path() + "/Kemdra";
    // Declared after dir, so it is destroyed first and the lock is let go before the temporary
    // folder is removed.
    std::unique_ptr<WorkRootLock> holder;
    c.arrange(root, holder);

    WorkRootLock lock(root);
    EXPECT_EQ(lock.tryLock(), c.taken);
    EXPECT_EQ(lock.isLocked(), c.taken);
    if (c.taken) {
        // The lock now names this process, so a third start is refused.
        WorkRootLock third(root);
        EXPECT_FALSE(third.tryLock());
        EXPECT_EQ(third.holderPid(), QCoreApplication::applicationPid());
    } else {
        EXPECT_EQ(lock.holderPid(), QCoreApplication::applicationPid());
        const QString text = lock.refusal();
        EXPECT_TRUE(text.contains("already running")) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::number(QCoreApplication::applicationPid())))
            << text.toStdString();
        // The holder keeps its lock.
        EXPECT_TRUE(holder->isLocked());
        EXPECT_TRUE(QFile::exists(lockPath(root)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    LockFile, SecondStart,
    ::testing::Values(LockCase{"fresh work root, not yet created",
                               [](const QString&, std::unique_ptr<WorkRootLock>&) {}, true},
                      LockCase{"work root without a lock",
                               [](const QString& root, std::unique_ptr<WorkRootLock>&) {
                                   QDir().mkpath(root + "/Project/!Cntr");
                               },
                               true},
                      LockCase{"lock left by a killed process",
                               [](const QString& root, std::unique_ptr<WorkRootLock>&) {
                                   // Needed because writeLockOf does not create the folder.
                                   QDir().mkpath(root);
                                   const qint64 pid = deadPid();
                                   ASSERT_GT(pid, 0);
                                   writeLockOf(root, pid);
                               },
                               true},
                      LockCase{"empty lock file a kill left before the id was written",
                               [](const QString& root, std::unique_ptr<WorkRootLock>&) {
                                   writeLockText(root, "");
                               },
                               true},
                      LockCase{"garbage in the lock file",
                               [](const QString& root, std::unique_ptr<WorkRootLock>&) {
                                   writeLockText(root, "\x01\xff not a lock\n");
                               },
                               true},
                      LockCase{"lock file naming a live process that holds no lock",
                               [](const QString& root, std::unique_ptr<WorkRootLock>&) {
                                   // The number of a running process proves nothing by itself, as
                                   // systems give old pids to new processes. The case therefore
                                   // expects the lock to be taken although the process named is
                                   // alive.
                                   QDir().mkpath(root);
                                   writeLockOf(root, livePid());
                               },
                               true},
                      LockCase{"empty folder in the lock file's place",
                               [](const QString& root, std::unique_ptr<WorkRootLock>&) {
                                   // Creates the work root and, inside it, a folder with the lock
                                   // file's name.
                                   QDir().mkpath(lockPath(root));
                               },
                               true},
                      LockCase{"dangling link in the lock file's place",
                               [](const QString& root, std::unique_ptr<WorkRootLock>&) {
                                   QDir().mkpath(root);
                                   // The target is never created, so the name is occupied while
                                   // opening it for reading finds nothing.
                                   ASSERT_TRUE(QFile::link(root + "/gone", lockPath(root)));
                               },
                               true},
                      LockCase{"lock file this user may not read",
                               [](const QString& root, std::unique_ptr<WorkRootLock>&) {
                                   // The text is written first, for once the permissions are gone
                                   // the file could not be opened for writing. On Unix, removing
                                   // or renaming a file depends on the rights to its folder, which
                                   // stay intact here.
                                   writeLockText(root, "123\n");
                                   QFile(lockPath(root)).setPermissions(QFileDevice::Permissions());
                               },
                               true},
                      LockCase{"lock released by an earlier window",
                               [](const QString& root, std::unique_ptr<WorkRootLock>&) {
                                   // A local object: its destructor runs when the lambda returns,
                                   // before the test's own lock is tried, and must release what
                                   // tryLock() took.
                                   WorkRootLock earlier(root);
                                   ASSERT_TRUE(earlier.tryLock());
                               },
                               true},
                      LockCase{"window running on the work root",
                               [](const QString& root, std::unique_ptr<WorkRootLock>& holder) {
                                   holder = std::make_unique<WorkRootLock>(root);
                                   ASSERT_TRUE(holder->tryLock());
                               },
                               false},
                      LockCase{"window running for a week",
                               [](const QString& root, std::unique_ptr<WorkRootLock>& holder) {
                                   holder = std::make_unique<WorkRootLock>(root);
                                   ASSERT_TRUE(holder->tryLock());
                                   // Aged after the lock is taken, or taking it could refresh the
                                   // time. The expected refusal means that a lock's age must not
                                   // count against a holder that still runs.
                                   ASSERT_TRUE(ageByAWeek(lockPath(root)));
                               },
                               false}),
    support::CaseName());

// The counterpart of the empty folder case above: there the folder gives way to the lock, here its
// content must survive and the start is refused.
TEST(WorkRootLockRefusal, AFolderWithFilesInTheLockFilesPlaceIsNamedAndKept) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/Kemdra";
    QDir().mkpath(lockPath(root));
    QFile mine(lockPath(root) + "/notes.txt");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.close();
    WorkRootLock lock(root);
    EXPECT_FALSE(lock.tryLock());
    // The message is expected to show the path as the platform spells it, with backslashes on
    // Windows.
    EXPECT_TRUE(lock.refusal().contains(QDir::toNativeSeparators(lockPath(root))))
        << lock.refusal().toStdString();
    EXPECT_TRUE(lock.refusal().contains("folder holding files")) << lock.refusal().toStdString();
    EXPECT_TRUE(QFile::exists(lockPath(root) + "/notes.txt"));
}

TEST(WorkRootLockRefusal, AnUnwritableWorkRootIsNamed) {
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/Kemdra");  // a file where the work root belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The root's path leads to a plain file, so no folder can be made there and no lock file
    // inside it.
    WorkRootLock lock(dir.path() + "/Kemdra");
    EXPECT_FALSE(lock.tryLock());
    EXPECT_TRUE(lock.refusal().contains("cannot lock")) << lock.refusal().toStdString();
    // The system's own reason, not a guess.
    EXPECT_TRUE(lock.refusal().contains("cannot be created")) << lock.refusal().toStdString();
}

// Two programs on one root, each its own process: the second is refused while
// the first runs, whatever the first wrote into the file, and gets the root
// once the first is killed.
TEST(WorkRootLockProcesses, AKilledHolderLetsGoAtOnce) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/Kemdra";
    QDir().mkpath(root);
    QProcess holder;
    // KEMDRA_LOCK_HOLDER has to be a string literal naming the program to run, as QStringLiteral
    // accepts nothing else. The work root is its one argument.
    holder.start(QStringLiteral(KEMDRA_LOCK_HOLDER), {root});
    ASSERT_TRUE(holder.waitForStarted()) << holder.errorString().toStdString();
    // Waits for the file "held" in the work root, the sign that the other program is ready, for
    // 1000 rounds of 10 ms or about 10 seconds. A holder that ends early breaks the loop, and the
    // assertion below then reports its exit code.
    for (int i = 0; i < 1000 && !QFile::exists(root + "/held"); ++i) {
        if (holder.waitForFinished(10)) break;
    }
    ASSERT_TRUE(QFile::exists(root + "/held")) << "the holder ended with " << holder.exitCode();
    WorkRootLock second(root);
    EXPECT_FALSE(second.tryLock());
    EXPECT_TRUE(second.refusal().contains("already running")) << second.refusal().toStdString();
    // kill() gives the holder no chance to run its destructors, so the lock must be freed by the
    // process ending. Waiting for that end comes first; without it the next try could still meet a
    // live holder.
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished());
    // The same object that was refused tries again, so a refusal must not spoil it for later use.
    EXPECT_TRUE(second.tryLock()) << second.refusal().toStdString();
}

}  // namespace
