// kemdra-batch run as a script runs it: exit status, standard output and
// error, and the files it leaves; the track read back by GDAL's ogrinfo.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cstdio>
#ifndef _WIN32
#include <signal.h>
#endif
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
#include "workflow/drawn_survey.h"

namespace {

// The track of project 1 as kemdra-batch writes it: its columns those of the
// pictures drawn with the project's stored settings (none stored: the defaults).
SurveyTrack drawnTrack(const WorkPaths& paths) {
    return DrawnSurvey::read(paths, 1, kControlDefaults, NumberFormat::system(), {0}).track();
}

// What a finished run left behind. A status of -1 stands for a run that did not exit by itself, so
// it cannot be mistaken for the 0, 1, 2 or 130 the tests expect.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs the real program to its end and collects both outputs apart. With no working folder given
// the program inherits that of the test.
Outcome runBatch(const QStringList& args, const QString& workingFolder = {},
                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    if (!workingFolder.isEmpty()) p.setWorkingDirectory(workingFolder);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KEMDRA_BATCH_PROGRAM), args);
    // Two minutes bound a run that hangs. It is an EXPECT because an ASSERT returns without a
    // value and so does not compile in a function that returns an Outcome.
    EXPECT_TRUE(p.waitForFinished(120000)) << args.join(' ').toStdString();
    Outcome o;
    // After a crash exitCode() has no meaning, so it is read just for a normal exit.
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
    // Gives the tests a process number to put into the names of temporary files, as if a run with
    // that number had been killed while writing. The command started does nothing and ends at
    // once.
    QProcess p;
#ifdef _WIN32
    p.start(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), QStringLiteral("exit")});
#else
    p.start(QStringLiteral("true"), {});
#endif
    EXPECT_TRUE(p.waitForStarted());
    // The number has to be taken before the wait for the end: QProcess gives 0 once the process
    // has finished.
    const qint64 pid = p.processId();
    EXPECT_TRUE(p.waitForFinished());
    return pid;
}

// A demo survey of project 1 in a work root of its own.
class Batch : public ::testing::Test {
  protected:
    // Runs before every test, so each starts from a fresh survey and none sees what another drew,
    // merged or archived.
    void SetUp() override { writeDemoSurvey(root.path(), 1, kPositions); }
    Outcome batch(QStringList args,
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        // The two prepends run backwards: the path goes in first and --root then lands before it,
        // giving "--root PATH generate 1". Tests therefore pass the command and its own arguments
        // alone. The root is the working folder too, so a relative output name would land there.
        args.prepend(root.path());
        args.prepend(QStringLiteral("--root"));
        return runBatch(args, root.path(), env);
    }
    WorkPaths paths() const { return root.paths(); }

    // The position files are numbered from 0, so the last is 24 and 25 is the first number free.
    // Tests below count on both.
    static constexpr int kPositions = 25;
    support::WorkRoot root;
};

TEST(BatchProgram, ExitStatusTellsUsageFromFailure) {
    // A merge without channel codes is a usage error: status 2, the usage of that very command on
    // standard error, and nothing on standard output that a script could take for a result.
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
    // The line itself is well formed and fails only when the project is looked for, hence status 1
    // and not 2.
    const Outcome failed = runBatch(
        {QStringLiteral("--root"), empty.path(), QStringLiteral("generate"), QStringLiteral("7")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("kemdra-batch: The project folder " +
                              displayPath(WorkPaths(empty.path()).inProject(7)).toStdString() +
                              " does not exist"),
              std::string::npos)
        << failed.err;
}

// Two runs on one project. The first shows that options reach both the control file and the
// pictures, the second that an option left out takes the value stored by the first.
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
    // The second run was given --y alone, so the 700 can only have come from the control file.
    const auto again = support::readLines(paths().controlFile(1));
    EXPECT_EQ(again[5], "700");
    EXPECT_EQ(again[6], "400");
}

TEST_F(Batch, WorkRootHeldByAnotherRunIsLeftUntouched) {
    WorkRootLock window(root.path());
    ASSERT_TRUE(window.tryLock());
    const auto before = support::snapshot(root.path());
    const Outcome o = batch({"generate", "1"});
    EXPECT_EQ(o.status, BatchRunner::kBusy);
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
    // The archive has to be filled before the lock is taken, because a merge would be refused
    // afterwards. The export then runs with the lock held and writes beside the work root, not
    // into it.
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
    // "End of file" and its CR LF are 13 bytes, so finding them 13 bytes before the end means
    // nothing follows them.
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
              (QStringList{"1-line.geojson", "1-track.csv", "1-track.csvt", "1-track.geojson",
                           "1-track.gpkg", "1-track.gpx", "1-track.kml", "1-track.prj", "1.csv",
                           "1Pr1.json", "1Pr1.png", "2Pr1.json", "2Pr1.png"}));
    // Each picture says what it was drawn with, and its record goes beside it.
    const auto channelsOf = [&](const char* name) {
        return QImageReader(share + '/' + name).text(QStringLiteral("Channels")).toStdString();
    };
    EXPECT_EQ(
        channelsOf("1Pr1.png"),
        "000 (pulse 0, gain 0, channel 0, #ff0000), 101 (pulse 1, gain 0, channel 1, #ffa500)");
    // This survey's merges of 000 and 101 and of 002 draw the same picture:
    // known by its content, it has the one record, of the merge that archived
    // it first.
    EXPECT_EQ(channelsOf("2Pr1.png"), channelsOf("1Pr1.png"));
    const std::string secondChannels = channelsOf("2Pr1.png");
    for (int k : {1, 2}) {
        const QByteArray digest =
            QCryptographicHash::hash(
                QByteArray::fromStdString(support::readBytes(paths().archivedPicture(1, k))),
                QCryptographicHash::Sha256)
                .toHex();
        EXPECT_EQ(support::readBytes(share + QStringLiteral("/%1Pr1.json").arg(k)),
                  support::readBytes(paths().drawnRecord(1, QString::fromLatin1(digest))));
    }
    const std::string first = QImageReader(share + "/1Pr1.png").text("FirstPosition").toStdString();
    EXPECT_EQ(first.rfind("file 0, position ", 0), 0u) << first;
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
    EXPECT_FALSE(QFileInfo::exists(share + "/2Pr1.json"));
    EXPECT_TRUE(QFileInfo::exists(share + "/1Pr1.png"));
    // The renumbered picture says what it said as number 2.
    EXPECT_EQ(channelsOf("1Pr1.png"), secondChannels);
    EXPECT_EQ(folders::files(paths().drawnRecords(1)).size(), 1);
}

// The export is the archive's: the track archived with the merge, whatever
// the position files became since, and whether they are there at all.
TEST_F(Batch, ExportTakesTheTrackFromTheArchive) {
    // The archive is made while the survey has 25 positions. What follows changes the survey and
    // then moves it away, and the exported track has to stay the same bytes through both.
    ASSERT_EQ(batch({"merge", "1", "000", "--archive"}).status, 0);
    const std::string archived = support::readBytes(paths().archivedTrack(1));
    // Twenty more positions surveyed since the archiving.
    for (int n = kPositions; n < kPositions + 20; ++n)
        ASSERT_TRUE(
            QFile::copy(paths().positionFile(1, n - kPositions), paths().positionFile(1, n)));
    const QString share = root.path() + QStringLiteral("/share");
    // Exports once more and returns the GeoJSON track for comparison with the archived one. The
    // CSV must still have 26 lines, the heading and 25 positions; a track built from the position
    // files would have 46 after the copies. It uses EXPECT because it returns a value.
    const auto exportedTrack = [&] {
        const Outcome o = batch({"export", "1", "--to", share});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err.find("left out"), std::string::npos) << o.err;
        const std::string csv = support::readBytes(share + "/1-track.csv");
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), kPositions + 1);
        return support::readBytes(share + "/1-track.geojson");
    };
    EXPECT_EQ(exportedTrack(), archived);
    // Moves the whole survey folder out of its place, so the second export has no position files
    // to read.
    ASSERT_TRUE(QDir().rename(paths().inProject(1), root.path() + QStringLiteral("/moved")));
    EXPECT_EQ(exportedTrack(), archived);
    EXPECT_TRUE(QFileInfo(share + "/1Pr1.png").isFile());
}

// The survey is there and could give a track, but an export takes from the archive alone and fails
// while there is none.
TEST_F(Batch, ExportBeforeAnyArchivingSaysSo) {
    const Outcome o = batch({"export", "1", "--to", root.path() + "/share"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("has not been archived yet"), std::string::npos) << o.err;
}

// --- the track read back by a GIS library ------------------------------------

struct GisView {
    // Both lists hold longitude first, the x before y order of WKT, while a position file has the
    // latitude first.
    std::vector<std::pair<double, double>> points;  // lon, lat of every POINT
    std::vector<std::pair<double, double>> line;    // vertices of the LINESTRING
};

// Reads one "x y" of a WKT text: "10.5 54.25" gives 10.5 and 54.25. The trim matters for pairs cut
// at commas, since a leading blank would make the first part empty and read as 0. A third number,
// a height, is ignored, and a missing one reads as 0.
std::pair<double, double> lonLat(const QString& pair) {
    const QStringList xy = pair.trimmed().split(QLatin1Char(' '));
    return {xy.value(0).toDouble(), xy.value(1).toDouble()};
}

// What ogrinfo finds in the file: every feature's geometry, as WKT.
GisView ogrinfo(const QString& file, const QStringList& openOptions = {}) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
    GisView view;
    // Counts as a failure and not as a skip, so a machine without the tool does not pass by
    // leaving the check out. The empty view returned makes the caller's own checks fail as well.
    if (program.isEmpty()) {
        ADD_FAILURE() << "ogrinfo is missing: scripts/setup installs gdal-bin";
        return view;
    }
    QProcess p;
    QStringList args{QStringLiteral("-ro"), QStringLiteral("-al")};
    // Options for opening the file, each behind its own -oo. The CSV case needs them to name its
    // coordinate columns.
    for (const QString& o : openOptions) args << QStringLiteral("-oo") << o;
    args << file;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The multiline option lets ^ match at the start of every output line. Anchored so, the
    // pattern takes geometry lines and not the word POINT inside an attribute's text.
    static const QRegularExpression point(QStringLiteral("^\\s*POINT \\(([^)]*)\\)"),
                                          QRegularExpression::MultilineOption);
    // Takes LINESTRING (...) and MULTILINESTRING ((...)) alike, a GPX track being read as the
    // latter. The capture ends at the first closing bracket, so of several parts only the first is
    // taken.
    static const QRegularExpression line(
        QStringLiteral("^\\s*(?:MULTI)?LINESTRING \\(\\(?([^)]*)\\)"),
        QRegularExpression::MultilineOption);
    for (auto it = point.globalMatch(out); it.hasNext();)
        view.points.push_back(lonLat(it.next().captured(1)));
    // Looks at the first line geometry only, while the points above are gathered from the whole
    // output.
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

// What one track format should look like to GDAL. Formats differ in whether they carry points, a
// line or both, and the test also checks that the kind not expected is absent.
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
    // The file gets the extension that belongs to the format, since GDAL goes by it to recognise a
    // CSV file.
    const QString file = root.path() + QStringLiteral("/track.") +
                         SurveyTrack::extension(*SurveyTrack::formatNamed(c.format));
    const Outcome o = batch({"track", "1", "--format", c.format, "-o", file});
    ASSERT_EQ(o.status, 0) << o.err;
    const GisView view = ogrinfo(file, c.openOptions);

    const auto first = surveyed(paths(), 0);
    const auto last = surveyed(paths(), kPositions - 1);
    // The demo writes seven decimals; ogrinfo prints up to fifteen digits.
    constexpr double kTolerance = 1e-9;
    // If the first and last position were equal, a track written in reverse would pass the
    // comparisons of front and back below.
    EXPECT_NE(first, last);
    if (c.hasPoints) {
        ASSERT_EQ(view.points.size(), size_t(kPositions));
        // The ends fix the order of the track and the order of the coordinates. A slip of one unit
        // in the seventh decimal, 1e-7, is a hundred times the tolerance and is caught.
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

INSTANTIATE_TEST_SUITE_P(
    Batch, TrackInAGis,
    ::testing::Values(GisCase{"csv as a delimited text layer",
                              "csv",
                              {QStringLiteral("X_POSSIBLE_NAMES=longitude"),
                               QStringLiteral("Y_POSSIBLE_NAMES=latitude")},
                              true,
                              false},
                      GisCase{"csv without options by its WKT column", "csv", {}, true, false},
                      GisCase{"geojson points", "geojson", {}, true, false},
                      GisCase{"geojson line", "geojson-line", {}, false, true},
                      GisCase{"gpkg points and line", "gpkg", {}, true, true},
                      GisCase{"kml", "kml", {}, true, true},
                      GisCase{"gpx track and its points", "gpx", {}, true, true}),
    support::CaseName());

TEST_F(Batch, TrackWithoutAFileGoesToStandardOutput) {
    const Outcome o = batch({"track", "1", "--format", "csv"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, drawnTrack(paths()).text(SurveyTrack::Format::Csv));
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
    // Stores a control file first, so that there is something a refused run could spoil and the
    // comparison below has bytes to compare.
    ASSERT_EQ(batch({"generate", "1", "--velocity", "1600"}).status, 0);
    const std::string stored = support::readBytes(paths().controlFile(1));
    for (const char* command : {"generate", "merge"}) {
        QStringList args{command, "1"};
        // A merge without a channel code ends with status 2 as well; the code is given so that the
        // refusal can only be about the drawing option.
        if (QLatin1String(command) == QLatin1String("merge")) args << "000";
        const Outcome o = batch(args + c.options);
        EXPECT_EQ(o.status, 2) << command << ": " << o.err;
        EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
        EXPECT_EQ(support::readBytes(paths().controlFile(1)), stored) << command;
    }
}

// In the last case each side is allowed by itself, but 8192 times 8193 is 67117056, just above the
// 67108864 pixels of 8192 by 8192.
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
    // Leaves a merged picture of project 1 in the root, so the refusal for project 8 has to go by
    // the project's number and not by whether some merge exists.
    ASSERT_EQ(batch({"merge", "1", "000", "--archive"}).status, 0);
    writeDemoSurvey(root.path(), 8, 3);
    const Outcome o = batch({"archive", "8"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("Project 8 has no merge to archive: " +
                         displayPath(paths().mergedPicture(8)).toStdString() + " does not exist"),
              std::string::npos)
        << o.err;
    // The refused command must not leave an empty archive folder behind.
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
    // One kind of output target. arrange runs before the program and check after it, both with the
    // same folder, so a case can look again at the links and files it made.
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
    c.check(folder, o, drawnTrack(paths()).text(SurveyTrack::Format::Csv));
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
                       // The run's working folder is the parent of this folder, so a file named
                       // "-" would have appeared there if the dash had been taken for a name.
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
                       // The link has to be a link still: a finished file renamed over it would
                       // replace the link and leave real.csv with its old text.
                       EXPECT_TRUE(QFileInfo(folder + "/link.csv").isSymLink());
                       EXPECT_EQ(support::readBytes(folder + "/real.csv"), track);
                   },
                   true},
        OutputCase{"a link to a file still to be made",
                   [](const QString& folder) {
                       // The link is made before the file it points to exists; the run has to
                       // create that file at the far end and not put one in the link's place.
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
                       // Status 1, unlike the targets inside the work root's own folders: the line
                       // is well formed, and it is the place on disk that does not fit.
                       EXPECT_EQ(o.status, 1);
                       EXPECT_NE(o.err.find("sub.csv is a folder"), std::string::npos) << o.err;
                   }},
        OutputCase{"what a killed run left is removed",
                   [](const QString& folder) {
                       // The leftover carries the target's name and the number of a process that
                       // has ended. That it is gone after the run is checked by the loop over the
                       // folder in the test itself.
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
    // Targets in the archive, in the survey and in the working folder, for both commands that take
    // one. The second goes by way of "Out/../Out", so comparing the name as typed would not be
    // enough. The third names position file 25, the first free number, which would otherwise
    // become part of the survey.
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
    // Refused before anything was written: the archive is byte for byte as before, and no position
    // file was added.
    EXPECT_EQ(support::snapshot(paths().out()), archive);
    EXPECT_FALSE(QFileInfo::exists(paths().positionFile(1, 25)));
}

TEST_F(Batch, ExportAfterAKilledOneLeavesNoTemporaryFile) {
    ASSERT_EQ(batch({"merge", "1", "000", "--archive"}).status, 0);
    const QString share = root.path() + QStringLiteral("/share");
    QDir().mkpath(share);
    const qint64 dead = deadProcess();
    // Two leftovers of the same ended process, one beside a picture and one beside a track file,
    // with different numbers after the dash. The export has to clear both.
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

// --- a busy work root --------------------------------------------------------------

// A run on a work root that something else holds: another Kemdra (a lock of
// this test process, a process of its own to kemdra-batch), or a script's
// flock(1) on the same lock file, around the run or beside it.
struct BusyCase {
    std::string description;
    enum Holder { Kemdra, KemdraLettingGo, FlockAround, FlockBeside, KemdraAndCtrlC } holder;
    QStringList options;  // before the command
    int status;
    const char* said;  // on standard error, "" for nothing to look for
};

class BusyRoot : public Batch, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyRoot, EndsWithItsOwnStatusOrWaits) {
    const BusyCase& c = GetParam();
    const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
    if ((c.holder == BusyCase::FlockAround || c.holder == BusyCase::FlockBeside) && flock.isEmpty())
        GTEST_SKIP() << "flock(1) is missing (util-linux)";
#ifdef _WIN32
    if (c.holder == BusyCase::KemdraAndCtrlC) GTEST_SKIP() << "no signals to send here";
#endif
    const QString lockFile = root.path() + "/" + WorkRootLock::fileName();
    WorkRootLock other(root.path());
    QProcess beside;
    if (c.holder == BusyCase::FlockBeside) {
        beside.start(flock, {lockFile, "sleep", "600"});
        ASSERT_TRUE(beside.waitForStarted());
        // Held once flock(1) has made the file and locked it.
        for (int i = 0; i < 200 && !QFileInfo::exists(lockFile); ++i) QThread::msleep(10);
    } else if (c.holder != BusyCase::FlockAround) {
        ASSERT_TRUE(other.tryLock());
    }
    const auto before = support::snapshot(root.path());

    QStringList args = QStringList{"--root", root.path()} + c.options;
    args << "listing"
         << "1"
         << "0";
    QProcess p;
    p.setReadChannel(QProcess::StandardError);
    if (c.holder == BusyCase::FlockAround)
        p.start(flock, QStringList{lockFile, QStringLiteral(KEMDRA_BATCH_PROGRAM)} + args);
    else
        p.start(QStringLiteral(KEMDRA_BATCH_PROGRAM), args);
    ASSERT_TRUE(p.waitForStarted());
    QByteArray err;
    if (c.holder == BusyCase::KemdraLettingGo || c.holder == BusyCase::KemdraAndCtrlC) {
        // Once it says it waits, the other lets go, or the operator presses Ctrl+C.
        while (!err.contains("waiting for it")) {
            ASSERT_TRUE(p.waitForReadyRead(60000)) << err.toStdString();
            err += p.readAllStandardError();
        }
#ifndef _WIN32
        if (c.holder == BusyCase::KemdraAndCtrlC) ::kill(pid_t(p.processId()), SIGINT);
#endif
        if (c.holder == BusyCase::KemdraLettingGo) other.unlock();
    }
    ASSERT_TRUE(p.waitForFinished(120000));
    err += p.readAllStandardError();
    beside.kill();
    beside.waitForFinished();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.status) << err.toStdString();
    EXPECT_NE(err.indexOf(c.said), -1) << err.toStdString();
    if (c.status == 0) {
        EXPECT_TRUE(p.readAllStandardOutput() ==
                    QByteArray::fromStdString(support::readBytes(paths().listingFile(0))))
            << "the listing on standard output";
    } else {
        EXPECT_EQ(support::snapshot(root.path()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BusyRoot,
    ::testing::Values(
        BusyCase{"held by another Kemdra",
                 BusyCase::Kemdra,
                 {},
                 BatchRunner::kBusy,
                 "the work root is busy (status 75)"},
        BusyCase{"held, --wait=0 leaves at once", BusyCase::Kemdra, {"--wait=0"}, 75, "busy"},
        BusyCase{"held for longer than --wait=1",
                 BusyCase::Kemdra,
                 {"--wait=1"},
                 75,
                 "waiting for it (at most 1 s)"},
        BusyCase{"--wait until the other lets go", BusyCase::KemdraLettingGo, {"--wait"}, 0, ""},
        BusyCase{
            "--wait=600 until the other lets go", BusyCase::KemdraLettingGo, {"--wait=600"}, 0, ""},
        BusyCase{"Ctrl+C while waiting",
                 BusyCase::KemdraAndCtrlC,
                 {"--wait"},
                 BatchRunner::kStopped,
                 "stopped while waiting for the work root; nothing was done"},
        BusyCase{"flock(1) around the run", BusyCase::FlockAround, {}, 0, ""},
        BusyCase{"flock(1) of another script beside the run", BusyCase::FlockBeside, {}, 0, ""}),
    support::CaseName());

// A season's runs started all at once on one work root, as GNU parallel starts
// them: with --wait each gets its turn, and every one is done.
TEST_F(Batch, RunsStartedTogetherWithWaitEachTakeTheirTurn) {
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 4; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(
            QStringLiteral(KEMDRA_BATCH_PROGRAM),
            {"--root", root.path(), "--wait", "-q", "listing", "1", QString::number(i)});
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        ASSERT_TRUE(runs[i]->waitForFinished(120000));
        EXPECT_EQ(runs[i]->exitCode(), 0) << runs[i]->readAllStandardError().toStdString();
        // Each its own listing whole (the view folder holds only the last one's).
        const QByteArray out = runs[i]->readAllStandardOutput();
        EXPECT_TRUE(out.startsWith("Input file\r\n") && out.endsWith("End of file\r\n"))
            << out.size() << " bytes";
    }
}

// --- the settings a run draws with -------------------------------------------------

// A control file of the drawing settings, as Project/!Cntr/P.txt holds them.
QString settingsFile(const QString& folder, const std::vector<const char*>& lines) {
    const QString path = folder + "/season.txt";
    std::string text;
    for (const char* l : lines) text += std::string(l) + "\r\n";
    support::WorkRoot::writeAt(path, text);
    return path;
}

const std::vector<const char*> kSeason = {"9",   "1600", "40", "1", "3", "320",
                                          "200", "150",  "2",  "1", "0", "0"};

struct SettingsCase {
    std::string description;
    std::vector<const char*> file;
    QStringList options;
    int status;
    // The control file after the run, slots 0 to 11; empty: as before.
    std::vector<std::string> control;
    const char* said;
};

class SettingsFromAFile : public Batch, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsFromAFile, GiveEveryDrawingOptionAndTheOptionsBesideThemWin) {
    const SettingsCase& c = GetParam();
    const QString file = settingsFile(root.path() + "/..", c.file);
    ASSERT_EQ(batch({"generate", "1", "--x", "100", "--y", "80"}).status, 0);
    const auto before = support::readLines(paths().controlFile(1));
    const Outcome o = batch(QStringList{"-v", "generate", "1", "--settings", file} + c.options);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
    const auto control = support::readLines(paths().controlFile(1));
    EXPECT_EQ(control, c.control.empty() ? before : c.control);
    if (c.status == 0) {
        EXPECT_EQ(QImage(paths().tracedPicture("000")).width(), std::stoi(c.control[5]));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Batch, SettingsFromAFile,
    ::testing::Values(
        // The project, the position file and Generate's mode stay the run's own.
        SettingsCase{"the file alone",
                     kSeason,
                     {},
                     0,
                     {"1", "1600", "40", "1", "0", "320", "200", "150", "2", "0", "1", "0"},
                     "--velocity 1600 --step 40 --x 320 --y 200 --y0 150 --ystar 2 --nopoz "
                     "--scale-track from "},
        SettingsCase{"options beside it win",
                     kSeason,
                     {"--x", "240", "--poz"},
                     0,
                     {"1", "1600", "40", "0", "0", "240", "200", "150", "2", "0", "1", "0"},
                     "--x 240 --poz given; --velocity 1600"},
        SettingsCase{"a short file",
                     {"1", "1500", "50", "0", "0"},
                     {},
                     2,
                     {},
                     "holds 5 lines, and a control file twelve"},
        SettingsCase{"a line that is no number",
                     {"1", "1500", "fast", "0", "0", "600", "450", "250", "1", "0", "1", "1"},
                     {},
                     2,
                     {},
                     "is not an integer"},
        SettingsCase{"a picture too large",
                     {"1", "1500", "50", "0", "0", "99999", "450", "250", "1", "0", "1", "1"},
                     {},
                     2,
                     {},
                     "a picture side must lie between 1 and"},
        SettingsCase{"an option beside it out of range",
                     kSeason,
                     {"--y", "0"},
                     2,
                     {},
                     "--y 0: a picture side"}),
    support::CaseName());

TEST_F(Batch, AMissingSettingsFileIsAUsageError) {
    const Outcome o = batch({"generate", "1", "--settings", root.path() + "/../none.txt"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("--settings "), std::string::npos) << o.err;
}

// A stored setting lasts until another project is opened on the work root:
// -v says which settings each run drew with, and where they came from.
TEST_F(Batch, VerboseSaysWhereTheSettingsCameFromAndWhenTheStoredOnesAreGone) {
    writeDemoSurvey(root.path(), 2, 3);
    const auto drawnWith = [&](const QStringList& args) {
        const Outcome o = batch(QStringList{"-v"} + args);
        EXPECT_EQ(o.status, 0) << o.err;
        const size_t at = o.err.find("kemdra-batch: project 1 is drawn with ");
        return at == std::string::npos ? o.err : o.err.substr(at, o.err.find('\n', at) - at);
    };
    EXPECT_EQ(drawnWith({"generate", "1", "--x", "200"}),
              "kemdra-batch: project 1 is drawn with --velocity 1500 --step 50 --x 200 --y 450 "
              "--y0 250 --ystar 1 --poz --no-scale-track: --x 200 given; the others the "
              "defaults, as no settings are stored for project 1 (another project was opened "
              "since it last ran, or it never ran)");
    EXPECT_EQ(drawnWith({"generate", "1"}),
              "kemdra-batch: project 1 is drawn with --velocity 1500 --step 50 --x 200 --y 450 "
              "--y0 250 --ystar 1 --poz --no-scale-track: the others as stored for project 1");
    // Opening project 2 removes project 1's stored settings, as the window does.
    ASSERT_EQ(batch({"listing", "2", "0"}).status, 0);
    EXPECT_FALSE(QFileInfo::exists(paths().controlFile(1)));
    EXPECT_NE(drawnWith({"generate", "1"}).find("--x 600 "), std::string::npos);
    EXPECT_EQ(QImage(paths().tracedPicture("000")).width(), 600);
}

// --- the work root: --root, KEMDRA_ROOT, the default ------------------------------

struct RootCase {
    std::string description;
    bool option;    // --root names the first root
    bool variable;  // KEMDRA_ROOT names the second
    int chosen;     // which root the run works on: 1, 2, or 0 for the default ($HOME/Kemdra)
};

class RootChoice : public ::testing::TestWithParam<RootCase> {};

TEST_P(RootChoice, CommandLineWinsOverTheVariableAndTheVariableOverTheDefault) {
    const RootCase& c = GetParam();
    support::WorkRoot first, second, home;
    const QString defaultRoot = home.path() + "/Kemdra";
    for (const QString& r : {first.path(), second.path(), defaultRoot}) writeDemoSurvey(r, 1, 2);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.remove(QLatin1String(WorkPaths::kRootVariable));
    if (c.variable) env.insert(QLatin1String(WorkPaths::kRootVariable), second.path());
    QStringList args;
    if (c.option) args << "--root" << first.path();
    args << "listing"
         << "1"
         << "1";
#ifdef _WIN32
    if (c.chosen == 0) GTEST_SKIP() << "the default root here is C:\\Kemdra, whatever HOME says";
#endif
    const Outcome o = runBatch(args, home.path(), env);
    ASSERT_EQ(o.status, 0) << o.err;
    const QString roots[] = {defaultRoot, first.path(), second.path()};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QFileInfo::exists(WorkPaths(roots[i]).listingFile(1)), i == c.chosen)
            << roots[i].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Batch, RootChoice,
                         ::testing::Values(RootCase{"neither: the default", false, false, 0},
                                           RootCase{"the variable", false, true, 2},
                                           RootCase{"--root", true, false, 1},
                                           RootCase{"--root beside the variable", true, true, 1}),
                         support::CaseName());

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
        if (!line.startsWith(QLatin1String("Positions read: ")) &&
            !line.startsWith(QLatin1String("kemdra-batch: project 1 is drawn with ")))
            said << line;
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
                             // Names the two cases in words, because a test name may hold only
                             // letters, digits and underscores and the bare signal number would
                             // tell a reader nothing.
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

// Adds the conversion cases to the demo survey of Batch, so each case converts a track freshly
// written by the program.
class GisConversion : public Batch, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(GisConversion, ToShapefileAndGeoPackageWithoutOptions) {
    const QString ogr2ogr = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
    if (ogr2ogr.isEmpty()) GTEST_SKIP() << "ogr2ogr is missing (scripts/setup installs gdal-bin)";
    const ConversionCase& c = GetParam();
    const QString file = root.path() + QStringLiteral("/track.") +
                         SurveyTrack::extension(*SurveyTrack::formatNamed(c.format));
    ASSERT_EQ(batch({"track", "1", "--format", c.format, "-o", file}).status, 0);
    // Runs one GDAL tool, expects status 0 and returns its standard output. On failure the tool's
    // own message is shown with the arguments.
    auto run = [&](const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << "\n"
                                   << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    // The Shapefile target is a folder into which GDAL puts its files, so the test looks for a
    // .shp inside it; the GeoPackage below is a single file.
    run(ogr2ogr, {"-f", "ESRI Shapefile", root.path() + "/shp", file});
    EXPECT_FALSE(QDir(root.path() + "/shp").entryList({QStringLiteral("*.shp")}).isEmpty());
    run(ogr2ogr, {"-f", "GPKG", root.path() + "/track.gpkg", file});
    EXPECT_TRUE(QFileInfo(root.path() + "/track.gpkg").isFile());
    if (*c.geometry) {
        // The summary alone is asked for with -so: what counts is the geometry type declared for
        // the layer, not the features.
        const QString info =
            run(QStandardPaths::findExecutable(QStringLiteral("ogrinfo")), {"-so", "-al", file});
        EXPECT_TRUE(info.contains(QStringLiteral("Geometry: ") + QLatin1String(c.geometry)))
            << info.toStdString();
        // GDAL prints this for a layer without one definite geometry type, which a Shapefile layer
        // needs.
        EXPECT_FALSE(info.contains(QStringLiteral("Unknown (any)"))) << info.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Batch, GisConversion,
    ::testing::Values(ConversionCase{"geojson points", "geojson", "Point"},
                      ConversionCase{"geojson line", "geojson-line", "Line String"},
                      ConversionCase{"kml", "kml", ""}, ConversionCase{"gpx", "gpx", ""}),
    support::CaseName());

// What a GIS keeps of the track's and the soundings' attributes when ogr2ogr
// turns them, without options, into a Shapefile (whose field names are cut
// to ten characters and which has no type for a time) and a GeoPackage: the
// geometry, the altitude (or depth), the distance along the track, the time
// of day and the numbers as numbers.
struct Kept {
    const char* field;      // in the GeoPackage
    const char* shapefile;  // in the Shapefile
    const char* type;       // as ogrinfo names it: Integer, Real, String
};

struct AttributeCase {
    std::string description;
    QStringList command;  // after the project number
    const char* file;     // the output's name, its extension naming the format
    const char* layer;    // the layer holding the points
    std::vector<Kept> kept;
    Kept time;  // the time-of-day field
    // Whether the layer says it holds points: GDAL's CSV reader takes a WKT
    // column, and its KML reader a folder, as geometry of any kind, so a
    // GeoPackage made from them does too (its features are points all the same).
    bool pointLayer = true;
};

class GisAttributes : public Batch, public ::testing::WithParamInterface<AttributeCase> {};

// ogrinfo's dump of one layer: its field types and its first feature.
QString layerInfo(const QString& file, const QString& layer) {
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("ogrinfo")),
            {QStringLiteral("-ro"), QStringLiteral("-fid"), QStringLiteral("1"), file, layer});
    EXPECT_TRUE(p.waitForFinished(60000));
    const QString head = QString::fromUtf8(p.readAllStandardOutput());
    QProcess q;
    q.start(QStandardPaths::findExecutable(QStringLiteral("ogrinfo")),
            {QStringLiteral("-ro"), QStringLiteral("-so"), file, layer});
    EXPECT_TRUE(q.waitForFinished(60000));
    return QString::fromUtf8(q.readAllStandardOutput()) + head;
}

TEST_P(GisAttributes, SurviveOgr2ogrToShapefileAndGeoPackage) {
    const AttributeCase& c = GetParam();
    const QString ogr2ogr = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
    if (ogr2ogr.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ogrinfo")).isEmpty())
        GTEST_SKIP() << "GDAL's ogr2ogr and ogrinfo are not installed: scripts/setup installs "
                        "them (gdal-bin); the attributes in a GIS are not tested here";
    const QString file = root.path() + QLatin1Char('/') + QLatin1String(c.file);
    QStringList args = c.command;
    args.insert(1, QStringLiteral("1"));
    args << QStringLiteral("-o") << file;
    const Outcome o = batch(args);
    ASSERT_EQ(o.status, 0) << o.err;
    const QString shp = root.path() + QStringLiteral("/shp");
    const QString gpkg = root.path() + QStringLiteral("/converted.gpkg");
    for (const QString& target : {shp, gpkg}) {
        QProcess p;
        p.start(ogr2ogr, {target, file});
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    const QString layer = QLatin1String(c.layer);
    for (const bool shapefile : {true, false}) {
        SCOPED_TRACE(shapefile ? "Shapefile" : "GeoPackage");
        const QString info =
            shapefile ? layerInfo(shp + QLatin1Char('/') + layer + QStringLiteral(".shp"), layer)
                      : layerInfo(gpkg, layer);
        if (c.pointLayer || shapefile)
            EXPECT_TRUE(info.contains(QStringLiteral("Geometry: Point"))) << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("POINT ("))) << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("4326")) || info.contains("WGS 84"))
            << info.toStdString();
        for (const Kept& k : c.kept) {
            const QString field = QLatin1String(shapefile ? k.shapefile : k.field);
            const QRegularExpression typed(
                QStringLiteral("^%1: %2(64)? \\(").arg(field, QLatin1String(k.type)),
                QRegularExpression::MultilineOption);
            EXPECT_TRUE(typed.match(info).hasMatch()) << field.toStdString() << "\n"
                                                      << info.toStdString();
        }
        // The first feature's time of day is there as the track wrote it.
        const QRegularExpression time(
            QStringLiteral("^\\s*%1 \\(String\\) = T[0-9]{2}:[0-9]{2}:00Z$")
                .arg(QLatin1String(shapefile ? c.time.shapefile : c.time.field)),
            QRegularExpression::MultilineOption);
        EXPECT_TRUE(time.match(info).hasMatch()) << info.toStdString();
    }
}

const Kept kTime = {"time", "time", "String"};
const std::vector<Kept> kTrackKept = {{"file", "file", "Integer"},
                                      {"position", "position", "Integer"},
                                      {"altitude", "altitude", "Real"},
                                      {"distance", "distance", "Real"},
                                      {"column", "column", "Integer"}};
const std::vector<Kept> kSoundingsKept = {
    {"file", "file", "Integer"}, {"code", "code", "String"},
    {"pair", "pair", "Integer"}, {"duration", "duration", "Integer"},
    {"depth", "depth", "Real"},  {"column", "column", "Integer"},
    {"row", "row", "Integer"}};

INSTANTIATE_TEST_SUITE_P(
    Batch, GisAttributes,
    ::testing::Values(
        AttributeCase{"track csv", {"track"}, "track.csv", "track", kTrackKept, kTime, false},
        AttributeCase{"track geojson", {"track"}, "track.geojson", "positions", kTrackKept, kTime},
        AttributeCase{"track kml", {"track"}, "track.kml", "Positions", kTrackKept, kTime, false},
        AttributeCase{"track gpx",
                      {"track"},
                      "track.gpx",
                      "track_points",
                      {{"ele", "ele", "Real"},
                       {"kemdra_position", "kemdra_pos", "Integer"},
                       {"kemdra_distance", "kemdra_dis", "Real"},
                       {"kemdra_column", "kemdra_col", "Integer"}},
                      {"kemdra_time", "kemdra_tim", "String"}},
        AttributeCase{"track gpkg", {"track"}, "track.gpkg", "positions", kTrackKept, kTime},
        AttributeCase{"soundings csv",
                      {"soundings", "--channels", "000,013"},
                      "soundings.csv",
                      "soundings",
                      kSoundingsKept,
                      kTime,
                      false},
        AttributeCase{
            "soundings gpkg", {"soundings"}, "soundings.gpkg", "soundings", kSoundingsKept, kTime}),
    support::CaseName());

// The track notes on standard error how many positions it left out.
TEST_F(Batch, TrackNotesThePositionsItLeavesOut) {
    auto lines = support::readLines(paths().positionFile(1, 4));
    lines[796] = "95.5";  // latitude beyond the pole
    std::string text;
    // readLines() gives the lines without their ends, so CR LF is put back after each one.
    for (const auto& l : lines) text += l + "\r\n";
    root.writeFile("In/1/4.txt", text);
    const Outcome o = batch({"track", "1", "--format", "gpx"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("note: 1 of 25 positions have no valid latitude and longitude and are "
                         "left out of the track (4.txt)"),
              std::string::npos)
        << o.err;
    // The bad position must be missing from the track itself and not merely be reported; the note
    // goes to standard error and so does not disturb the GPX text.
    EXPECT_EQ(o.out.find("95.5"), std::string::npos);
    size_t points = 0;
    // Counts the opening tags of the track points. Stepping one past each find keeps the search
    // from finding the same tag for ever. 25 positions less the one left out make 24.
    for (size_t at = 0; (at = o.out.find("<trkpt ", at)) != std::string::npos; ++at) ++points;
    EXPECT_EQ(points, 24u);
}

}  // namespace
