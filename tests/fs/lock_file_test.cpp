#include "fs/lock_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "fs/platform.h"
#include "test_support.h"

// The system's lock that WorkRootLock is written over: one holder at a time,
// the holder's line readable by the one refused, and the check that the name
// still leads to the file that was locked.
namespace {

TEST(LockFile, OneHolderAtATimeAndTheRefusedOneReadsItsLine) {
    support::WorkRoot root;
    const QString path = root.path() + "/Kemdra.lock";
    QString problem;
    fs::LockFile first, second;
    ASSERT_TRUE(first.open(path, problem)) << problem.toStdString();
    ASSERT_EQ(first.tryLock(problem), fs::LockFile::Outcome::Taken) << problem.toStdString();
    first.writeLine("4242");

    ASSERT_TRUE(second.open(path, problem)) << problem.toStdString();
    EXPECT_EQ(second.tryLock(problem), fs::LockFile::Outcome::Busy);
    EXPECT_TRUE(second.head().startsWith("4242"));

    // The holder's line replaces whatever stood there before, whole.
    first.writeLine("7");
    EXPECT_TRUE(second.head().startsWith("7"));
    EXPECT_FALSE(second.head().startsWith("72"));

    first.close();
    EXPECT_EQ(second.tryLock(problem), fs::LockFile::Outcome::Taken);
}

TEST(LockFile, TellsWhetherTheNameStillLeadsToTheLockedFile) {
    support::WorkRoot root;
    const QString path = root.path() + "/Kemdra.lock";
    QString problem;
    fs::LockFile held;
    ASSERT_TRUE(held.open(path, problem)) << problem.toStdString();
    ASSERT_EQ(held.tryLock(problem), fs::LockFile::Outcome::Taken);
    EXPECT_TRUE(held.stillNamed(path));
    if (fs::kWindows) GTEST_SKIP() << "a file held open keeps its name here";
    // Another start took the file away and made a new one under its name.
    ASSERT_TRUE(QFile::remove(path));
    support::WorkRoot::writeAt(path, "");
    EXPECT_FALSE(held.stillNamed(path));
}

}  // namespace
