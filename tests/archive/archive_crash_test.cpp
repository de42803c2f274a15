#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_store.h"
#include "file_links.h"
#include "fs/file_steps.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "positions/survey_track.h"
#include "records/control_record.h"
#include "test_support.h"

// The archive after a crash: whatever a kill or a refused file step left, the
// next run finds every record readable and the archive numbered 1..n, with no
// picture lost or kept twice, and archiving works again.
namespace {

using support::readBytes;
using support::StepWatch;

void put(const QString& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes.data(), qint64(bytes.size()));
}

// The archive in sequence order: the content of each picture. Fails the test
// when the names are not 1Pr7.bmp .. nPr7.bmp.
std::vector<std::string> archiveInOrder(const WorkPaths& paths) {
    std::vector<std::string> out;
    const QStringList names = archive::picturesInOrder(paths.archiveDir(7));
    for (qsizetype i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], WorkPaths::archiveName(7, int(i + 1))) << "the archive has a gap";
        out.push_back(readBytes(paths.archiveDir(7) + "/" + names[i]));
    }
    return out;
}

using support::temporaries;

using Strings = std::vector<std::string>;

// What the next run does first: the window's start-up clean-up.
void nextStart(const WorkPaths& paths) {
    removeStaleTemporaries(paths);
    archive::finishInterrupted(paths);
}

// --- what a kill leaves, and the next archiving ---------------------------------

// A deletion that a kill stopped part-way, with the plan it wrote.
struct Interrupted {
    QStringList deleted;  // the names ticked
    filesteps::Step at = filesteps::Step::Remove;
    int nth = 0;  // killed before its nth step of that kind in Out/7; 0: none
};

struct KillCase {
    std::string description;
    std::vector<std::pair<const char*, const char*>> files;  // name in Out/7 -> content
    Interrupted deletion;
    Strings healed;  // the archive in order
};

class AfterAKill : public ::testing::TestWithParam<KillCase> {};

TEST_P(AfterAKill, TheArchiveIsWholeAgainAndArchivingWorks) {
    const KillCase& c = GetParam();
    support::Rig rig;
    rig.openProject(7);
    rig.root.writePosition(7, 0, support::PositionFixture{});  // the survey of the track
    rig.proc.ReadVar();
    const WorkPaths paths = rig.root.paths();
    for (const auto& [name, content] : c.files) {
        const QString path = paths.archiveDir(7) + "/" + name;
        // "=name": a second name of that file, as a rename by link leaves it.
        if (content[0] == '=')
            ASSERT_TRUE(support::makeHardLink(paths.archiveDir(7) + "/" + (content + 1), path));
        else
            put(path, content);
    }
    if (c.deletion.nth > 0)
        support::interruptDeletion(paths, 7, c.deletion.deleted, c.deletion.at, c.deletion.nth);

    nextStart(paths);
    // "Move to archive" of a new merge.
    put(paths.mergedPicture(7), support::pictureBytes("new"));
    put(paths.cornerCsv(7), "1, 2, 1\r\n3, 4, 2\r\n");
    archive::recordMerge(paths, 7, SurveyTrack::read(paths, 7));
    archive::archiveMergedPicture(paths, 7);

    Strings expected = c.healed;
    expected.push_back(support::pictureBytes("new"));
    EXPECT_EQ(archiveInOrder(paths), expected);
    EXPECT_FALSE(archive::deletionInterrupted(paths, 7));
    EXPECT_TRUE(temporaries(rig.root.path()).isEmpty());

    // "Delete selected" is reachable and leaves 1..n again.
    archive::writeCheckList(paths, {"1Pr7.bmp"});
    rig.proc.DeleteFile();
    expected.erase(expected.begin());
    EXPECT_EQ(archiveInOrder(paths), expected);
}

INSTANTIATE_TEST_SUITE_P(
    LeftBehind, AfterAKill,
    ::testing::Values(
        KillCase{"a gap made by hand",
                 {{"1Pr7.bmp", "A"}, {"3Pr7.bmp", "C"}, {"4Pr7.bmp", "D"}, {"5Pr7.bmp", "E"}},
                 {},
                 {"A", "C", "D", "E"}},
        KillCase{"deletions cut short",
                 {{"1Pr7.bmp", "A"}, {"2Pr7.bmp", "B"}, {"3Pr7.bmp", "C"}, {"4Pr7.bmp", "D"}},
                 {{"2Pr7.bmp", "4Pr7.bmp"}, filesteps::Step::Remove, 2},
                 {"A", "C"}},
        KillCase{"renames cut short",
                 {{"1Pr7.bmp", "A"}, {"2Pr7.bmp", "B"}, {"3Pr7.bmp", "C"}, {"4Pr7.bmp", "D"}},
                 {{"2Pr7.bmp"}, filesteps::Step::Rename, 2},
                 {"A", "C", "D"}},
        KillCase{"a gap by hand, then the deletion cut short in its renames",
                 {{"1Pr7.bmp", "A"}, {"3Pr7.bmp", "C"}, {"4Pr7.bmp", "D"}, {"5Pr7.bmp", "E"}},
                 {{"4Pr7.bmp"}, filesteps::Step::Rename, 2},
                 {"A", "C", "E"}},
        KillCase{"copy into the archive cut short",
                 {{"1Pr7.bmp", "A"}, {"2Pr7.bmp.4242-0.tmp", "ne"}},
                 {},
                 {"A"}},
        KillCase{"copy of Qt's cut short",
                 {{"1Pr7.bmp", "A"}, {"2Pr7.bmp", "B"}, {"qt_temp.Ab1234", "ne"}},
                 {},
                 {"A", "B"}}),
    support::CaseName());

// --- names the operator chose, not numbers that may shift -------------------------

// Archive A B C D of project 7; "Delete selected" of what bore the name 2Pr7.bmp
// when the operator looked.
class ChosenNames : public ::testing::Test {
  protected:
    void SetUp() override {
        rig.openProject(7);
        rig.proc.ReadVar();
        folders::create(paths.merge());
        const Strings old = {"A", "B", "C", "D"};
        for (size_t i = 0; i < old.size(); ++i) put(paths.archivedPicture(7, int(i + 1)), old[i]);
    }
    support::Rig rig;
    const WorkPaths paths = rig.root.paths();
};

TEST_F(ChosenNames, AGapMadeByHandIsClosedAndTheTickedPictureGoes) {
    ASSERT_TRUE(QFile::remove(paths.archivedPicture(7, 1)));
    archive::writeCheckList(paths, {"2Pr7.bmp"});
    const QStringList notes = archive::deleteListed(paths, 7);
    EXPECT_EQ(archiveInOrder(paths), (Strings{"C", "D"}));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains("gap")) << notes[0].toStdString();
}

TEST_F(ChosenNames, AsShownEvenWhenThePictureWentSince) {
    const std::vector<folders::ListedFile> shown = archive::listArchive(paths, 7);
    ASSERT_TRUE(QFile::remove(paths.archivedPicture(7, 2)));
    archive::writeCheckList(paths, {"2Pr7.bmp", "3Pr7.bmp"});
    const QStringList notes = archive::deleteListed(paths, 7, shown);
    EXPECT_EQ(archiveInOrder(paths), (Strings{"A", "D"}));
    EXPECT_TRUE(notes.join(" ").contains("2Pr7.bmp is no longer in the archive"))
        << notes.join(" | ").toStdString();
}

// The system refuses to delete the first picture (a file the operator may not
// delete): nothing was removed, so no plan is left, every later command works,
// and the same deletion given again deletes that picture once.
TEST_F(ChosenNames, ADeletionRefusedAtItsFirstFileLeavesNoPlan) {
    struct RefuseFirstRemove : filesteps::Observer {
        bool refused = false;
        int before(filesteps::Step step, const QString&) override {
            if (step != filesteps::Step::Remove || refused) return 0;
            refused = true;
            return EPERM;
        }
    } refuse;
    archive::writeCheckList(paths, {"2Pr7.bmp"});
    filesteps::setObserver(&refuse);
    EXPECT_THROW(archive::deleteListed(paths, 7), KemdraError);
    filesteps::setObserver(nullptr);
    EXPECT_FALSE(QFileInfo::exists(paths.archivePlan(7)));
    EXPECT_EQ(archiveInOrder(paths), (Strings{"A", "B", "C", "D"}));

    nextStart(paths);
    archive::deleteListed(paths, 7);
    EXPECT_EQ(archiveInOrder(paths), (Strings{"A", "C", "D"}));
}

// --- plans that are no plan of Kemdra's -------------------------------------------

struct PlanCase {
    std::string description;
    // name in Out/7 -> content; "=x": a second name of x; "@": a link to a file
    // outside the work root.
    std::vector<std::pair<const char*, const char*>> files;
    const char* plan;  // Out/7.plan; "@folder": a folder of that name
    // What the refusal names, when not the plan: a link among the pictures is
    // refused before any plan is read.
    const char* named = nullptr;
};

class HostilePlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(HostilePlan, IsRefusedNamingItAndBlocksOnlyItsOwnProject) {
    const PlanCase& c = GetParam();
    support::Rig rig;
    const WorkPaths paths = rig.root.paths();
    QTemporaryDir outside;
    put(outside.path() + "/theirs.bmp", "outside");
    for (const auto& [name, content] : c.files)
        if (content[0] == '@' && !support::canLinkFiles(outside.path()))
            GTEST_SKIP() << "this system lets the test make no link to a file";
    for (const auto& [name, content] : c.files) {
        const QString path = paths.archiveDir(7) + "/" + name;
        if (content[0] == '=')
            ASSERT_TRUE(support::makeHardLink(paths.archiveDir(7) + "/" + (content + 1), path));
        else if (content[0] == '@')
            ASSERT_TRUE(support::makeLink(outside.path() + "/theirs.bmp", path));
        else
            put(path, content);
    }
    const std::string plan = c.plan;
    if (plan == "@folder") {
        QDir().mkpath(paths.archivePlan(7));
    } else if (plan == "@elsewhere") {
        // A plan Kemdra wrote for another work root with the same pictures.
        support::WorkRoot other;
        for (const auto& [name, content] : c.files)
            put(other.paths().archiveDir(7) + "/" + name, content);
        support::interruptDeletion(other.paths(), 7, {"1Pr7.bmp"}, filesteps::Step::Remove, 1);
        ASSERT_TRUE(QFile::copy(other.paths().archivePlan(7), paths.archivePlan(7)));
    } else if (plan == "@backup") {
        // The plan of a deletion stopped here, with the pictures then restored
        // from a backup: copies, not the files the plan was made for.
        support::interruptDeletion(paths, 7, {"1Pr7.bmp"}, filesteps::Step::Remove, 1);
        for (const auto& [name, content] : c.files) {
            const QString path = paths.archiveDir(7) + "/" + name;
            ASSERT_TRUE(QFile::remove(path));
            put(path, content);
        }
    } else if (plan == "@link") {
        support::interruptDeletion(paths, 7, {"1Pr7.bmp"}, filesteps::Step::Remove, 1);
        if (!support::canLinkFiles(outside.path())) GTEST_SKIP() << "no links to files here";
        ASSERT_TRUE(QFile::rename(paths.archivePlan(7), outside.path() + "/7.plan"));
        ASSERT_TRUE(support::makeLink(outside.path() + "/7.plan", paths.archivePlan(7)));
    } else if (plan == "@huge") {
        // 200 MB, and none of it on the disk: the bound refuses it unread.
        QFile f(paths.archivePlan(7));
        QDir().mkpath(paths.out());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(200) << 20));
    } else {
        put(paths.archivePlan(7), plan);
    }
    // Another project with a deletion cut short, which goes on as ever.
    put(paths.archivedPicture(8, 1), "P");
    put(paths.archivedPicture(8, 2), "Q");
    put(paths.archivedPicture(8, 3), "R");
    support::interruptDeletion(paths, 8, {"2Pr8.bmp"}, filesteps::Step::Rename, 1);
    const auto before = support::snapshot(paths.archiveDir(7));

    const QString named = c.named ? paths.archiveDir(7) + "/" + c.named : paths.archivePlan(7);
    const QStringList notes = archive::finishInterrupted(paths);
    EXPECT_TRUE(notes.join(" ").contains(displayPath(named))) << notes.join(" | ").toStdString();
    EXPECT_EQ(support::snapshot(paths.archiveDir(7)), before);
    EXPECT_EQ(readBytes(outside.path() + "/theirs.bmp"), "outside");
    EXPECT_EQ(archive::picturesInOrder(paths.archiveDir(8)), (QStringList{"1Pr8.bmp", "2Pr8.bmp"}));
    EXPECT_FALSE(archive::deletionInterrupted(paths, 8));
    // Project 7's own commands say what is in the way, and change nothing.
    try {
        archive::heal(paths, 7);
        ADD_FAILURE() << "no failure";
    } catch (const KemdraError& e) {
        EXPECT_NE(std::string(e.what()).find(displayPath(named).toStdString()), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(support::snapshot(paths.archiveDir(7)), before);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, HostilePlan,
    ::testing::Values(
        PlanCase{"rename onto itself",
                 {{"1Pr7.bmp", "A"}, {"2Pr7.bmp", "B"}},
                 "rename\t1Pr7.bmp\t1Pr7.bmp\r\n"},
        PlanCase{"rename onto a second name of the same file",
                 {{"1Pr7.bmp", "A"}, {"3Pr7.bmp", "=1Pr7.bmp"}},
                 "rename\t3Pr7.bmp\t2Pr7.bmp\r\n"},
        PlanCase{"rename of a link to a file outside",
                 {{"1Pr7.bmp", "A"}, {"x.bmp", "@"}},
                 "rename\tx.bmp\t2Pr7.bmp\r\n",
                 "x.bmp"},
        PlanCase{"deletion of a link to a file outside",
                 {{"1Pr7.bmp", "A"}, {"2Pr7.bmp", "@"}},
                 "delete\t2Pr7.bmp\r\n",
                 "2Pr7.bmp"},
        PlanCase{"name outside the folder", {{"1Pr7.bmp", "A"}}, "delete\t../7.csv\r\n"},
        PlanCase{"rename to a name outside the sequence",
                 {{"1Pr7.bmp", "A"}, {"2Pr7.bmp", "B"}},
                 "rename\t2Pr7.bmp\tevil.bmp\r\n"},
        PlanCase{"two renames onto one name",
                 {{"2Pr7.bmp", "B"}, {"3Pr7.bmp", "C"}},
                 "rename\t2Pr7.bmp\t1Pr7.bmp\r\nrename\t3Pr7.bmp\t1Pr7.bmp\r\n"},
        PlanCase{"no plan at all", {{"1Pr7.bmp", "A"}}, "rm -rf /\r\n"},
        PlanCase{"a folder in the plan's place", {{"1Pr7.bmp", "A"}, {"3Pr7.bmp", "C"}}, "@folder"},
        PlanCase{"a plan of Kemdra's for another work root",
                 {{"1Pr7.bmp", "A"}, {"2Pr7.bmp", "B"}},
                 "@elsewhere"},
        PlanCase{"a plan whose pictures were restored from a backup",
                 {{"1Pr7.bmp", "A"}, {"2Pr7.bmp", "B"}},
                 "@backup"},
        PlanCase{"a plan that is a link to a file outside",
                 {{"1Pr7.bmp", "A"}, {"2Pr7.bmp", "B"}},
                 "@link"},
        PlanCase{"a plan of 200 MB", {{"1Pr7.bmp", "A"}, {"2Pr7.bmp", "B"}}, "@huge"},
        PlanCase{"a plan as an earlier Kemdra wrote it, unchecked",
                 {{"1Pr7.bmp", "A"}, {"2Pr7.bmp", "B"}},
                 "delete\t1Pr7.bmp\r\nrename\t2Pr7.bmp\t1Pr7.bmp\r\n"}),
    support::CaseName());

// --- an archiving stopped, then its merge folder removed by hand ----------------

// "Move to archive" killed right after the picture went in; the merge folder is
// then removed. The next run still brings the archived CSV and track up to the
// archived picture, from what was kept with the journal.
TEST(StoppedArchiving, IsFinishedWithItsCsvAndTrackWhenTheMergeFolderIsGone) {
    support::Rig rig;
    rig.openProject(7);
    rig.root.writePosition(7, 0, support::PositionFixture{});
    rig.proc.ReadVar();
    const WorkPaths paths = rig.root.paths();
    put(paths.archivedPicture(7, 1), "A");
    put(paths.archivedCsv(7), "old csv\r\n");
    put(paths.mergedPicture(7), support::pictureBytes("N"));
    put(paths.cornerCsv(7), "new csv\r\n");
    archive::recordMerge(paths, 7, SurveyTrack::read(paths, 7));
    const std::string track = readBytes(paths.mergeTrack(7));

    struct KillAfterTheCopy : filesteps::Observer {
        QString copied;
        bool seen = false;
        int before(filesteps::Step step, const QString& path) override {
            if (seen) throw StepWatch::Crash{};
            seen = step == filesteps::Step::Rename && path == copied;
            return 0;
        }
    } kill;
    kill.copied = paths.archivedPicture(7, 2);
    filesteps::setObserver(&kill);
    EXPECT_THROW(archive::archiveMergedPicture(paths, 7), StepWatch::Crash);
    filesteps::setObserver(nullptr);
    ASSERT_TRUE(kill.seen);
    ASSERT_EQ(readBytes(paths.archivedCsv(7)), "old csv\r\n");

    ASSERT_TRUE(QDir(paths.merge()).removeRecursively());
    const QStringList notes = archive::finishInterrupted(paths);
    EXPECT_EQ(archiveInOrder(paths), (Strings{"A", support::pictureBytes("N")}));
    EXPECT_EQ(readBytes(paths.archivedCsv(7)), "new csv\r\n");
    EXPECT_EQ(readBytes(paths.archivedTrack(7)), track);
    EXPECT_FALSE(notes.join(" ").contains("could not be brought up to date"))
        << notes.join(" | ").toStdString();
    // Nothing is left beside the journal once it is done.
    EXPECT_EQ(QDir(paths.out()).entryList(QDir::Files),
              (QStringList{"7.csv", "7.geojson", "7.journal"}));
}

// --- an archive folder elsewhere ---------------------------------------------------

TEST(LinkedArchive, IsRefusedAndTheFolderElsewhereKeepsEveryFile) {
    support::Rig rig;
    rig.openProject(7);
    rig.root.writePosition(7, 0, support::PositionFixture{});  // the survey of the track
    rig.proc.ReadVar();
    const WorkPaths paths = rig.root.paths();
    QTemporaryDir outside;
    put(outside.path() + "/1Pr7.bmp", "A");
    put(outside.path() + "/notes.2-1.tmp", "their own file");
    QDir().mkpath(paths.out());
    ASSERT_TRUE(support::makeLink(outside.path(), paths.archiveDir(7)));
    put(paths.mergedPicture(7), support::pictureBytes("N"));
    put(paths.cornerCsv(7), "1, 2, 1\r\n");
    archive::recordMerge(paths, 7, SurveyTrack::read(paths, 7));

    nextStart(paths);
    for (const std::function<void()>& command :
         std::vector<std::function<void()>>{[&] { archive::archiveMergedPicture(paths, 7); },
                                            [&] {
                                                archive::writeCheckList(paths, {"1Pr7.bmp"});
                                                rig.proc.DeleteFile();
                                            }}) {
        try {
            command();
            ADD_FAILURE() << "no failure";
        } catch (const KemdraError& e) {
            EXPECT_NE(std::string(e.what()).find("symbolic link"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files),
              (QStringList{"1Pr7.bmp", "notes.2-1.tmp"}));
    EXPECT_EQ(readBytes(outside.path() + "/1Pr7.bmp"), "A");
}

// --- every step of each command stopped in turn ----------------------------------

struct Command {
    std::string description;
    std::function<void(support::Rig&)> run;
};

struct CrashCase {
    Command command;
    StepWatch::Stop stop;
};

std::string modeName(StepWatch::Stop stop) {
    return stop == StepWatch::Stop::Crash ? "killed" : "refused";
}

class StoppedAtEveryStep : public ::testing::TestWithParam<CrashCase> {};

// Archive A B C D, merged picture N; the control file of project 7 with the
// defaults; the command is stopped at its k-th file step for k = 1, 2, ...
// until it runs through. After each stop the next run finds the state either
// before or after the command, never anything in between.
TEST_P(StoppedAtEveryStep, TheNextRunFindsTheStateBeforeOrAfter) {
    const CrashCase& c = GetParam();
    int steps = 0;
    for (int k = 1; k < 200; ++k) {
        support::Rig rig;
        ControlRecord before = kControlDefaults;
        rig.openProject(7, before);
        rig.root.writePosition(7, 0, support::PositionFixture{});  // the survey of the track
        before[0] = 7;
        rig.proc.ReadVar();
        const WorkPaths paths = rig.root.paths();
        const Strings old = {"A", "B", "C", "D"};
        for (size_t i = 0; i < old.size(); ++i) put(paths.archivedPicture(7, int(i + 1)), old[i]);
        put(paths.archivedCsv(7), "old csv\r\n");
        put(paths.mergedPicture(7), support::pictureBytes("N"));
        put(paths.cornerCsv(7), "new csv\r\n");
        archive::recordMerge(paths, 7, SurveyTrack::read(paths, 7));

        bool stopped = false;
        {
            StepWatch watch(c.stop, k);
            try {
                c.command.run(rig);
            } catch (const StepWatch::Crash&) {
            } catch (const KemdraError&) {
                EXPECT_EQ(c.stop, StepWatch::Stop::Fail);
            }
            stopped = watch.stopped;
        }
        if (!stopped) {
            steps = k - 1;
            break;
        }
        SCOPED_TRACE("stopped at step " + std::to_string(k));

        // The next run.
        nextStart(paths);
        EXPECT_TRUE(temporaries(rig.root.path()).isEmpty())
            << temporaries(rig.root.path()).join(" ").toStdString();
        archive::heal(paths, 7);
        const Strings now = archiveInOrder(paths);
        const bool asBefore = now == old;
        const bool moved = now == Strings{"A", "B", "C", "D", support::pictureBytes("N")};
        const bool deleted = now == Strings{"A", "C", "D"};
        EXPECT_TRUE(asBefore || moved || deleted);
        const std::string csv = readBytes(paths.archivedCsv(7));
        EXPECT_TRUE(csv == "old csv\r\n" || csv == "new csv\r\n") << csv;

        Processor next(rig.root.path(), NumberFormat('.', ','), rig.sink, rig.launcher);
        next.ReadVar();
        ControlRecord after = before;
        after[1] = 1600;
        EXPECT_TRUE(next.Vararr == before || next.Vararr == after);
        EXPECT_EQ(folders::files(paths.cntr()), QStringList{"7.txt"});

        // The same command run again: the merge is archived once, whether the
        // stopped run got that far or not; after a deletion, archiving takes
        // the next number ("Edit" empties the viewing folder before the merge
        // that comes first).
        folders::deleteFiles(paths.pictout());
        archive::archiveMergedPicture(paths, 7);
        Strings grown = now;
        if (!moved) grown.push_back(support::pictureBytes("N"));
        EXPECT_EQ(archiveInOrder(paths), grown);
        EXPECT_EQ(readBytes(paths.archivedCsv(7)), "new csv\r\n");
    }
    EXPECT_GT(steps, 2) << "the command ran through before its third step";
}

const Command kMove{"move to archive",
                    [](support::Rig& rig) { archive::archiveMergedPicture(rig.root.paths(), 7); }};
const Command kDelete{"delete selected", [](support::Rig& rig) {
                          archive::writeCheckList(rig.root.paths(), {"2Pr7.bmp"});
                          rig.proc.DeleteFile();
                      }};
const Command kSave{"settings save", [](support::Rig& rig) {
                        ControlRecord r = kControlDefaults;
                        r[0] = 7;
                        r[1] = 1600;
                        SaveVar(rig.root.paths(), r);
                    }};

INSTANTIATE_TEST_SUITE_P(Commands, StoppedAtEveryStep,
                         ::testing::Values(CrashCase{kMove, StepWatch::Stop::Crash},
                                           CrashCase{kMove, StepWatch::Stop::Fail},
                                           CrashCase{kDelete, StepWatch::Stop::Crash},
                                           CrashCase{kDelete, StepWatch::Stop::Fail},
                                           CrashCase{kSave, StepWatch::Stop::Crash},
                                           CrashCase{kSave, StepWatch::Stop::Fail}),
                         [](const auto& info) {
                             return support::CaseName::identifier(
                                 info.param.command.description + " " + modeName(info.param.stop),
                                 info.index);
                         });

}  // namespace
