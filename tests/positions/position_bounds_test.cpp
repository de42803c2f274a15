#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <functional>

#include "fs/file_steps.h"
#include "fs/kemdra_error.h"
#include "fs/line_reader.h"
#include "fs/plain_file.h"
#include "positions/survey_track.h"
#include "test_support.h"

// How much of a position file is read, and what a project folder that cannot be
// listed says.
namespace {

using support::PositionFixture;

#ifndef _WIN32
// The bytes this process has read so far, as the system counts them (Linux
// only: elsewhere -1).
long long bytesReadSoFar() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

struct TailCase {
    std::string description;
    // Reads the file; position gets what the reader read (its latitude at least).
    std::function<void(Processor&, PositionData&)> read;
};

class EndlessTail : public ::testing::TestWithParam<TailCase> {};

// The position file is its 799 lines, then a tail of 256 MB (kept sparse by
// the disk). A reader that stops at line 799 takes at most a buffer's worth of
// the tail; one that reads to the end would take all 256 MB. What was read is
// told by the system's count of the process's reads. (A pipe fed for ever is
// no position file: it is refused by name before anything is read.)
TEST_P(EndlessTail, IsNotReadBeyondTheLastLineNeeded) {
    if (bytesReadSoFar() < 0) GTEST_SKIP() << "the system does not count a process's reads";
    support::Rig rig;
    rig.openProject(7);
    rig.root.writePosition(7, 0, PositionFixture());
    const QString file = rig.root.paths().positionFile(7, 0);
    constexpr long long kTail = 256LL << 20;
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() + kTail));
    }
    const long long before = bytesReadSoFar();
    std::string failure;
    PositionData position;
    try {
        GetParam().read(rig.proc, position);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    const long long read = bytesReadSoFar() - before;
    ASSERT_EQ(failure, "");
    EXPECT_EQ(position.georead[4], 55.5);
    EXPECT_LT(read, 8LL << 20) << "the tail was read";
}

INSTANTIATE_TEST_SUITE_P(
    Readers, EndlessTail,
    ::testing::Values(TailCase{"position reader",
                               [](Processor& p, PositionData& position) {
                                   p.ReadVar();
                                   p.ReadFile(0, position);
                               }},
                      TailCase{"listing",
                               [](Processor& p, PositionData& position) {
                                   QDir().mkpath(p.paths().view());
                                   p.ListFile();
                                   // The report names the latitude read.
                                   for (const std::string& line :
                                        support::readLines(p.paths().listingFile(0)))
                                       if (line.rfind("Latitude", 0) == 0)
                                           position.georead[4] =
                                               std::stod(line.substr(line.find('=') + 1));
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
