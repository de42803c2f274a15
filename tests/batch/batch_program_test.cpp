// kemdra-batch run as a script runs it: exit status, standard output and
// error, and the files it leaves; the track read back by GDAL's ogrinfo.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#ifndef _WIN32
#include <signal.h>
#endif
#include <cstdlib>
#include <functional>
#include <string>

#include "archive/archive_store.h"
#include "batch/batch_command_line.h"
#include "batch/batch_runner.h"
#include "demo_survey.h"
#include "file_links.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "fs/work_root_lock.h"
#include "positions/survey_track.h"
#include "test_support.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome runBatch(const QStringList& args, const QString& workingFolder = {},
                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    if (!workingFolder.isEmpty()) p.setWorkingDirectory(workingFolder);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KEMDRA_BATCH_PROGRAM), args);
    EXPECT_TRUE(p.waitForFinished(120000)) << args.join(' ').toStdString();
    Outcome o;
    o.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.out = p.readAllStandardOutput().toStdString();
    QByteArray err = p.readAllStandardError();
#ifdef _WIN32
    // Messages go out in text mode, with the CR LF line ends of Windows; what
    // goes to standard output (a listing, a track) is written byte for byte.
    err.replace("\r\n", "\n");
#endif
    o.err = err.toStdString();
    return o;
}

// The number of a process that has come to its end.
qint64 deadProcess() {
    QProcess p;
#ifdef _WIN32
    p.start(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), QStringLiteral("exit")});
#else
    p.start(QStringLiteral("true"), {});
#endif
    EXPECT_TRUE(p.waitForStarted());
    const qint64 pid = p.processId();
    EXPECT_TRUE(p.waitForFinished());
    return pid;
}

// A demo survey of project 1 in a work root of its own.
class Batch : public ::testing::Test {
  protected:
    void SetUp() override { writeDemoSurvey(root.path(), 1, kPositions); }
    Outcome batch(QStringList args,
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        args.prepend(root.path());
        args.prepend(QStringLiteral("--root"));
        return runBatch(args, root.path(), env);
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
    // Reading the survey and the archive goes on beside it.
    const Outcome track = batch({"track", "1", "--format", "csv"});
    EXPECT_EQ(track.status, 0) << track.err;
    EXPECT_EQ(std::count(track.out.begin(), track.out.end(), '\n'), kPositions + 1);
    EXPECT_EQ(support::snapshot(root.path()), before);
    // Once the other run has ended, the root is free again.
    window.unlock();
    EXPECT_EQ(batch({"listing", "1", "0"}).status, 0);
}

TEST_F(Batch, ExportReadsTheArchiveBesideARunningWindow) {
    ASSERT_EQ(batch({"merge", "1", "000", "--archive"}).status, 0);
    WorkRootLock window(root.path());
    ASSERT_TRUE(window.tryLock());
    const QString share = root.path() + QStringLiteral("/../share");
    const Outcome o = batch({"export", "1", "--to", share});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(QFileInfo::exists(share + "/1Pr1.png"));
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
    EXPECT_EQ(exported,
              (QStringList{"1-line.geojson", "1-track.csv", "1-track.geojson", "1-track.gpx",
                           "1-track.kml", "1.csv", "1Pr1.png", "2Pr1.png"}));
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

// The export is the archive's: the track archived with the merge, whatever
// the position files became since, and whether they are there at all.
TEST_F(Batch, ExportTakesTheTrackFromTheArchive) {
    ASSERT_EQ(batch({"merge", "1", "000", "--archive"}).status, 0);
    const std::string archived = support::readBytes(paths().archivedTrack(1));
    // Twenty more positions surveyed since the archiving.
    for (int n = kPositions; n < kPositions + 20; ++n)
        ASSERT_TRUE(
            QFile::copy(paths().positionFile(1, n - kPositions), paths().positionFile(1, n)));
    const QString share = root.path() + QStringLiteral("/share");
    const auto exportedTrack = [&] {
        const Outcome o = batch({"export", "1", "--to", share});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err.find("left out"), std::string::npos) << o.err;
        const std::string csv = support::readBytes(share + "/1-track.csv");
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), kPositions + 1);
        return support::readBytes(share + "/1-track.geojson");
    };
    EXPECT_EQ(exportedTrack(), archived);
    ASSERT_TRUE(QDir().rename(paths().inProject(1), root.path() + QStringLiteral("/moved")));
    EXPECT_EQ(exportedTrack(), archived);
    EXPECT_TRUE(QFileInfo(share + "/1Pr1.png").isFile());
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
    static const QRegularExpression line(
        QStringLiteral("^\\s*(?:MULTI)?LINESTRING \\(\\(?([^)]*)\\)"),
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
    bool hasPoints;
    bool hasLine;
};

class TrackInAGis : public Batch, public ::testing::WithParamInterface<GisCase> {};

TEST_P(TrackInAGis, HoldsEveryPositionWithItsCoordinates) {
    const GisCase& c = GetParam();
#ifdef _WIN32
    // GDAL is no part of Windows; the track files are compared byte for byte
    // with the Linux build's, whose run reads them with ogrinfo.
    if (QStandardPaths::findExecutable(QStringLiteral("ogrinfo")).isEmpty())
        GTEST_SKIP() << "ogrinfo is not installed on this Windows";
#endif
    const QString file = root.path() + QStringLiteral("/track.") +
                         SurveyTrack::extension(*SurveyTrack::formatNamed(c.format));
    const Outcome o = batch({"track", "1", "--format", c.format, "-o", file});
    ASSERT_EQ(o.status, 0) << o.err;
    const GisView view = ogrinfo(file, c.openOptions);

    const auto first = surveyed(paths(), 0);
    const auto last = surveyed(paths(), kPositions - 1);
    // The demo writes seven decimals; ogrinfo prints up to fifteen digits.
    constexpr double kTolerance = 1e-9;
    EXPECT_NE(first, last);
    if (c.hasPoints) {
        ASSERT_EQ(view.points.size(), size_t(kPositions));
        EXPECT_NEAR(view.points.front().first, first.first, kTolerance);
        EXPECT_NEAR(view.points.front().second, first.second, kTolerance);
        EXPECT_NEAR(view.points.back().first, last.first, kTolerance);
        EXPECT_NEAR(view.points.back().second, last.second, kTolerance);
    } else {
        EXPECT_TRUE(view.points.empty());
    }
    if (!c.hasLine) {
        EXPECT_TRUE(view.line.empty());
        return;
    }
    ASSERT_EQ(view.line.size(), size_t(kPositions));
    EXPECT_NEAR(view.line.front().first, first.first, kTolerance);
    EXPECT_NEAR(view.line.back().second, last.second, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Batch, TrackInAGis,
                         ::testing::Values(GisCase{"csv as a delimited text layer",
                                                   "csv",
                                                   {QStringLiteral("X_POSSIBLE_NAMES=longitude"),
                                                    QStringLiteral("Y_POSSIBLE_NAMES=latitude")},
                                                   true,
                                                   false},
                                           GisCase{"geojson points", "geojson", {}, true, false},
                                           GisCase{"geojson line", "geojson-line", {}, false, true},
                                           GisCase{"kml", "kml", {}, true, true},
                                           GisCase{
                                               "gpx track and its points", "gpx", {}, true, true}),
                         support::CaseName());

TEST_F(Batch, TrackWithoutAFileGoesToStandardOutput) {
    const Outcome o = batch({"track", "1", "--format", "csv"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, SurveyTrack::read(paths(), 1).text(SurveyTrack::Format::Csv));
    // Nothing of the project's working folders is touched by a track.
    EXPECT_FALSE(QFileInfo::exists(paths().project()));
}

// --- drawing options and messages ---------------------------------------------

// Options the drawing can never use are a usage error, before anything is
// stored for the project.
struct BadOptionCase {
    std::string description;
    QStringList options;
    const char* said;
};

class BadDrawingOptions : public Batch, public ::testing::WithParamInterface<BadOptionCase> {};

TEST_P(BadDrawingOptions, AreRefusedAsUsageAndStoreNothing) {
    const BadOptionCase& c = GetParam();
    ASSERT_EQ(batch({"generate", "1", "--velocity", "1600"}).status, 0);
    const std::string stored = support::readBytes(paths().controlFile(1));
    for (const char* command : {"generate", "merge"}) {
        QStringList args{command, "1"};
        if (QLatin1String(command) == QLatin1String("merge")) args << "000";
        const Outcome o = batch(args + c.options);
        EXPECT_EQ(o.status, 2) << command << ": " << o.err;
        EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
        EXPECT_EQ(support::readBytes(paths().controlFile(1)), stored) << command;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BadDrawingOptions,
    ::testing::Values(BadOptionCase{"width beyond a side",
                                    {"--x", "70000"},
                                    "--x 70000: a picture side must lie between 1 and 65535"},
                      BadOptionCase{"zero height", {"--y", "0"}, "--y 0: a picture side"},
                      BadOptionCase{"negative width", {"--x", "-50"}, "--x -50: a picture side"},
                      BadOptionCase{"both sides beyond the pixels of a picture",
                                    {"--x", "8192", "--y", "8193"},
                                    "--x 8192 --y 8193: a picture must not exceed 67108864"}),
    support::CaseName());

// A run that fails before its pictures are drawn keeps the project's stored
// settings: the next run starts from them, not from the failed run's options.
TEST_F(Batch, AFailedRunStoresNoneOfItsOptions) {
    ASSERT_EQ(batch({"generate", "1", "--y", "1700"}).status, 0);
    const std::string stored = support::readBytes(paths().controlFile(1));
    // 40000 by the stored 1700 is more than a picture may hold.
    const Outcome tooLarge = batch({"generate", "1", "--x", "40000"});
    EXPECT_EQ(tooLarge.status, 1) << tooLarge.err;
    EXPECT_NE(tooLarge.err.find("Project 1 cannot be drawn 40000 by 1700 pixels"),
              std::string::npos)
        << tooLarge.err;
    EXPECT_EQ(support::readBytes(paths().controlFile(1)), stored);

    // A position file that fails the preparation pass: the velocity given is
    // not kept either.
    root.writeFile("In/1/3.txt", "bad\r\n");
    const Outcome failed = batch({"generate", "1", "--velocity", "1900"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("3.txt, line 1"), std::string::npos) << failed.err;
    EXPECT_EQ(support::readBytes(paths().controlFile(1)), stored);
}

TEST_F(Batch, ArchivingAProjectNeverMergedSaysSo) {
    ASSERT_EQ(batch({"merge", "1", "000", "--archive"}).status, 0);
    writeDemoSurvey(root.path(), 8, 3);
    const Outcome o = batch({"archive", "8"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("Project 8 has no merge to archive: " +
                         displayPath(paths().mergedPicture(8)).toStdString() + " does not exist"),
              std::string::npos)
        << o.err;
    EXPECT_FALSE(QFileInfo::exists(paths().archiveDir(8)));
}

// The merged pictures are as large as their canvas; the export reads them
// with the same raised limit as every other reader of the program's pictures.
// Run in this process, with the decoder's limit lowered below the picture.
TEST_F(Batch, ExportReadsPicturesBeyondTheDecoderDefaultLimit) {
    ASSERT_EQ(batch({"merge", "1", "000", "--x", "2400", "--y", "600", "--archive"}).status, 0);
    const QString share = root.path() + QStringLiteral("/share");
    const BatchCommandLine line(
        {"kemdra-batch", "--root", root.path(), "export", "1", "--to", share}, root.path());
    ASSERT_TRUE(line.request());
    const int before = QImageReader::allocationLimit();
    // 1 MiB, below the 1.4 MB the 2400 by 600 picture takes decoded.
    QImageReader::setAllocationLimit(1);
    const support::CapturedStream out, err;
    const int status = BatchRunner(out.file(), err.file(), false).run(*line.request());
    QImageReader::setAllocationLimit(before);
    ASSERT_EQ(status, 0) << err.text();
    EXPECT_EQ(QImage(share + "/1Pr1.png").size(), QSize(2400, 600));
}

// --- where -o and --to write --------------------------------------------------

struct OutputCase {
    std::string description;
    // Prepares the place; returns the -o argument.
    std::function<QString(const QString& folder)> arrange;
    // Checks what the run left; track is the CSV the run must have written.
    std::function<void(const QString& folder, const Outcome& o, const std::string& track)> check;
    bool linksAFile = false;  // arrange makes a link to a file
};

class TrackOutput : public Batch, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(TrackOutput, WritesThroughAndNeverAround) {
    const OutputCase& c = GetParam();
    const QString folder = root.path() + QStringLiteral("/maps");
    QDir().mkpath(folder);
    if (c.linksAFile && !support::canLinkFiles(folder))
        GTEST_SKIP() << "this system lets the test make no link to a file";
    const QString target = c.arrange(folder);
    const Outcome o = batch({"track", "1", "--format", "csv", "-o", target});
    c.check(folder, o, SurveyTrack::read(paths(), 1).text(SurveyTrack::Format::Csv));
    // Nothing half-written stays beside the target.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(name.endsWith(QLatin1String(".tmp"))) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Batch, TrackOutput,
    ::testing::Values(
        OutputCase{"a dash is standard output", [](const QString&) { return QStringLiteral("-"); },
                   [](const QString& folder, const Outcome& o, const std::string& track) {
                       ASSERT_EQ(o.status, 0) << o.err;
                       EXPECT_EQ(o.out, track);
                       EXPECT_FALSE(QFileInfo::exists(QFileInfo(folder).absolutePath() + "/-"));
                   }},
#ifndef _WIN32
        // Windows has no name of its own for standard output; "-" serves.
        OutputCase{"the system's name of standard output",
                   [](const QString&) { return QStringLiteral("/dev/stdout"); },
                   [](const QString&, const Outcome& o, const std::string& track) {
                       ASSERT_EQ(o.status, 0) << o.err;
                       EXPECT_EQ(o.out, track);
                   }},
#endif
        OutputCase{"a link to an older file is followed",
                   [](const QString& folder) {
                       support::WorkRoot::writeAt(folder + "/real.csv", "old");
                       EXPECT_TRUE(support::makeLink(folder + "/real.csv", folder + "/link.csv"));
                       return folder + "/link.csv";
                   },
                   [](const QString& folder, const Outcome& o, const std::string& track) {
                       ASSERT_EQ(o.status, 0) << o.err;
                       EXPECT_TRUE(QFileInfo(folder + "/link.csv").isSymLink());
                       EXPECT_EQ(support::readBytes(folder + "/real.csv"), track);
                   },
                   true},
        OutputCase{"a link to a file still to be made",
                   [](const QString& folder) {
                       EXPECT_TRUE(support::makeLink(folder + "/new.csv", folder + "/link.csv"));
                       return folder + "/link.csv";
                   },
                   [](const QString& folder, const Outcome& o, const std::string& track) {
                       ASSERT_EQ(o.status, 0) << o.err;
                       EXPECT_TRUE(QFileInfo(folder + "/link.csv").isSymLink());
                       EXPECT_EQ(support::readBytes(folder + "/new.csv"), track);
                   },
                   true},
        OutputCase{"a folder is refused",
                   [](const QString& folder) {
                       QDir().mkpath(folder + "/sub.csv");
                       return folder + "/sub.csv";
                   },
                   [](const QString&, const Outcome& o, const std::string&) {
                       EXPECT_EQ(o.status, 1);
                       EXPECT_NE(o.err.find("sub.csv is a folder"), std::string::npos) << o.err;
                   }},
        OutputCase{"what a killed run left is removed",
                   [](const QString& folder) {
                       support::WorkRoot::writeAt(
                           folder + QStringLiteral("/track.csv.%1-0.tmp").arg(deadProcess()), "x");
                       return folder + "/track.csv";
                   },
                   [](const QString& folder, const Outcome& o, const std::string& track) {
                       ASSERT_EQ(o.status, 0) << o.err;
                       EXPECT_EQ(support::readBytes(folder + "/track.csv"), track);
                   }}),
    support::CaseName());

TEST_F(Batch, OutputInsideTheWorkRootsFoldersIsAUsageError) {
    ASSERT_EQ(batch({"merge", "1", "000", "--archive"}).status, 0);
    const auto archive = support::snapshot(paths().out());
    for (const QStringList& args :
         {QStringList{"track", "1", "--format", "csv", "-o", paths().archiveDir(1) + "/t.csv"},
          QStringList{"track", "1", "--format", "kml", "-o", root.path() + "/Out/../Out/1.kml"},
          QStringList{"track", "1", "--format", "csv", "-o", paths().positionFile(1, 25)},
          QStringList{"export", "1", "--to", paths().out() + "/share"},
          QStringList{"export", "1", "--to", paths().project()}}) {
        const Outcome o = batch(args);
        EXPECT_EQ(o.status, 2) << args.join(' ').toStdString() << ": " << o.err;
        EXPECT_NE(o.err.find("lies in the work root's own folders"), std::string::npos) << o.err;
    }
    EXPECT_EQ(support::snapshot(paths().out()), archive);
    EXPECT_FALSE(QFileInfo::exists(paths().positionFile(1, 25)));
}

TEST_F(Batch, ExportAfterAKilledOneLeavesNoTemporaryFile) {
    ASSERT_EQ(batch({"merge", "1", "000", "--archive"}).status, 0);
    const QString share = root.path() + QStringLiteral("/share");
    QDir().mkpath(share);
    const qint64 dead = deadProcess();
    for (const char* name : {"1Pr1.png.%1-0.tmp", "1-track.gpx.%1-3.tmp"})
        support::WorkRoot::writeAt(share + "/" + QString::fromLatin1(name).arg(dead), "half");
    ASSERT_EQ(batch({"export", "1", "--to", share}).status, 0);
    EXPECT_TRUE(QDir(share).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
    EXPECT_TRUE(QFileInfo(share + "/1Pr1.png").isFile());
}

// --- progress -------------------------------------------------------------------

TEST_F(Batch, QuietRunsSayNothingAndVerboseOnesCountInALog) {
    const Outcome quiet = batch({"-q", "generate", "1"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    const Outcome verbose = batch({"generate", "1", "--verbose"});
    ASSERT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_NE(verbose.err.find("Positions read: 3 of 25\n"), std::string::npos) << verbose.err;
    EXPECT_NE(verbose.err.find("Channels drawn: 36 of 36\n"), std::string::npos) << verbose.err;
    const Outcome normal = batch({"generate", "1"});
    EXPECT_EQ(normal.err, "Positions read: 25 of 25\nChannels drawn: 36 of 36\n");
    const Outcome both = batch({"generate", "1", "-q", "-v"});
    EXPECT_EQ(both.status, 2);
    const Outcome help = runBatch({QStringLiteral("--help")});
    EXPECT_NE(help.out.find("-q, --quiet"), std::string::npos);
    EXPECT_NE(help.out.find("-v, --verbose"), std::string::npos);
    EXPECT_NE(help.out.find("TERM is dumb"), std::string::npos);
}

// --- Ctrl+C ---------------------------------------------------------------------

#ifndef _WIN32
// An interrupt or a termination stops Generate at its next position file:
// status 130, one line that says where it stopped, no temporary file, and
// the prepared files short of the survey. The signal goes out once the first
// tenth of a survey large enough to take a while has been read.
class Interrupted : public ::testing::TestWithParam<int> {};

TEST_P(Interrupted, GenerateStopsAtTheNextPositionFileWithStatus130) {
    constexpr int kSurvey = 3000;
    support::WorkRoot root;
    writeDemoSurvey(root.path(), 1, kSurvey);
    QProcess p;
    p.setReadChannel(QProcess::StandardError);
    p.start(QStringLiteral(KEMDRA_BATCH_PROGRAM),
            {"--root", root.path(), "--verbose", "generate", "1"});
    QByteArray err;
    while (!err.contains("Positions read: ")) {
        ASSERT_TRUE(p.waitForReadyRead(60000)) << err.toStdString();
        err += p.readAllStandardError();
    }
    ASSERT_EQ(::kill(pid_t(p.processId()), GetParam()), 0);
    ASSERT_TRUE(p.waitForFinished(60000));
    err += p.readAllStandardError();

    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(p.exitCode(), 130) << err.toStdString();
    QStringList said;
    for (const QString& line : QString::fromUtf8(err).split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith(QLatin1String("Positions read: "))) said << line;
    ASSERT_EQ(said.size(), 1) << err.toStdString();
    EXPECT_TRUE(said[0].startsWith(QLatin1String("kemdra-batch: Generate was cancelled ")))
        << said[0].toStdString();
    EXPECT_TRUE(support::temporaries(root.path()).isEmpty());
    const WorkPaths paths(root.path());
    const QStringList pictures = QDir(paths.picture()).entryList(QDir::Files);
    EXPECT_LT(pictures.size(), 36) << "the command stopped before its end";
    // Read the rest of the survey before the signal came (a machine under
    // load), it stops before a picture instead.
    if (!said[0].contains(QLatin1String("cancelled at "))) return;
    EXPECT_TRUE(pictures.isEmpty()) << "no picture was drawn";
    // Each block of a prepared file holds 22 lines: fewer blocks than positions.
    const auto prepared = support::readLines(paths.preparedFile("000"));
    EXPECT_GT(prepared.size(), 0u);
    EXPECT_LT(prepared.size(), size_t(22) * kSurvey);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "CtrlC" : "Terminate");
                         });
#endif

// --- the GIS files in a GIS -------------------------------------------------------

// Every GIS file converts to a Shapefile and a GeoPackage without options.
struct ConversionCase {
    std::string description;
    const char* format;
    const char* geometry;  // as ogrinfo names the geometry of its first layer, "" to skip
};

class GisConversion : public Batch, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(GisConversion, ToShapefileAndGeoPackageWithoutOptions) {
    const QString ogr2ogr = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
    if (ogr2ogr.isEmpty()) GTEST_SKIP() << "ogr2ogr is missing (scripts/setup installs gdal-bin)";
    const ConversionCase& c = GetParam();
    const QString file = root.path() + QStringLiteral("/track.") +
                         SurveyTrack::extension(*SurveyTrack::formatNamed(c.format));
    ASSERT_EQ(batch({"track", "1", "--format", c.format, "-o", file}).status, 0);
    auto run = [&](const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << "\n"
                                   << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    run(ogr2ogr, {"-f", "ESRI Shapefile", root.path() + "/shp", file});
    EXPECT_FALSE(QDir(root.path() + "/shp").entryList({QStringLiteral("*.shp")}).isEmpty());
    run(ogr2ogr, {"-f", "GPKG", root.path() + "/track.gpkg", file});
    EXPECT_TRUE(QFileInfo(root.path() + "/track.gpkg").isFile());
    if (*c.geometry) {
        const QString info =
            run(QStandardPaths::findExecutable(QStringLiteral("ogrinfo")), {"-so", "-al", file});
        EXPECT_TRUE(info.contains(QStringLiteral("Geometry: ") + QLatin1String(c.geometry)))
            << info.toStdString();
        EXPECT_FALSE(info.contains(QStringLiteral("Unknown (any)"))) << info.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Batch, GisConversion,
    ::testing::Values(ConversionCase{"geojson points", "geojson", "Point"},
                      ConversionCase{"geojson line", "geojson-line", "Line String"},
                      ConversionCase{"kml", "kml", ""}, ConversionCase{"gpx", "gpx", ""}),
    support::CaseName());

// The track notes on standard error how many positions it left out.
TEST_F(Batch, TrackNotesThePositionsItLeavesOut) {
    auto lines = support::readLines(paths().positionFile(1, 4));
    lines[796] = "95.5";  // latitude beyond the pole
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    root.writeFile("In/1/4.txt", text);
    const Outcome o = batch({"track", "1", "--format", "gpx"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("note: 1 of 25 positions have no valid latitude and longitude and are "
                         "left out of the track (4.txt)"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(o.out.find("95.5"), std::string::npos);
    size_t points = 0;
    for (size_t at = 0; (at = o.out.find("<trkpt ", at)) != std::string::npos; ++at) ++points;
    EXPECT_EQ(points, 24u);
}

}  // namespace
