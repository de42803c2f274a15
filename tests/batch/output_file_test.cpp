#include "batch/output_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <csignal>

#include "fs/kemdra_error.h"
#include "test_support.h"

namespace {

std::atomic<int> terminations{0};

// A termination that comes while a file is written takes effect once the
// write is over, so the kill leaves the old file or the new one and no
// temporary file.
#ifndef _WIN32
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
#else
// On Windows the console's Ctrl+Break comes on a thread of its own; the
// handler that counts it stands where the system's own would end the run.
TEST(HeldSignals, KeepAConsoleBreakBackUntilTheWriteIsOver) {
    const auto count = [](DWORD) -> BOOL {
        ++terminations;
        return TRUE;
    };
    SetConsoleCtrlHandler(count, TRUE);
    terminations = 0;
    {
        const outputfile::HeldSignals held;
        if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
            SetConsoleCtrlHandler(count, FALSE);
            GTEST_SKIP() << "this run has no console to send a break to";
        }
        Sleep(300);
        EXPECT_EQ(terminations.load(), 0);
    }
    for (int wait = 0; wait < 100 && terminations.load() == 0; ++wait) Sleep(20);
    EXPECT_EQ(terminations.load(), 1);
    SetConsoleCtrlHandler(count, FALSE);
}
#endif

TEST(OutputFile, RemovesOnlyWhatADeadRunLeft) {
    support::WorkRoot root;
    const QString folder = root.path() + QStringLiteral("/share");
    // A process number no process has: beyond the kernel's largest.
    const QString dead = QStringLiteral("track.csv.99999999-0.tmp");
    const QString mine =
        QStringLiteral("track.csv.%1-0.tmp").arg(QCoreApplication::applicationPid());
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
#ifdef _WIN32
    // The null device answers at any folder, under any letter case.
    for (const QString& null : {QStringLiteral("NUL"), root.path() + QStringLiteral("/nul")}) {
        EXPECT_NO_THROW(outputfile::write(null, "new")) << null.toStdString();
        EXPECT_FALSE(QFileInfo(root.path() + QStringLiteral("/nul")).isFile());
    }
#else
    EXPECT_NO_THROW(outputfile::write(QStringLiteral("/dev/null"), "new"));
    EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/null")).exists());
    // Windows has no device that is always full; a full disk is tested there by
    // the durable writes' own faults.
    try {
        outputfile::write(QStringLiteral("/dev/full"), "new");
        ADD_FAILURE() << "a full device took the file";
    } catch (const KemdraError& e) {
        EXPECT_NE(std::string(e.what()).find("/dev/full: cannot write"), std::string::npos)
            << e.what();
    }
#endif
}

}  // namespace
