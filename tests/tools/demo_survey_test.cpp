#include "demo_survey.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <set>
#include <stdexcept>

#include "fs/folder_ops.h"
#include "test_support.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Minutes since the start of 2000, from the date and time fields of a record.
qint64 minutesOf(const std::int32_t* record) {
    const QDate day(record[18], record[17], record[16]);
    if (!day.isValid() || record[19] < 0 || record[19] > 23 || record[20] < 0 || record[20] > 59)
        return -1;
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC)
               .secsTo(QDateTime(day, QTime(record[19], record[20]), Qt::UTC)) /
           60;
}

// The demo project that scripts/run writes (280 positions, seed 1), here as project 4 in
// a fresh work root, opened the way the window opens it so that the program's own
// reader and preparation pass can run over it.
class DemoSurvey : public ::testing::Test {
  protected:
    static constexpr int kProject = 4;
    static constexpr int kPositions = 280;

    void SetUp() override {
        writeDemoSurvey(rig.root.path(), kProject, kPositions);
        rig.openProject(kProject);
        rig.proc.ReadVar();
    }
    void read(int n) { rig.proc.ReadFile(n, position); }
    const std::int32_t* record(int p, int g, int c) const { return position.inarrey[p][g][c]; }

    support::Rig rig;
    PositionData position;
};

TEST_F(DemoSurvey, WritesExactlyTheNumberedFilesInTheInstrumentLayout) {
    const WorkPaths paths = rig.root.paths();
    ASSERT_EQ(folders::files(paths.inProject(kProject)).size(), size_t(kPositions));
    for (int n : {0, 1, 150, kPositions - 1}) {
        const std::string text = support::readBytes(paths.positionFile(kProject, n));
        const auto lines = support::readLines(paths.positionFile(kProject, n));
        ASSERT_EQ(lines.size(), 799u) << n;
        // Every line ends in CR LF and holds no other line break.
        size_t crlf = 0;
        for (size_t i = 0; i + 1 < text.size(); ++i) crlf += text[i] == '\r' && text[i + 1] == '\n';
        EXPECT_EQ(crlf, 799u) << n;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << n;
        for (const std::string& l : lines)
            EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << n;
        // Navigation values carry "." as decimal point, never a comma.
        for (size_t i = 792; i < 799; ++i) {
            EXPECT_NE(lines[i].find('.'), std::string::npos) << n << " line " << i + 1;
            EXPECT_EQ(lines[i].find(','), std::string::npos) << n << " line " << i + 1;
        }
    }
}

TEST_F(DemoSurvey, EveryFileReadsWithPlausibleValues) {
    std::int32_t lastCounter = 0;
    qint64 lastMinute = -1;
    double lastLat = 0, lastLng = 0;
    std::set<qint64> days;
    std::set<int> hours;
    int lostEchoes = 0, shallow = 0, deep = 0;
    for (int n = 0; n < kPositions; ++n) {
        ASSERT_NO_THROW(read(n)) << n;
        const std::int32_t counter = record(0, 0, 0)[15];
        const qint64 minute = minutesOf(record(0, 0, 0));
        ASSERT_GE(minute, 0) << "file " << n << " has no valid date and time";
        for (int p = 0; p < 3; ++p)
            for (int g = 0; g < 3; ++g)
                for (int c = 0; c < 4; ++c) {
                    const std::int32_t* r = record(p, g, c);
                    // One position: the counter, clock and fix are those of the file.
                    EXPECT_EQ(r[15], counter) << n;
                    EXPECT_EQ(minutesOf(r), minute) << n;
                    EXPECT_GE(r[21], 6) << n;
                    EXPECT_LE(r[21], 12) << n;
                    // Echoes: onsets in order of arrival, each before its end, the
                    // missing ones 0 at the end; the count says how many there are.
                    int found = 0;
                    for (int k = 0; k < 5; ++k) {
                        const std::int32_t onset = r[2 * k], end = r[2 * k + 1];
                        if (onset == 0) {
                            EXPECT_EQ(end, 0) << n;
                            ++lostEchoes;
                            continue;
                        }
                        EXPECT_EQ(found, k) << n << ": an echo after a missing one";
                        ++found;
                        EXPECT_GT(end, onset) << n;
                        EXPECT_LT(onset, 100000) << n;
                        if (k > 0) {
                            EXPECT_GE(onset, r[2 * k - 2]) << n;
                        }
                    }
                    EXPECT_EQ(r[11], found) << n;
                    // The first echo at low gain is the bottom, a few metres down.
                    if (g == 0 && found > 0) {
                        const double depth = r[0] * 1e-6 * 1500.0 / 2.0;
                        EXPECT_GT(depth, 3.0) << n;
                        EXPECT_LT(depth, 25.0) << n;
                        shallow += depth < 10;
                        deep += depth > 15;
                    }
                }
        const double* nav = position.georead;
        EXPECT_GE(nav[0], 175.0) << n;
        EXPECT_LE(nav[0], 185.0) << n;
        EXPECT_NEAR(nav[2], 101325.0, 300.0) << n;
        EXPECT_NEAR(nav[4], 55.75, 0.01) << n;
        EXPECT_NEAR(nav[5], 37.6, 0.01) << n;
        if (n == 0) {
            EXPECT_GE(counter, 1);
        } else {
            const int step = counter - lastCounter;
            EXPECT_TRUE(step == 1 || step == 2) << n << ": counter moved by " << step;
            EXPECT_GE(minute - lastMinute, 0) << n;
            EXPECT_LE(minute - lastMinute, 1) << n;
            const double north = (nav[4] - lastLat) * 111320.0;
            const double east = (nav[5] - lastLng) * 111320.0 * std::cos(55.75 * kPi / 180.0);
            const double metres = std::hypot(north, east) / step;
            EXPECT_GT(metres, 0.3) << n;
            EXPECT_LT(metres, 2.0) << n;
        }
        lastCounter = counter;
        lastMinute = minute;
        lastLat = nav[4];
        lastLng = nav[5];
        days.insert(minute / (24 * 60));
        hours.insert(record(0, 0, 0)[19]);
    }
    // The clock runs over an hour and a day, the bottom has relief, and some echoes are missing.
    EXPECT_GE(hours.size(), 2u);
    EXPECT_GE(days.size(), 2u);
    EXPECT_GT(shallow, 0);
    EXPECT_GT(deep, 0);
    EXPECT_GT(lostEchoes, 0);
}

TEST_F(DemoSurvey, PreparationPassTakesTheWholeProject) {
    const PassResult found = rig.proc.GenFile();
    EXPECT_EQ(found.counters.numFiles, kPositions);
    read(kPositions - 1);
    EXPECT_EQ(found.counters.nowpoz, record(2, 2, 3)[15]);
    // The track is drawn at two pixels a step in a picture of the default 600 pixels,
    // so it spans the width rather than half of it.
    EXPECT_EQ(600 / (found.counters.nowpoz + 2), 2);
    for (const char* code : Namearr)
        EXPECT_EQ(support::readLines(rig.root.paths().preparedFile(code)).size(),
                  size_t(22 * kPositions))
            << code;
    // Down-looking sounder: the bottom lies below the track (a negative vertical part).
    const auto block = support::readLines(rig.root.paths().preparedFile("000"));
    int below = 0;
    for (int n = 0; n < kPositions; ++n) below += std::stoi(block[22 * n + 12]) < 0;
    EXPECT_GT(below, kPositions * 9 / 10);
    // First and last point differ: the survey moved and took time.
    EXPECT_GT(found.firstLast.gpslat2, found.firstLast.gpslat1);
    EXPECT_GT(found.firstLast.gpslng2, found.firstLast.gpslng1);
    EXPECT_GT(found.firstLast.Infoarr[8], found.firstLast.Infoarr[0]);
}

TEST(DemoSurveySeed, SameSeedGivesTheSameBytesAnotherSeedOtherData) {
    support::WorkRoot a, b, c;
    writeDemoSurvey(a.path(), 2, 20, 11);
    writeDemoSurvey(b.path(), 2, 20, 11);
    writeDemoSurvey(c.path(), 2, 20, 12);
    int differ = 0;
    for (int n = 0; n < 20; ++n) {
        const std::string fa = support::readBytes(a.paths().positionFile(2, n));
        ASSERT_FALSE(fa.empty()) << n;
        EXPECT_EQ(fa, support::readBytes(b.paths().positionFile(2, n))) << n;
        differ += fa != support::readBytes(c.paths().positionFile(2, n));
    }
    EXPECT_EQ(differ, 20);
}

TEST(DemoSurveyRefusal, NeverWritesIntoAProjectThatHoldsFiles) {
    support::WorkRoot root;
    root.writeFile("In/3/0.txt", "the operator's own survey");
    EXPECT_THROW(writeDemoSurvey(root.path(), 3, 10), std::runtime_error);
    EXPECT_EQ(folders::files(root.paths().inProject(3)), QStringList{"0.txt"});
    EXPECT_EQ(support::readBytes(root.paths().positionFile(3, 0)), "the operator's own survey");
    // An empty project folder is fine.
    QDir().mkpath(root.paths().inProject(5));
    EXPECT_NO_THROW(writeDemoSurvey(root.path(), 5, 2));
    EXPECT_EQ(folders::files(root.paths().inProject(5)).size(), 2u);
}

TEST(DemoSurveyRefusal, RejectsNumbersOutOfRangeBeforeTouchingTheDisk) {
    const struct { int project, positions; } cases[] = {{-1, 10}, {1, 0}, {1, -5}};
    for (const auto& c : cases) {
        support::WorkRoot root;
        EXPECT_THROW(writeDemoSurvey(root.path(), c.project, c.positions), std::runtime_error)
            << c.project << " " << c.positions;
        EXPECT_FALSE(QFileInfo::exists(root.paths().in())) << c.project << " " << c.positions;
    }
}

// The command-line program, as scripts/run and the README use it.
struct CommandCase {
    const char* description;
    QStringList args;  // "@" stands for the work root
    int exitCode;
    int project;  // where files are expected
    int files;
    bool projectHoldsAFile = false;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.description;
}

class DemoCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(DemoCommand, WritesTheProjectOrExplainsWhyNot) {
    const CommandCase& c = GetParam();
    support::WorkRoot root;
    if (c.projectHoldsAFile)
        root.writeFile(QStringLiteral("In/%1/keep.txt").arg(c.project), "mine");
    QStringList args;
    for (const QString& a : c.args) args << (a == "@" ? root.path() : a);
    QProcess proc;
    proc.start(QStringLiteral(KEMDRA_DEMO_PROGRAM), args);
    ASSERT_TRUE(proc.waitForFinished(60000)) << c.description;
    const std::string errors = proc.readAllStandardError().toStdString();
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit) << c.description;
    EXPECT_EQ(proc.exitCode(), c.exitCode) << c.description << "\n" << errors;
    const int expected = c.files + (c.projectHoldsAFile ? 1 : 0);
    EXPECT_EQ(folders::files(root.paths().inProject(c.project)).size(), size_t(expected))
        << c.description;
    // A refusal says why on the error stream.
    EXPECT_EQ(errors.empty(), c.exitCode == 0) << c.description << "\n" << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, DemoCommand,
    ::testing::Values(
        CommandCase{"defaults: project 1, 280 positions", {"@"}, 0, 1, 280},
        CommandCase{
            "project and positions given", {"@", "--project", "5", "--positions", "12"}, 0, 5, 12},
        CommandCase{"no work root", {"--positions", "12"}, 2, 1, 0},
        CommandCase{"positions not a number", {"@", "--positions", "many"}, 2, 1, 0},
        CommandCase{"an unknown option", {"@", "--bogus"}, 2, 1, 0},
        CommandCase{"an option without its value", {"@", "--positions"}, 2, 1, 0},
        CommandCase{"--help writes nothing", {"@", "--help"}, 0, 1, 0},
        CommandCase{"--version writes nothing", {"--version"}, 0, 1, 0},
        CommandCase{"no positions", {"@", "--positions", "0"}, 1, 1, 0},
        CommandCase{"project folder in use", {"@", "--positions", "5"}, 1, 1, 0, true}));

// What --help and --version print, and where: the usage error goes to the error
// stream with the usage after it.
struct AnswerCase {
    const char* description;
    QStringList args;
    int exitCode;
    QString outStart;
    QString errStart;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.description;
}

class DemoAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(DemoAnswer, PrintsWhatItIsAskedOnTheRightStream) {
    const AnswerCase& c = GetParam();
    QProcess proc;
    proc.start(QStringLiteral(KEMDRA_DEMO_PROGRAM), c.args);
    ASSERT_TRUE(proc.waitForFinished(60000));
    EXPECT_EQ(proc.exitCode(), c.exitCode);
    QString out = QString::fromLocal8Bit(proc.readAllStandardOutput());
    QString err = QString::fromLocal8Bit(proc.readAllStandardError());
#ifdef _WIN32
    // Written in text mode, with the CR LF line ends of Windows' consoles.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    err.replace(QLatin1String("\r\n"), QLatin1String("\n"));
#endif
    EXPECT_TRUE(c.outStart.isEmpty() ? out.isEmpty() : out.startsWith(c.outStart))
        << out.toStdString();
    EXPECT_TRUE(c.errStart.isEmpty() ? err.isEmpty() : err.startsWith(c.errStart))
        << err.toStdString();
    if (c.exitCode == 2) {
        EXPECT_TRUE(err.contains("Usage: kemdra-demo")) << err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DemoAnswer,
    ::testing::Values(
        AnswerCase{"--help", {"--help"}, 0, "Usage: kemdra-demo [options] work-root", ""},
        AnswerCase{"-h", {"-h"}, 0, "Usage: kemdra-demo [options] work-root", ""},
        AnswerCase{"--version", {"--version"}, 0, "kemdra-demo " KEMDRA_VERSION "\n", ""},
        AnswerCase{
            "an unknown option", {"--bogus"}, 2, "", "kemdra-demo: Unknown option 'bogus'."}));

}  // namespace
