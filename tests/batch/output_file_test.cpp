#include "batch/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <csignal>

#include "records/kemdra_error.h"
#include "test_support.h"

namespace {

std::atomic<int> terminations{0};

// A termination that comes while a file is written takes effect once the
// write is over, so the kill leaves the old file or the new one and no
// temporary file.
TEST(HeldSignals, KeepATerminationBackUntilTheWriteIsOver) {
    const auto previous = std::signal(SIGTERM, [](int) { ++terminations; });
    terminations = 0;
    {
        const outputfile::HeldSignals held;
        std::raise(SIGTERM);
        EXPECT_EQ(terminations.load(), 0);
    }
    EXPECT_EQ(terminations.load(), 1);
    std::signal(SIGTERM, previous);
}

TEST(OutputFile, RemovesOnlyWhatADeadRunLeft) {
    support::WorkRoot root;
    const QString folder = root.path() + QStringLiteral("/share");
    // A process number no process has: beyond the kernel's largest.
    const QString dead = QStringLiteral("track.csv.99999999-0.tmp");
    const QString mine = QStringLiteral("track.csv.%1-0.tmp").arg(::getpid());
    for (const QString& name : {dead, mine, QStringLiteral("notes.tmp"), QStringLiteral("a.csv")})
        support::WorkRoot::writeAt(folder + '/' + name, "x");
    EXPECT_EQ(outputfile::removeLeftovers(folder), 1);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"a.csv", "notes.tmp", mine}));
    EXPECT_EQ(outputfile::removeLeftovers(root.path() + QStringLiteral("/missing")), 0);
}

TEST(OutputFile, ReplacesAPlainFileWholeAndWritesADeviceAsItIs) {
    support::WorkRoot root;
    const QString file = root.path() + QStringLiteral("/t.csv");
    support::WorkRoot::writeAt(file, "an older and longer content");
    outputfile::write(file, "new");
    EXPECT_EQ(support::readBytes(file), "new");
    EXPECT_NO_THROW(outputfile::write(QStringLiteral("/dev/null"), "new"));
    EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/null")).exists());
    try {
        outputfile::write(QStringLiteral("/dev/full"), "new");
        ADD_FAILURE() << "a full device took the file";
    } catch (const KemdraError& e) {
        EXPECT_NE(std::string(e.what()).find("/dev/full: cannot write"), std::string::npos)
            << e.what();
    }
}

}  // namespace
