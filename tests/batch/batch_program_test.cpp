// kemdra-batch run as a script runs it: exit status, standard output and
// error, and the files it leaves; the track read back by GDAL's ogrinfo.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstdlib>
#include <string>

#include "archive/archive_store.h"
#include "demo_survey.h"
#include "positions/survey_track.h"
#include "records/folder_ops.h"
#include "records/kemdra_error.h"
#include "records/work_root_lock.h"
#include "test_support.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome runBatch(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(KEMDRA_BATCH_PROGRAM), args);
    EXPECT_TRUE(p.waitForFinished(120000)) << args.join(' ').toStdString();
    Outcome o;
    o.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.out = p.readAllStandardOutput().toStdString();
    o.err = p.readAllStandardError().toStdString();
    return o;
}

// A demo survey of project 1 in a work root of its own.
class Batch : public ::testing::Test {
  protected:
    void SetUp() override { writeDemoSurvey(root.path(), 1, kPositions); }
    Outcome batch(QStringList args) {
        args.prepend(root.path());
        args.prepend(QStringLiteral("--root"));
        return runBatch(args);
    }
    WorkPaths paths() const { return root.paths(); }

    static constexpr int kPositions = 25;
    support::WorkRoot root;
};

TEST(BatchProgram, ExitStatusTellsUsageFromFailure) {
    const Outcome bad = runBatch({QStringLiteral("merge"), QStringLiteral("7")});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("Usage: kemdra-batch [--root DIR] merge P CODE..."), std::string::npos)
        << bad.err;
    EXPECT_TRUE(bad.out.empty());

    const Outcome help = runBatch({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage:"), std::string::npos);
    const Outcome version = runBatch({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kemdra-batch 1.0.0\n");

    // A command that fails: the window's message, status 1.
    support::WorkRoot empty;
    const Outcome failed = runBatch(
        {QStringLiteral("--root"), empty.path(), QStringLiteral("generate"), QStringLiteral("7")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("kemdra-batch: The project folder " +
                              displayPath(WorkPaths(empty.path()).inProject(7)).toStdString() +
                              " does not exist"),
              std::string::npos)
        << failed.err;
}

TEST_F(Batch, GenerateDrawsTheChannelsWithTheOptionsAndShowsProgressAsLines) {
    const Outcome o = batch({"generate", "1", "--x", "700", "--nopoz"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(folders::files(paths().picture(), "*.bmp").size(), 36u);
    const auto control = support::readLines(paths().controlFile(1));
    ASSERT_EQ(control.size(), 12u);
    EXPECT_EQ(control[3], "1");
    EXPECT_EQ(control[5], "700");
    EXPECT_EQ(QImage(paths().tracedPicture("000")).width(), 700);
    // Not a terminal: plain lines, each stage to its end.
    EXPECT_NE(o.err.find("Positions read: 25 of 25\n"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Channels drawn: 36 of 36\n"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find('\r'), std::string::npos);

    // The next run keeps the stored values it is not given.
    ASSERT_EQ(batch({"generate", "1", "--y", "400"}).status, 0);
    const auto again = support::readLines(paths().controlFile(1));
    EXPECT_EQ(again[5], "700");
    EXPECT_EQ(again[6], "400");
}

TEST_F(Batch, WorkRootHeldByAnotherRunIsLeftUntouched) {
    WorkRootLock window(root.path());
    ASSERT_TRUE(window.tryLock());
    const auto before = support::snapshot(root.path());
    const Outcome o = batch({"generate", "1"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("already running on the work root"), std::string::npos) << o.err;
    EXPECT_EQ(support::snapshot(root.path()), before);
    // Once the other run has ended, the root is free again.
    window.unlock();
    EXPECT_EQ(batch({"listing", "1", "0"}).status, 0);
}

TEST_F(Batch, ListingGoesToStandardOutputAndToTheViewFolder) {
    const Outcome o = batch({"listing", "1", "3"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, support::readBytes(paths().listingFile(3)));
    EXPECT_EQ(o.out.rfind("End of file\r\n"), o.out.size() - 13);
}

TEST_F(Batch, MergeArchiveDeleteAndExport) {
    ASSERT_EQ(batch({"merge", "1", "000", "101", "--archive"}).status, 0);
    ASSERT_EQ(batch({"merge", "1", "002"}).status, 0);
    ASSERT_EQ(batch({"archive", "1"}).status, 0);
    EXPECT_EQ(folders::files(paths().archiveDir(1)), (QStringList{"1Pr1.bmp", "2Pr1.bmp"}));
    // The same merge archived again (a run stopped before it could say so, run
    // again) adds nothing and says so.
    const Outcome again = batch({"archive", "1"});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.err.find("in the archive already, as 2Pr1.bmp"), std::string::npos)
        << again.err;
    EXPECT_EQ(folders::countFiles(paths().archiveDir(1)), 2);

    const QString share = root.path() + QStringLiteral("/share");
    ASSERT_EQ(batch({"export", "1", "--to", share}).status, 0);
    const QStringList exported = folders::files(share);
    EXPECT_EQ(exported, (QStringList{"1-track.csv", "1-track.geojson", "1-track.kml", "1.csv",
                                     "1Pr1.png", "2Pr1.png"}));
    for (const QString& name : {QStringLiteral("1Pr1"), QStringLiteral("2Pr1")})
        EXPECT_EQ(QImage(share + '/' + name + ".png").convertToFormat(QImage::Format_RGB32),
                  QImage(paths().archiveDir(1) + '/' + name + ".bmp")
                      .convertToFormat(QImage::Format_RGB32))
            << name.toStdString();
    EXPECT_EQ(support::readBytes(share + "/1.csv"), support::readBytes(paths().archivedCsv(1)));
    EXPECT_EQ(support::readBytes(share + "/1-track.geojson"),
              support::readBytes(paths().archivedTrack(1)));

    // Deleting picture 1 renumbers the archive; a new export follows it.
    const std::string second = support::readBytes(paths().archivedPicture(1, 2));
    ASSERT_EQ(batch({"delete", "1", "1"}).status, 0);
    EXPECT_EQ(folders::files(paths().archiveDir(1)), QStringList{"1Pr1.bmp"});
    EXPECT_EQ(support::readBytes(paths().archivedPicture(1, 1)), second);
    EXPECT_EQ(support::readLines(paths().checkListFile()), std::vector<std::string>{"1Pr1.bmp"});
    const Outcome missing = batch({"delete", "1", "2"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("is not in the archive of project 1"), std::string::npos);
    ASSERT_EQ(batch({"export", "1", "--to", share}).status, 0);
    EXPECT_FALSE(QFileInfo::exists(share + "/2Pr1.png"));
    EXPECT_TRUE(QFileInfo::exists(share + "/1Pr1.png"));
}

TEST_F(Batch, ExportBeforeAnyArchivingSaysSo) {
    const Outcome o = batch({"export", "1", "--to", root.path() + "/share"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("has not been archived yet"), std::string::npos) << o.err;
}

// --- the track read back by a GIS library ------------------------------------

struct GisView {
    std::vector<std::pair<double, double>> points;  // lon, lat of every POINT
    std::vector<std::pair<double, double>> line;    // vertices of the LINESTRING
};

std::pair<double, double> lonLat(const QString& pair) {
    const QStringList xy = pair.trimmed().split(QLatin1Char(' '));
    return {xy.value(0).toDouble(), xy.value(1).toDouble()};
}

// What ogrinfo finds in the file: every feature's geometry, as WKT.
GisView ogrinfo(const QString& file, const QStringList& openOptions = {}) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
    GisView view;
    if (program.isEmpty()) {
        ADD_FAILURE() << "ogrinfo is missing: scripts/setup installs gdal-bin";
        return view;
    }
    QProcess p;
    QStringList args{QStringLiteral("-ro"), QStringLiteral("-al")};
    for (const QString& o : openOptions) args << QStringLiteral("-oo") << o;
    args << file;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression point(QStringLiteral("^\\s*POINT \\(([^)]*)\\)"),
                                          QRegularExpression::MultilineOption);
    static const QRegularExpression line(QStringLiteral("^\\s*LINESTRING \\(([^)]*)\\)"),
                                         QRegularExpression::MultilineOption);
    for (auto it = point.globalMatch(out); it.hasNext();)
        view.points.push_back(lonLat(it.next().captured(1)));
    const auto l = line.match(out);
    if (l.hasMatch())
        for (const QString& pair : l.captured(1).split(QLatin1Char(',')))
            view.line.push_back(lonLat(pair));
    return view;
}

// Latitude and longitude of a position file as written there (lines 797, 798).
std::pair<double, double> surveyed(const WorkPaths& paths, int n) {
    const auto lines = support::readLines(paths.positionFile(1, n));
    return {std::atof(lines.at(797).c_str()), std::atof(lines.at(796).c_str())};
}

struct GisCase {
    std::string description;
    const char* format;
    QStringList openOptions;
    bool hasLine;
};

class TrackInAGis : public Batch, public ::testing::WithParamInterface<GisCase> {};

TEST_P(TrackInAGis, HoldsEveryPositionWithItsCoordinates) {
    const GisCase& c = GetParam();
    const QString file = root.path() + QStringLiteral("/track.") + QLatin1String(c.format);
    const Outcome o = batch({"track", "1", "--format", c.format, "-o", file});
    ASSERT_EQ(o.status, 0) << o.err;
    const GisView view = ogrinfo(file, c.openOptions);

    const auto first = surveyed(paths(), 0);
    const auto last = surveyed(paths(), kPositions - 1);
    // The demo writes seven decimals; ogrinfo prints up to fifteen digits.
    constexpr double kTolerance = 1e-9;
    ASSERT_EQ(view.points.size(), size_t(kPositions));
    EXPECT_NEAR(view.points.front().first, first.first, kTolerance);
    EXPECT_NEAR(view.points.front().second, first.second, kTolerance);
    EXPECT_NEAR(view.points.back().first, last.first, kTolerance);
    EXPECT_NEAR(view.points.back().second, last.second, kTolerance);
    EXPECT_NE(first, last);
    if (!c.hasLine) return;
    ASSERT_EQ(view.line.size(), size_t(kPositions));
    EXPECT_NEAR(view.line.front().first, first.first, kTolerance);
    EXPECT_NEAR(view.line.back().second, last.second, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Batch, TrackInAGis,
                         ::testing::Values(GisCase{"csv as a delimited text layer",
                                                   "csv",
                                                   {QStringLiteral("X_POSSIBLE_NAMES=longitude"),
                                                    QStringLiteral("Y_POSSIBLE_NAMES=latitude")},
                                                   false},
                                           GisCase{"geojson", "geojson", {}, true},
                                           GisCase{"kml", "kml", {}, true}),
                         support::CaseName());

TEST_F(Batch, TrackWithoutAFileGoesToStandardOutput) {
    const Outcome o = batch({"track", "1", "--format", "csv"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, SurveyTrack::read(paths(), 1).text(SurveyTrack::Format::Csv));
    // Nothing of the project's working folders is touched by a track.
    EXPECT_FALSE(QFileInfo::exists(paths().project()));
}

}  // namespace
