#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

#include "positions/survey_track.h"
#include "records/file_steps.h"
#include "records/kemdra_error.h"
#include "records/text_file.h"
#include "test_support.h"

// How much of a position file is read, and what a project folder that cannot be
// listed says.
namespace {

using support::PositionFixture;

// A position file that is a pipe exists only where pipes have names in the
// file system, not on Windows.
#ifndef _WIN32
struct TailCase {
    std::string description;
    std::function<void(Processor&)> read;
};

class EndlessTail : public ::testing::TestWithParam<TailCase> {};

// The position file is a pipe: its 799 lines, then a tail fed for as long as
// anyone reads it. A reader that stops at line 799 takes at most a buffer's worth
// of the tail; one that reads to the end would take all 256 MB (the memory of a
// huge tail), and the pipe then ends so that such a reader still finishes.
TEST_P(EndlessTail, IsNotReadBeyondTheLastLineNeeded) {
    std::signal(SIGPIPE, SIG_IGN);
    support::Rig rig;
    rig.openProject(7);
    QDir().mkpath(rig.root.paths().inProject(7));
    const QString file = rig.root.paths().positionFile(7, 0);
    const QByteArray name = QFile::encodeName(file);
    ASSERT_EQ(::mkfifo(name.constData(), 0600), 0) << std::strerror(errno);

    const std::string head = PositionFixture().text();
    constexpr long long kTail = 256LL << 20;
    std::atomic<long long> tailWritten{0};
    std::thread writer([&] {
        const int fd = ::open(name.constData(), O_WRONLY);
        if (fd < 0) return;
        size_t done = 0;
        while (done < head.size()) {
            const ssize_t n = ::write(fd, head.data() + done, head.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        const std::string chunk(1 << 16, '9');
        while (tailWritten < kTail) {
            const ssize_t n = ::write(fd, chunk.data(), chunk.size());
            if (n <= 0) break;  // the reader has closed the pipe
            tailWritten += n;
        }
        ::close(fd);
    });
    std::string failure;
    try {
        GetParam().read(rig.proc);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    writer.join();
    ASSERT_EQ(failure, "");
    EXPECT_EQ(rig.proc.position().georead[4], 55.5);
    EXPECT_LT(tailWritten.load(), 8LL << 20) << "the tail was read";
}

INSTANTIATE_TEST_SUITE_P(Readers, EndlessTail,
                         ::testing::Values(TailCase{"position reader",
                                                    [](Processor& p) {
                                                        p.ReadVar();
                                                        p.setFactual(0);
                                                        p.ReadFile();
                                                    }},
                                           TailCase{"listing",
                                                    [](Processor& p) {
                                                        QDir().mkpath(p.paths().view());
                                                        p.ListFile();
                                                    }}),
                         support::CaseName());
#endif

// A folder the program may not list looked empty before: the pass then failed
// later on a missing Prepare/000.txt, far from the cause.
struct RefuseListing : filesteps::Observer {
    QString folder;
    int before(filesteps::Step step, const QString& path) override {
        return step == filesteps::Step::List && path == folder ? EACCES : 0;
    }
};

TEST(UnlistableProject, IsReportedAsSuch) {
    support::Rig rig;
    rig.openProject(7);
    rig.root.writePosition(7, 0, PositionFixture());
    RefuseListing refuse;
    refuse.folder = rig.root.paths().inProject(7);
    filesteps::setObserver(&refuse);
    std::string message;
    try {
        rig.proc.GenFile();
    } catch (const KemdraError& e) {
        message = e.what();
    }
    filesteps::setObserver(nullptr);
    EXPECT_NE(message.find("cannot be listed"), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(EACCES)), std::string::npos) << message;
    EXPECT_NE(message.find(displayPath(refuse.folder).toStdString()), std::string::npos) << message;
}

TEST(UnlistableProject, WithoutReadPermission) {
#ifdef _WIN32
    GTEST_SKIP() << "permissions are a Linux mode here; Windows has access lists";
#else
    if (::geteuid() == 0) GTEST_SKIP() << "root lists every folder";
    support::Rig rig;
    rig.openProject(7);
    rig.root.writePosition(7, 0, PositionFixture());
    const QByteArray folder = QFile::encodeName(rig.root.paths().inProject(7));
    ASSERT_EQ(::chmod(folder.constData(), 0300), 0);
    std::string message;
    try {
        rig.proc.GenFile();
    } catch (const KemdraError& e) {
        message = e.what();
    }
    ::chmod(folder.constData(), 0700);
    EXPECT_NE(message.find("cannot be listed"), std::string::npos) << message;
#endif
}

// A line far longer than any value (300 MB in the field) is refused where it
// stands by every reader of position files, naming the file and the line,
// and costs no more memory than the longest line allowed.
struct LongLineCase {
    std::string description;
    std::function<void(support::Rig&)> read;
};

class LongLine : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongLine, IsRefusedByFileAndLineWithoutBeingKept) {
    support::Rig rig;
    rig.openProject(7);
    auto all = PositionFixture().lines();
    all[15] = std::string(8 << 20, '7');
    std::string text;
    for (const auto& l : all) text += l + "\r\n";
    rig.root.writeFile("In/7/0.txt", text);
    text.clear();
    text.shrink_to_fit();
    std::string failure;
    try {
        GetParam().read(rig);
    } catch (const KemdraError& e) {
        failure = e.what();
    }
    EXPECT_NE(failure.find("0.txt, line 16: \"7777"), std::string::npos) << failure;
    EXPECT_NE(failure.find("is longer than 1024 characters"), std::string::npos) << failure;
}

INSTANTIATE_TEST_SUITE_P(
    Readers, LongLine,
    ::testing::Values(LongLineCase{"preparation pass", [](support::Rig& r) { r.proc.GenFile(); }},
                      LongLineCase{"listing",
                                   [](support::Rig& r) {
                                       r.workflow.choosePositionFile(QStringLiteral("0.txt"));
                                   }},
                      LongLineCase{"survey track",
                                   [](support::Rig& r) { SurveyTrack::read(r.root.paths(), 7); }}),
    support::CaseName());

TEST(LongLine, StorageStaysWithinTheLinesAllowed) {
    support::WorkRoot root;
    const QString file = root.path() + QStringLiteral("/long.txt");
    root.writeFile("long.txt", "1\r\n2\r\n" + std::string(8 << 20, '5') + "\r\n3\r\n");
    std::string storage;
    std::string_view content;
    EXPECT_THROW(textfile::readInto(file, storage, content, Processor::kPositionLines,
                                    Processor::kPositionLineLength),
                 KemdraError);
    // Read a piece at a time and stopped at the long line: the storage holds
    // a piece or two, not the line.
    EXPECT_LT(storage.size(), size_t(1) << 20);
    // Without a limit the same file is read whole.
    ASSERT_TRUE(textfile::readInto(file, storage, content, Processor::kPositionLines));
    EXPECT_GT(content.size(), size_t(8) << 20);
}

}  // namespace
