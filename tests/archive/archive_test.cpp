#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive_files.h"
#include "archive/archive_store.h"
#include "file_links.h"
#include "fs/durable_file.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "positions/survey_track.h"
#include "test_support.h"

namespace {

// Name -> bytes of every file of a folder (sub-folders left out).
using Files = std::map<std::string, std::string>;

Files contents(const QString& folder) {
    Files out;
    for (const QString& name : folders::files(folder))
        out[name.toStdString()] = support::readBytes(folder + QLatin1Char('/') + name);
    return out;
}

std::vector<std::string> strings(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

void put(const QString& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes.data(), qint64(bytes.size()));
}

// The "picture" archived in the n-th archiving of a test; small distinct bytes
// tell which file went where.
std::string pic(int n) {
    return support::pictureBytes("picture " + std::to_string(n));
}
std::string csv(int n) {
    return "55,5;37,25\r\n56," + std::to_string(n) + ";38\r\n";
}

// The folder {1}Pr7.bmp .. {n}Pr7.bmp holding the pictures of the given archivings.
Files numbered(const std::vector<int>& archivings) {
    Files out;
    for (size_t i = 0; i < archivings.size(); ++i)
        out[WorkPaths::archiveName(7, int(i + 1)).toStdString()] = pic(archivings[i]);
    return out;
}

std::vector<int> upTo(int n) {
    std::vector<int> out;
    for (int i = 1; i <= n; ++i) out.push_back(i);
    return out;
}

// Runs `call`, expecting a KemdraError whose message names every fragment.
template <class Call>
void expectFailureNaming(Call call, const std::vector<QString>& fragments) {
    try {
        call();
        ADD_FAILURE() << "no KemdraError";
    } catch (const KemdraError& e) {
        const QString message = QString::fromStdString(e.what());
        for (const QString& f : fragments)
            EXPECT_TRUE(message.contains(f))
                << "message: " << e.what() << "\nlacks: " << f.toStdString();
    }
}

// Project 7 open through the workflow. A merge is faked by its two results; "Edit"
// and "Delete selected" are the workflow's own commands.
class Archive : public ::testing::Test {
  protected:
    void SetUp() override {
        rig.openProject(7);
        rig.proc.ReadVar();
        // The survey whose track goes beside the archived CSV.
        for (int n = 0; n < 2; ++n) rig.root.writePosition(7, n, support::PositionFixture());
    }

    const WorkPaths& paths() const { return rig.proc.paths(); }
    QString archiveDir() const { return paths().archiveDir(7); }

    // "Merge" empties the merge folder and leaves a merged picture and a corner
    // CSV, and the record of a merge made whole with the survey's track.
    void merge(int n) {
        folders::create(paths().merge());
        folders::deleteFiles(paths().mergeRecords());
        folders::deleteFiles(paths().merge());
        put(paths().mergedPicture(7), pic(n));
        put(paths().cornerCsv(7), csv(n));
        archive::recordMerge(paths(), 7, SurveyTrack::read(paths(), 7));
    }
    // "Edit" empties the viewing folder; then a merge, then the archive copy of
    // "Move to archive", which names the archived picture.
    QString archiveOne(int n) {
        rig.workflow.edit();
        merge(n);
        return archive::archiveMergedPicture(paths(), 7).name;
    }
    void archiveAll(int count) {
        for (int n = 1; n <= count; ++n) archiveOne(n);
    }
    void deleteSelected(const QStringList& ticked) { rig.workflow.deleteSelected(ticked); }

    Files archived() const { return contents(archiveDir()); }
    Files viewing() const { return contents(paths().pictout()); }
    std::string archivedCsv() const { return support::readBytes(paths().archivedCsv(7)); }
    std::string archivedTrack() const { return support::readBytes(paths().archivedTrack(7)); }
    std::string surveyTrack() const {
        return SurveyTrack::read(paths(), 7).text(SurveyTrack::Format::GeoJson);
    }

    support::Rig rig;
};

// --- sequence numbers and order ---------------------------------------------

struct NumberCase {
    const char* name;
    std::optional<std::int64_t> number;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

class SequenceNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(SequenceNumber, IsTheDecimalNumberAtTheStartOfTheName) {
    EXPECT_EQ(archive::sequenceNumber(QString::fromUtf8(GetParam().name)), GetParam().number);
}

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Names, SequenceNumber,
    ::testing::Values(NumberCase{"1Pr7.bmp", 1}, NumberCase{"10Pr7.bmp", 10},
                      NumberCase{"007Pr7.bmp", 7}, NumberCase{"0Pr7.bmp", 0},
                      NumberCase{"Pr7.bmp", std::nullopt}, NumberCase{"", std::nullopt},
                      NumberCase{" 3Pr7.bmp", std::nullopt},
                      NumberCase{"\u0663Pr7.bmp", std::nullopt},  // an Arabic-Indic three
                      NumberCase{"9223372036854775806Pr7.bmp", kMax - 1},
                      NumberCase{"9223372036854775807Pr7.bmp", kMax},
                      NumberCase{"99999999999999999999Pr7.bmp", kMax}));

TEST(PictureOrder, FollowsSequenceNumbersThenNamesWithoutNumbersLast) {
    support::WorkRoot root;
    const QString folder = root.path() + QStringLiteral("/Out/7");
    for (const char* name : {"10Pr7.bmp", "9Pr7.bmp", "2Pr7.bmp", "abc.bmp", "02Pr7.bmp",
                             "1Pr7.bmp", "Pr7.bmp", "123456789012345678901234Pr7.bmp",
                             "99999999999999999999Pr7.bmp", "0Pr7.bmp", "11Pr7.BMP", "3Pr7.txt"})
        put(folder + QLatin1Char('/') + QLatin1String(name), name);
    QDir().mkpath(folder + QStringLiteral("/5Pr7.bmp"));  // a folder is no picture

    EXPECT_EQ(strings(archive::picturesInOrder(folder)),
              (std::vector<std::string>{"0Pr7.bmp", "1Pr7.bmp", "02Pr7.bmp", "2Pr7.bmp", "9Pr7.bmp",
                                        "10Pr7.bmp", "11Pr7.BMP", "99999999999999999999Pr7.bmp",
                                        "123456789012345678901234Pr7.bmp", "Pr7.bmp", "abc.bmp"}));
    EXPECT_TRUE(archive::picturesInOrder(root.path() + QStringLiteral("/Out/8")).isEmpty());
}

// --- "Move to archive" --------------------------------------------------------

TEST_F(Archive, FirstArchivingCreatesTheFolderAndOneViewingCopy) {
    ASSERT_FALSE(QFileInfo::exists(paths().out()));
    EXPECT_EQ(archiveOne(1), QStringLiteral("1Pr7.bmp"));

    EXPECT_EQ(archived(), numbered({1}));
    EXPECT_EQ(archivedCsv(), csv(1));
    EXPECT_EQ(viewing(), numbered({1}));
    // Only the archive folder, the archived CSV, the track and the journal of
    // the archiving, done, lie in Out/: no temporary left behind.
    Files out = contents(paths().out());
    const std::string journal = out["7.journal"];
    out.erase("7.journal");
    EXPECT_EQ(out, (Files{{"7.csv", csv(1)}, {"7.geojson", surveyTrack()}}));
    EXPECT_NE(journal.find("\r\ndone\r\ncheck\t"), std::string::npos) << journal;
    // Beside the archive, the record of what its one picture was drawn with,
    // by the picture's content.
    EXPECT_EQ(strings(folders::subfolders(paths().out())),
              (std::vector<std::string>{"7", "7.drawn"}));
    EXPECT_EQ(strings(folders::files(paths().drawnRecords(7))),
              std::vector<std::string>{
                  archive::files::digestOf(paths().archivedPicture(7, 1)).toStdString() + ".json"});
}

TEST_F(Archive, ThirdArchivingAddsNumberThreeAndReplacesTheCsv) {
    archiveAll(2);
    EXPECT_EQ(archiveOne(3), QStringLiteral("3Pr7.bmp"));

    EXPECT_EQ(archived(), numbered({1, 2, 3}));
    EXPECT_EQ(archivedCsv(), csv(3));
    EXPECT_EQ(viewing(), numbered({1, 2, 3}));
    // The merge's own files stay where they were.
    EXPECT_EQ(support::readBytes(paths().mergedPicture(7)), pic(3));
    EXPECT_EQ(support::readBytes(paths().cornerCsv(7)), csv(3));
}

TEST_F(Archive, TrackOfTheSurveyIsReplacedAtEveryArchiving) {
    archiveOne(1);
    const std::string first = archivedTrack();
    EXPECT_EQ(first, surveyTrack());
    EXPECT_NE(first.find("\"file\":1,"), std::string::npos);
    // The survey grew by a position before the next merge.
    rig.root.writePosition(7, 2, support::PositionFixture());
    archiveOne(2);
    EXPECT_EQ(archivedTrack(), surveyTrack());
    EXPECT_NE(archivedTrack(), first);
    EXPECT_NE(archivedTrack().find("\"file\":2,"), std::string::npos);
}

TEST_F(Archive, TrackIsTheMergedSurveysWhateverInputChangedSince) {
    archiveOne(1);
    folders::deleteFiles(paths().pictout());
    merge(2);
    const std::string merged = surveyTrack();
    // After the merge the survey grows, gains a stray file, then goes.
    rig.root.writePosition(7, 2, support::PositionFixture());
    put(rig.root.path() + QStringLiteral("/In/7/notes.doc"), "the operator's notes");
    EXPECT_EQ(archive::archiveMergedPicture(paths(), 7).name, QStringLiteral("2Pr7.bmp"));
    EXPECT_EQ(archivedTrack(), merged);
    EXPECT_EQ(archivedCsv(), csv(2));

    rig.workflow.edit();
    QFile::remove(rig.root.path() + QStringLiteral("/In/7/notes.doc"));
    merge(3);
    QDir(rig.root.path() + QStringLiteral("/In/7")).removeRecursively();
    EXPECT_EQ(archive::archiveMergedPicture(paths(), 7).name, QStringLiteral("3Pr7.bmp"));
    EXPECT_EQ(archived(), numbered({1, 2, 3}));
}

// A merge is archived only when it came to its end and its files are as it
// left them; each refusal names the file and leaves the archive as it was.
struct UnfinishedMergeCase {
    const char* description;
    std::function<void(const WorkPaths&)> spoil;
    std::function<QString(const WorkPaths&)> named;
};

class UnfinishedMerge : public Archive,
                        public ::testing::WithParamInterface<UnfinishedMergeCase> {};

TEST_P(UnfinishedMerge, IsRefusedBeforeAnythingChanges) {
    const UnfinishedMergeCase& c = GetParam();
    archiveAll(2);
    folders::deleteFiles(paths().pictout());
    merge(3);
    c.spoil(paths());
    const std::string journal = support::readBytes(paths().archiveJournal(7));
    expectFailureNaming([&] { archive::archiveMergedPicture(paths(), 7); }, {c.named(paths())});
    EXPECT_EQ(archived(), numbered({1, 2}));
    EXPECT_EQ(archivedCsv(), csv(2));
    EXPECT_EQ(viewing(), Files{});
    EXPECT_EQ(support::readBytes(paths().archiveJournal(7)), journal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnfinishedMerge,
    ::testing::Values(
        UnfinishedMergeCase{"CornerCsvNeverWritten",
                            [](const WorkPaths& p) {
                                durable::removeFile(p.cornerCsv(7));
                                durable::removeFile(p.mergeRecord(7));
                            },
                            [](const WorkPaths& p) { return displayPath(p.mergeRecord(7)); }},
        UnfinishedMergeCase{"CornerCsvGone",
                            [](const WorkPaths& p) { durable::removeFile(p.cornerCsv(7)); },
                            [](const WorkPaths& p) { return displayPath(p.cornerCsv(7)); }},
        UnfinishedMergeCase{"CornerCsvChanged",
                            [](const WorkPaths& p) { put(p.cornerCsv(7), "1,2;3\r\n"); },
                            [](const WorkPaths& p) { return displayPath(p.cornerCsv(7)); }},
        UnfinishedMergeCase{"TrackGone",
                            [](const WorkPaths& p) { durable::removeFile(p.mergeTrack(7)); },
                            [](const WorkPaths& p) { return displayPath(p.mergeTrack(7)); }},
        UnfinishedMergeCase{"RecordGarbled",
                            [](const WorkPaths& p) { put(p.mergeRecord(7), "picture\r\n"); },
                            [](const WorkPaths& p) { return displayPath(p.mergeRecord(7)); }},
        UnfinishedMergeCase{"PictureGone",
                            [](const WorkPaths& p) { durable::removeFile(p.mergedPicture(7)); },
                            [](const WorkPaths& p) { return displayPath(p.mergedPicture(7)); }}),
    [](const auto& info) { return std::string(info.param.description); });

TEST_F(Archive, TwelvePicturesAreViewedBySequenceNumberNotByText) {
    archiveAll(12);
    EXPECT_EQ(archived(), numbered(upTo(12)));
    // 10Pr7.bmp sorts as text before 2Pr7.bmp, yet keeps its name and its own copy.
    EXPECT_EQ(viewing(), numbered(upTo(12)));
    EXPECT_EQ(viewing().at("10Pr7.bmp"), pic(10));
}

TEST_F(Archive, ViewingCopiesKeepTheArchivedNamesWhenOutsideFilesBreakTheNumbering) {
    archiveAll(2);
    put(archiveDir() + QStringLiteral("/02Pr7.bmp"), "stray");
    EXPECT_EQ(archiveOne(3), QStringLiteral("4Pr7.bmp"));  // three files were there
    // Each name in the viewing folder shows the archived picture of that name, so
    // ticking one deletes exactly what the operator saw.
    const Files expected{
        {"1Pr7.bmp", pic(1)}, {"02Pr7.bmp", "stray"}, {"2Pr7.bmp", pic(2)}, {"4Pr7.bmp", pic(3)}};
    EXPECT_EQ(archived(), expected);
    EXPECT_EQ(viewing(), expected);
}

TEST_F(Archive, MissingMergedPictureAddsNothingAndKeepsTheCsv) {
    folders::create(paths().merge());
    expectFailureNaming([&] { archive::archiveMergedPicture(paths(), 7); },
                        {displayPath(paths().mergedPicture(7))});
    EXPECT_FALSE(QFileInfo::exists(paths().out()));

    archiveAll(2);
    folders::deleteFiles(paths().pictout());
    merge(3);
    durable::removeFile(paths().mergedPicture(7));
    expectFailureNaming([&] { archive::archiveMergedPicture(paths(), 7); },
                        {displayPath(paths().mergedPicture(7))});
    EXPECT_EQ(archived(), numbered({1, 2}));
    EXPECT_EQ(archivedCsv(), csv(2));
    EXPECT_EQ(viewing(), Files{});
}

TEST_F(Archive, CopyOntoAnArchivedPictureFailsAndKeepsIt) {
    // A folder from outside bearing a picture's name keeps the gap from being
    // closed, so the next number is taken.
    put(archiveDir() + QStringLiteral("/1Pr7.bmp"), pic(1));
    put(archiveDir() + QStringLiteral("/3Pr7.bmp"), pic(3));
    QDir().mkpath(archiveDir() + QStringLiteral("/2Pr7.bmp"));
    put(paths().archivedCsv(7), csv(3));
    merge(4);
    expectFailureNaming([&] { archive::archiveMergedPicture(paths(), 7); },
                        {displayPath(paths().archivedPicture(7, 3))});
    EXPECT_EQ(archived(), (Files{{"1Pr7.bmp", pic(1)}, {"3Pr7.bmp", pic(3)}}));
    EXPECT_EQ(archivedCsv(), csv(3));
    EXPECT_EQ(viewing(), Files{});
}

TEST_F(Archive, AGapIsClosedBeforeTheNextArchiving) {
    // A crash in the middle of a renumbering (or a picture removed from
    // outside) left 1 and 3: the archive is renumbered and archiving goes on.
    put(archiveDir() + QStringLiteral("/1Pr7.bmp"), pic(1));
    put(archiveDir() + QStringLiteral("/3Pr7.bmp"), pic(3));
    merge(4);
    EXPECT_EQ(archive::archiveMergedPicture(paths(), 7).name, QStringLiteral("3Pr7.bmp"));
    EXPECT_EQ(archived(), numbered({1, 3, 4}));
    EXPECT_EQ(viewing(), numbered({1, 3, 4}));
    EXPECT_EQ(archivedCsv(), csv(4));
}

TEST_F(Archive, CopyOntoAFileInTheViewingFolderFailsAndKeepsIt) {
    archiveAll(1);
    // The viewing folder was not emptied: it still holds the earlier copy, changed.
    put(paths().pictout() + QStringLiteral("/1Pr7.bmp"), "not ours");
    merge(2);
    expectFailureNaming([&] { archive::archiveMergedPicture(paths(), 7); },
                        {displayPath(paths().pictout() + QStringLiteral("/1Pr7.bmp"))});
    EXPECT_EQ(support::readBytes(paths().pictout() + QStringLiteral("/1Pr7.bmp")), "not ours");
    EXPECT_EQ(archived(), numbered({1, 2}));
}

// --- the check list file ------------------------------------------------------

TEST_F(Archive, CheckListIsWrittenWholeAsUtf8LinesWithCrLf) {
    folders::create(paths().merge());
    const QString file = paths().checkListFile();
    archive::writeCheckList(paths(), {"3Pr7.bmp", "10Pr7.bmp", QStringLiteral("Снимок.bmp")});
    EXPECT_EQ(support::readBytes(file),
              "3Pr7.bmp\r\n10Pr7.bmp\r\n\xD0\xA1\xD0\xBD\xD0\xB8\xD0\xBC\xD0\xBE\xD0\xBA.bmp\r\n");

    archive::writeCheckList(paths(), {});
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(support::readBytes(file), "");

    archive::writeCheckList(paths(), {"1Pr7.bmp"});
    expectFailureNaming(
        [&] {
            archive::writeCheckList(paths(), {"2Pr7.bmp", "1Pr7.bmp\n3Pr7.bmp"});
        },
        {displayPath(file), "1Pr7.bmp 3Pr7.bmp"});
    EXPECT_EQ(support::readBytes(file), "1Pr7.bmp\r\n");
}

// --- "Delete selected" --------------------------------------------------------

struct DeleteCase {
    const char* description;
    int archivings;
    QStringList ticked;
    std::vector<int> kept;  // the archivings left, in their new order 1, 2, ...
};

void PrintTo(const DeleteCase& c, std::ostream* os) {
    *os << c.description;
}

class DeleteSelected : public Archive, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteSelected, RemovesTheTickedPicturesAndRenumbersTheRest) {
    const DeleteCase& c = GetParam();
    archiveAll(c.archivings);
    const Files viewed = viewing();

    deleteSelected(c.ticked);

    EXPECT_EQ(archived(), numbered(c.kept));
    std::string list;
    for (const QString& name : c.ticked) list += name.toStdString() + "\r\n";
    EXPECT_EQ(support::readBytes(paths().checkListFile()), list);
    // The viewing copies stay until the next "Edit"; the archived CSV is not touched.
    EXPECT_EQ(viewing(), viewed);
    EXPECT_EQ(archivedCsv(), csv(c.archivings));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteSelected,
    ::testing::Values(DeleteCase{"SecondOfFour", 4, {"2Pr7.bmp"}, {1, 3, 4}},
                      DeleteCase{"NothingTicked", 4, {}, {1, 2, 3, 4}},
                      DeleteCase{"FirstAndLast", 4, {"1Pr7.bmp", "4Pr7.bmp"}, {2, 3}},
                      DeleteCase{"Everything", 3, {"1Pr7.bmp", "2Pr7.bmp", "3Pr7.bmp"}, {}},
                      DeleteCase{"TwiceTickedAndUnknownNames",
                                 4,
                                 {"3Pr7.bmp", "3Pr7.bmp", "9Pr7.bmp", "3Pr8.bmp"},
                                 {1, 2, 4}},
                      DeleteCase{"FirstAndTenthOfTwelve",
                                 12,
                                 {"1Pr7.bmp", "10Pr7.bmp"},
                                 {2, 3, 4, 5, 6, 7, 8, 9, 11, 12}},
                      DeleteCase{
                          "ElevenOfTwelve",
                          12,
                          {"12Pr7.bmp", "11Pr7.bmp", "9Pr7.bmp", "8Pr7.bmp", "7Pr7.bmp", "6Pr7.bmp",
                           "5Pr7.bmp", "4Pr7.bmp", "3Pr7.bmp", "2Pr7.bmp", "1Pr7.bmp"},
                          {10}}),
    [](const auto& info) { return std::string(info.param.description); });

TEST_F(Archive, EverythingDeletedThenTheNextArchivingIsNumberOneAgain) {
    archiveAll(3);
    deleteSelected({"1Pr7.bmp", "2Pr7.bmp", "3Pr7.bmp"});
    EXPECT_EQ(archived(), Files{});
    EXPECT_TRUE(QFileInfo(archiveDir()).isDir());

    EXPECT_EQ(archiveOne(4), QStringLiteral("1Pr7.bmp"));
    EXPECT_EQ(archived(), numbered({4}));
    EXPECT_EQ(viewing(), numbered({4}));
    EXPECT_EQ(archivedCsv(), csv(4));
}

TEST_F(Archive, SecondDeleteInTheSameRunReadsTheRewrittenCheckList) {
    archiveAll(3);
    deleteSelected({"1Pr7.bmp"});
    EXPECT_EQ(archived(), numbered({2, 3}));

    EXPECT_EQ(archiveOne(4), QStringLiteral("3Pr7.bmp"));
    EXPECT_EQ(viewing(), numbered({2, 3, 4}));
    deleteSelected({"2Pr7.bmp"});
    EXPECT_EQ(support::readBytes(paths().checkListFile()), "2Pr7.bmp\r\n");
    EXPECT_EQ(archived(), numbered({2, 4}));
}

TEST_F(Archive, DeleteUsesTheProjectOfTheLastReadControlFile) {
    archiveAll(2);
    put(paths().archivedPicture(8, 1), "project 8");
    // The control file now names project 8, but DeleteFile does not read it.
    ControlRecord r = kControlDefaults;
    r[Slot::Project] = 8;
    SaveVar(paths(), r);
    deleteSelected({"1Pr7.bmp"});
    EXPECT_EQ(archived(), numbered({2}));
    EXPECT_EQ(contents(paths().archiveDir(8)), (Files{{"1Pr8.bmp", "project 8"}}));
}

TEST_F(Archive, CheckListMayHaveAByteOrderMarkAndAnyLineEnd) {
    archiveAll(4);
    put(paths().checkListFile(),
        "\xEF\xBB\xBF"
        "1Pr7.bmp\n3Pr7.bmp\r4Pr7.bmp");
    rig.proc.DeleteFile();
    EXPECT_EQ(archived(), numbered({2}));
}

TEST_F(Archive, MissingCheckListFailsNamingItAndChangesNothing) {
    archiveAll(2);
    durable::removeFile(paths().checkListFile());
    expectFailureNaming([&] { rig.proc.DeleteFile(); }, {displayPath(paths().checkListFile())});
    EXPECT_EQ(archived(), numbered({1, 2}));
}

// A line of the check list file that is not a bare file name never reaches
// outside the archive folder: it is passed over, and the lines after it still count.
struct HostileCase {
    const char* description;
    const char* line;    // "%ROOT%" stands for the work root
    const char* victim;  // a file outside the archive that the line would name, or nullptr
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << '"' << c.line << '"';
}

class HostileCheckList : public Archive, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileCheckList, LineIsPassedOver) {
    const HostileCase& c = GetParam();
    archiveAll(3);
    const QString victim =
        c.victim ? rig.root.path() + QLatin1Char('/') + QLatin1String(c.victim) : QString();
    if (c.victim) put(victim, "victim");
    QString line = QString::fromUtf8(c.line);
    line.replace(QStringLiteral("%ROOT%"), rig.root.path());

    EXPECT_NO_THROW(deleteSelected({line, "2Pr7.bmp"}));

    EXPECT_EQ(archived(), numbered({1, 3}));
    if (c.victim) {
        EXPECT_EQ(support::readBytes(victim), "victim");
    }
    EXPECT_TRUE(QFileInfo(paths().out()).isDir());
    EXPECT_EQ(archivedCsv(), csv(3));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HostileCheckList,
    ::testing::Values(HostileCase{"ParentFolder", "../x.bmp", "Out/x.bmp"},
                      HostileCase{"ParentFolderBackslash", "..\\x.bmp", "Out/x.bmp"},
                      HostileCase{"AbsolutePath", "%ROOT%/abs/path.bmp", "abs/path.bmp"},
                      HostileCase{"AbsolutePathIntoTheArchive", "%ROOT%/Out/7/1Pr7.bmp", nullptr},
                      HostileCase{"DotDot", "..", nullptr}, HostileCase{"Dot", ".", nullptr},
                      HostileCase{"EmptyLine", "", nullptr},
                      HostileCase{"ThreeDots", "...", nullptr},
                      HostileCase{"SubFolder", "sub/1Pr7.bmp", "Out/7/sub/1Pr7.bmp"},
                      HostileCase{"SubFolderBackslash", "sub\\1Pr7.bmp", "Out/7/sub/1Pr7.bmp"},
                      HostileCase{"DriveLetter", "C:\\x.bmp", "Out/7/C:/x.bmp"},
                      HostileCase{"DriveRelative", "C:1Pr7.bmp", nullptr},
                      HostileCase{"TheArchiveFolderItself", "%ROOT%/Out/7", nullptr}),
    [](const auto& info) { return std::string(info.param.description); });

// A file from outside that clashes with the renumbering: the rename would replace
// it (a plain rename does so silently on Linux); the command fails instead, after
// its deletions, without renaming anything.
struct ClashCase {
    const char* description;
    Files before;
    std::vector<const char*> folders;  // sub-folders of the archive folder
    QStringList ticked;
    Files after;
    std::vector<QString> named;  // the message names these
};

void PrintTo(const ClashCase& c, std::ostream* os) {
    *os << c.description;
}

class RenumberClash : public Archive, public ::testing::WithParamInterface<ClashCase> {};

TEST_P(RenumberClash, FailsClearlyAndKeepsEveryFile) {
    const ClashCase& c = GetParam();
    folders::create(paths().merge());
    for (const auto& [name, bytes] : c.before)
        put(archiveDir() + QLatin1Char('/') + QString::fromStdString(name), bytes);
    for (const char* name : c.folders)
        QDir().mkpath(archiveDir() + QLatin1Char('/') + QLatin1String(name));
    archive::writeCheckList(paths(), c.ticked);

    std::vector<QString> named = c.named;
    named.push_back(displayPath(archiveDir()));
    expectFailureNaming([&] { rig.proc.DeleteFile(); }, named);

    EXPECT_EQ(archived(), c.after);
    for (const char* name : c.folders)
        EXPECT_TRUE(QFileInfo(archiveDir() + QLatin1Char('/') + QLatin1String(name)).isDir());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenumberClash,
    ::testing::Values(
        ClashCase{"StraySameNumber",
                  {{"1Pr7.bmp", "A"}, {"02Pr7.bmp", "stray"}, {"2Pr7.bmp", "B"}, {"3Pr7.bmp", "C"}},
                  {},
                  {"3Pr7.bmp"},
                  {{"1Pr7.bmp", "A"}, {"02Pr7.bmp", "stray"}, {"2Pr7.bmp", "B"}},
                  {"02Pr7.bmp", "2Pr7.bmp"}},
        // 2 -> 1 and 003 -> 2 would go through; 03 -> 3 would not: none is made.
        ClashCase{"ClashAfterTwoGoodRenames",
                  {{"1Pr7.bmp", "A"},
                   {"2Pr7.bmp", "B"},
                   {"003Pr7.bmp", "S1"},
                   {"03Pr7.bmp", "S2"},
                   {"3Pr7.bmp", "C"}},
                  {},
                  {"1Pr7.bmp"},
                  {{"2Pr7.bmp", "B"}, {"003Pr7.bmp", "S1"}, {"03Pr7.bmp", "S2"}, {"3Pr7.bmp", "C"}},
                  {"03Pr7.bmp", "3Pr7.bmp"}},
        ClashCase{"FolderBearingAPictureName",
                  {{"2Pr7.bmp", "B"}},
                  {"1Pr7.bmp"},
                  {},
                  {{"2Pr7.bmp", "B"}},
                  {"2Pr7.bmp", "1Pr7.bmp"}}),
    [](const auto& info) { return std::string(info.param.description); });

// --- renaming on this platform ------------------------------------------------

TEST(RenameNoReplace, NeverReplacesAnExistingFile) {
    support::WorkRoot root;
    const QString a = root.path() + QStringLiteral("/a.bmp");
    const QString b = root.path() + QStringLiteral("/b.bmp");
    const QString c = root.path() + QStringLiteral("/c.bmp");
    put(a, "A");
    put(b, "B");

    // Qt's own rename refuses an existing target here, unlike rename(2).
    EXPECT_FALSE(QFile(a).rename(b));
    EXPECT_EQ(support::readBytes(a), "A");
    EXPECT_EQ(support::readBytes(b), "B");

    expectFailureNaming([&] { archive::renameNoReplace(a, b); }, {displayPath(a), displayPath(b)});
    EXPECT_EQ(support::readBytes(a), "A");
    EXPECT_EQ(support::readBytes(b), "B");

    archive::renameNoReplace(a, c);
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_EQ(support::readBytes(c), "A");
    expectFailureNaming(
        [&] { archive::renameNoReplace(a, root.path() + QStringLiteral("/d.bmp")); },
        {displayPath(a)});
}

}  // namespace

// --- what each archived picture was drawn with ------------------------------

namespace {

std::string recordName(const WorkPaths& paths, int k) {
    return archive::files::digestOf(paths.archivedPicture(7, k)).toStdString() + ".json";
}

TEST_F(Archive, EveryPictureHasItsRecordAndADeletionTakesTheRecordsOfThoseItDeleted) {
    archiveAll(3);
    // Beside them, what a kill left: a record of a picture never archived.
    const QString orphan = paths().drawnRecord(7, QString(64, QLatin1Char('a')));
    put(orphan, "{}");
    std::vector<std::string> records = strings(folders::files(paths().drawnRecords(7)));
    EXPECT_EQ(records.size(), 4u);
    for (int k : {1, 2, 3})
        EXPECT_TRUE(archive::drawnRecordOf(paths(), 7,
                                           archive::files::digestOf(paths().archivedPicture(7, k))))
            << k;
    const std::string third = recordName(paths(), 3);
    const std::string thirdBytes =
        support::readBytes(paths().drawnRecords(7) + "/" + third.c_str());
    rig.workflow.edit();
    archive::writeCheckList(paths(), {QStringLiteral("1Pr7.bmp"), QStringLiteral("2Pr7.bmp")});
    archive::deleteListed(paths(), 7);
    // The record of the picture left, now 1Pr7.bmp, is the one it had, untouched.
    EXPECT_EQ(strings(folders::files(paths().drawnRecords(7))), std::vector<std::string>{third});
    EXPECT_EQ(recordName(paths(), 1), third);
    EXPECT_EQ(support::readBytes(paths().drawnRecords(7) + "/" + third.c_str()), thirdBytes);
}

TEST_F(Archive, AMergeWithoutItsRecordIsArchivedWithoutOne) {
    rig.workflow.edit();
    merge(1);
    put(paths().mergeDrawn(7), "not a record");
    EXPECT_EQ(archive::archiveMergedPicture(paths(), 7).name, QStringLiteral("1Pr7.bmp"));
    EXPECT_TRUE(folders::files(paths().drawnRecords(7)).isEmpty());
    EXPECT_FALSE(archive::drawnRecordOf(paths(), 7,
                                        archive::files::digestOf(paths().archivedPicture(7, 1))));
}

TEST_F(Archive, ALinkInThePlaceOfTheRecordsIsRefusedBeforeAnythingChanges) {
    const QString elsewhere = rig.root.path() + QStringLiteral("/elsewhere");
    folders::create(elsewhere);
    folders::create(paths().out());
    if (!support::makeLink(elsewhere, paths().drawnRecords(7))) GTEST_SKIP() << "no links here";
    rig.workflow.edit();
    merge(1);
    expectFailureNaming([&] { archive::archiveMergedPicture(paths(), 7); },
                        {displayPath(paths().drawnRecords(7))});
    EXPECT_TRUE(archived().empty());
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

}  // namespace
