// The archive against a plain model of what the operator asked for: random
// sequences of merges, archivings and deletions, through the window's workflow
// and through kemdra-batch, each command stopped at every file step in turn
// (killed, or the step refused by the system) and then run again. After each,
// the archive holds exactly the pictures the model holds, in its order,
// numbered 1..n, with the CSV and the track of the last merge archived.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "archive/archive_files.h"
#include "archive/archive_store.h"
#include "batch/batch_runner.h"
#include "file_links.h"
#include "fs/durable_file.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "positions/survey_track.h"
#include "records/control_record.h"
#include "records/merge_selection.h"
#include "test_support.h"
#include "workflow/workflow.h"

namespace {

using support::readBytes;
using support::StepWatch;
using Strings = std::vector<std::string>;

constexpr int kProject = 7;

// What the operator asked for: the archive's pictures in order, and the merge
// whose CSV and track lie beside it.
struct Model {
    Strings pictures;
    int lastArchived = -1;  // the merge archived last, -1 before any
};

std::string picture(int merge) {
    return support::pictureBytes("merged picture " + std::to_string(merge));
}
// The SHA-256 of merge n's picture, as sha256sum writes it.
QString sha(int merge) {
    const std::string bytes = picture(merge);
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                 QCryptographicHash::Sha256)
            .toHex());
}

std::string csv(int merge) {
    return "55," + std::to_string(merge) + ";37\r\n56;38\r\n";
}
SurveyTrack track(int merge) {
    TrackPoint a, b;
    a.latitude = 55 + merge * 0.001;
    a.longitude = 37;
    b.file = 1;
    b.latitude = 55.5;
    b.longitude = 37.5;
    return SurveyTrack(kProject, {a, b});
}

// A command as one run of the program: a fresh workflow, or kemdra-batch.
struct Command {
    enum Kind { Merge, Archive, Delete } kind;
    bool batch = false;
    int merge = 0;          // Merge: which one
    Strings deleted;        // Delete: the pictures the operator ticks
    QStringList batchArgs;  // Delete through kemdra-batch: the numbers as first given
};

std::string describe(const Command& c) {
    const char* via = c.batch ? " through kemdra-batch" : " through the workflow";
    switch (c.kind) {
        case Command::Merge:
            return "merge " + std::to_string(c.merge);
        case Command::Archive:
            return std::string("archive") + via;
        case Command::Delete: {
            std::string names;
            for (const std::string& d : c.deleted) names += " [" + d + "]";
            return std::string("delete") + names + via;
        }
    }
    return "?";
}

class Machine {
  public:
    Machine() : root_(work_.path()) {
        work_.writePosition(kProject, 0, support::PositionFixture{});
        support::RecordingSink sink;
        support::RecordingLauncher launcher;
        Workflow(root_, QString(), NumberFormat('.', ','), sink, launcher)
            .openProject(QString::number(kProject));
    }

    QString root() const { return root_; }
    WorkPaths paths() const { return WorkPaths(root_); }

    // "Edit" (the viewing folder emptied) and the merge command's results,
    // written as the merge writes them: the last record and the merge folder
    // emptied, the picture, the corner CSV, then the record.
    void merge(int n) const {
        const WorkPaths p = paths();
        folders::deleteFiles(p.pictout());
        folders::create(p.merge());
        folders::deleteFiles(p.mergeRecords());
        folders::deleteFiles(p.merge());
        MergeSelection ticks{};
        ticks[size_t(n % 36)] = 1;
        SaveMer(p, ticks);
        durable::writeAll(p.mergedPicture(kProject), picture(n));
        durable::writeAll(p.cornerCsv(kProject), csv(n));
        archive::recordMerge(p, kProject, track(n));
    }

    // One run of the command; a failure of the system is the operator's
    // message, as the window shows it.
    void run(const Command& c) const {
        if (c.kind == Command::Merge) return merge(c.merge);
        if (c.batch) return runBatch(c);
        support::RecordingSink sink;
        support::RecordingLauncher launcher;
        SurveyCommands commands(root_, NumberFormat('.', ','), sink, launcher);
        commands.recover();
        commands.open({kProject, kControlDefaults});
        if (c.kind == Command::Archive) {
            commands.archive({kProject});
            return;
        }
        // The list as the window shows it, and the operator's ticks on it.
        const std::vector<folders::ListedFile> shown = archive::listArchive(paths(), kProject);
        QStringList ticked;
        for (const folders::ListedFile& f : shown)
            if (std::count(c.deleted.begin(), c.deleted.end(),
                           readBytes(paths().archiveDir(kProject) + "/" + f.name)))
                ticked << f.name;
        DeleteRequest request;
        request.project = kProject;
        request.names = ticked;
        request.shown = shown;
        commands.deleteArchived(request);
    }

    // One run of kemdra-batch in this process: its status and what it said.
    std::pair<int, std::string> batch(const QStringList& args) const {
        BatchCommandLine line(QStringList{"kemdra-batch", "--root", root_} + args, root_);
        EXPECT_TRUE(line.request().has_value()) << line.usageError().toStdString();
        if (!line.request()) return {BatchRunner::kUsage, line.usageError().toStdString()};
        const support::CapturedStream sink;
        BatchRunner runner(sink.file(), sink.file(), false);
        const int status = runner.run(*line.request());
        return {status, sink.text()};
    }

    void runBatch(const Command& c) const {
        const auto [status, err] =
            batch(QStringList{c.kind == Command::Archive ? QStringLiteral("archive")
                                                         : QStringLiteral("delete"),
                              QString::number(kProject)} +
                  c.batchArgs);
        // A deletion by numbers that finds the archive as the same deletion
        // left it deletes nothing and says so with its own status: the
        // deletion asked for stands made, which is no failure.
        const bool nothingMore =
            c.kind == Command::Delete && status == BatchRunner::kNothingDeleted;
        if (status != 0 && !nothingMore) throw KemdraError(QString::fromStdString(err));
    }

    // The numbers kemdra-batch is given for the pictures, as the archive stands.
    QStringList numbersOf(const Strings& deleted) const {
        QStringList numbers;
        const QStringList names = archive::picturesInOrder(paths().archiveDir(kProject));
        for (qsizetype i = 0; i < names.size(); ++i)
            if (std::count(deleted.begin(), deleted.end(),
                           readBytes(paths().archiveDir(kProject) + "/" + names[i])))
                numbers << QString::number(i + 1);
        return numbers;
    }

    // The last error of run() that was caught by runCaught(), for the checks.
    std::string runCaught(const Command& c) const {
        try {
            run(c);
        } catch (const KemdraError& e) {
            return e.what();
        }
        return {};
    }

    void save(const QString& to) const { copyTree(root_, to); }
    void restore(const QString& from) const {
        // A link the case put there goes as a link: what it leads to is the
        // outside the case checks.
        ASSERT_TRUE(support::removeTree(root_));
        copyTree(from, root_);
    }

    static void copyTree(const QString& from, const QString& to) {
        QDir().mkpath(to);
        QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QString target = to + "/" + QDir(from).relativeFilePath(it.filePath());
            if (it.fileInfo().isDir())
                QDir().mkpath(target);
            else
                QFile::copy(it.filePath(), target);
        }
    }

  private:
    support::WorkRoot work_;
    QString root_;
};

// The archive as it is, checked against the model.
void expectAsModel(const Machine& m, const Model& model) {
    const WorkPaths p = m.paths();
    const QStringList names = archive::picturesInOrder(p.archiveDir(kProject));
    Strings now;
    for (qsizetype i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], WorkPaths::archiveName(kProject, int(i + 1))) << "not numbered 1..n";
        now.push_back(readBytes(p.archiveDir(kProject) + "/" + names[i]));
    }
    EXPECT_EQ(now, model.pictures);
    EXPECT_EQ(folders::countFiles(p.archiveDir(kProject)), int(names.size()));
    // Every archived picture reads out: its record went before it.
    for (const QString& name : names)
        EXPECT_TRUE(archive::drawnRecordOf(
            p, kProject, archive::files::digestOf(p.archiveDir(kProject) + "/" + name)))
            << "no record of " << name.toStdString();
    if (model.lastArchived >= 0) {
        EXPECT_EQ(readBytes(p.archivedCsv(kProject)), csv(model.lastArchived));
        EXPECT_EQ(readBytes(p.archivedTrack(kProject)),
                  track(model.lastArchived).text(SurveyTrack::Format::GeoJson));
    }
    EXPECT_FALSE(archive::deletionInterrupted(p, kProject));
    QDirIterator it(m.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        EXPECT_FALSE(folders::isTemporary(it.fileName())) << it.filePath().toStdString();
    }
}

// What the model makes of a command.
void apply(const Command& c, Model& model, int& current) {
    switch (c.kind) {
        case Command::Merge:
            current = c.merge;
            break;
        case Command::Archive:
            // The same merge again, in a later run, is the repeat of one that
            // may have been stopped: it is there already.
            if (!(model.lastArchived == current && !model.pictures.empty() &&
                  model.pictures.back() == picture(current)))
                model.pictures.push_back(picture(current));
            model.lastArchived = current;
            break;
        case Command::Delete:
            for (const std::string& d : c.deleted)
                model.pictures.erase(std::remove(model.pictures.begin(), model.pictures.end(), d),
                                     model.pictures.end());
            break;
    }
}

// A random road: merges each followed by an archiving, now and then the same
// archiving again, and deletions of one to three pictures.
std::vector<Command> road(unsigned seed, bool batch, int length) {
    std::mt19937 random(seed);
    std::vector<Command> commands;
    Strings archived;
    int merges = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned roll = random() % 6;
        if (archived.size() >= 2 && roll < 2) {
            Command d{Command::Delete, batch, 0, {}, {}};
            const size_t count = 1 + random() % std::min<size_t>(3, archived.size() - 1);
            std::shuffle(archived.begin(), archived.end(), random);
            d.deleted.assign(archived.begin(), archived.begin() + long(count));
            archived.erase(archived.begin(), archived.begin() + long(count));
            commands.push_back(d);
        } else {
            commands.push_back({Command::Merge, batch, ++merges, {}, {}});
            commands.push_back({Command::Archive, batch, 0, {}, {}});
            if (roll == 5) commands.push_back({Command::Archive, batch, 0, {}, {}});
            archived.push_back(picture(merges));
        }
    }
    return commands;
}

struct RoadCase {
    std::string description;
    unsigned seed;
    bool batch;
    StepWatch::Stop stop;
};

class ArchiveModel : public ::testing::TestWithParam<RoadCase> {};

TEST_P(ArchiveModel, StoppedAtEveryStepAndRunAgainMatchesTheModel) {
    const RoadCase& rc = GetParam();
    Machine machine;
    QTemporaryDir saved;
    Model model;
    int current = -1;
    for (Command c : road(rc.seed, rc.batch, 7)) {
        if (c.kind == Command::Delete && c.batch) c.batchArgs = machine.numbersOf(c.deleted);
        SCOPED_TRACE(describe(c));
        machine.save(saved.path() + "/before");
        Model after = model;
        int afterCurrent = current;
        apply(c, after, afterCurrent);
        int steps = 0;
        for (int k = 1;; ++k) {
            bool stopped = false;
            {
                StepWatch watch(rc.stop, k);
                try {
                    machine.run(c);
                } catch (const StepWatch::Crash&) {
                } catch (const KemdraError&) {
                }
                stopped = watch.stopped;
            }
            if (!stopped) {
                steps = k - 1;
                break;
            }
            SCOPED_TRACE("stopped at step " + std::to_string(k));
            // The same command again, as the operator gives it again.
            try {
                machine.run(c);
            } catch (const KemdraError& e) {
                // kemdra-batch refuses numbers that may have moved: after it has
                // finished a deletion that a stop left half done, or when the
                // archive is as the same deletion left it. That deletion was the
                // one asked for.
                EXPECT_TRUE(c.kind == Command::Delete && c.batch) << e.what();
                if (getenv("KEMDRA_MODEL_DEBUG")) std::fprintf(stderr, "re-run: %s\n", e.what());
            }
            expectAsModel(machine, after);
            if (::testing::Test::HasFailure()) return;
            machine.restore(saved.path() + "/before");
        }
        // Run through without a stop: the state the next command starts from.
        expectAsModel(machine, after);
        if (c.kind != Command::Merge) {
            EXPECT_GT(steps, 2) << "ran through before its third step";
        }
        model = after;
        current = afterCurrent;
        QDir(saved.path() + "/before").removeRecursively();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ArchiveModel,
    ::testing::Values(RoadCase{"workflow killed", 11, false, StepWatch::Stop::Crash},
                      RoadCase{"workflow refused", 12, false, StepWatch::Stop::Fail},
                      RoadCase{"batch killed", 13, true, StepWatch::Stop::Crash},
                      RoadCase{"batch refused", 14, true, StepWatch::Stop::Fail}),
    support::CaseName());

// --- the edges: what an operator or another program left in the folders ----------

// Archive of five merges A..E (pictures of merges 1..5), merge 6 made and not
// archived; then something made by hand, and one command, stopped at each of
// its file steps in turn (killed, or the step refused) and given again.
struct EdgeCase {
    std::string description;
    bool batch = false;
    // The hand-made change, given the work root and a folder outside it.
    std::function<void(const Machine&, const QString& outside)> setup;
    Command command;
    // The archive after the command and its second run: the pictures' merges.
    std::vector<int> after;
    // When set: both runs are refused naming this, and the archive is as before.
    const char* refusal = nullptr;
};

const QString kSecret = QStringLiteral("SECRET");

void putFile(const QString& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), qint64(bytes.size()));
}

// A file of size bytes of which nothing is on the disk.
void sparse(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(f.resize(size));
}

bool makeFifo(const QString& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
#endif
}

// The stored settings of project 7 that a batch run opens the project with.
ControlRecord storedSettings() {
    ControlRecord r = kControlDefaults;
    r[Slot::Project] = kProject;
    r[Slot::Velocity] = 1700;
    r[Slot::Width] = 800;
    return r;
}

class ArchiveEdges : public ::testing::TestWithParam<std::tuple<EdgeCase, StepWatch::Stop>> {};

TEST_P(ArchiveEdges, StoppedAtEveryStepAndRunAgain) {
    const auto& [c, stop] = GetParam();
    Machine machine;
    for (int n = 1; n <= 5; ++n) {
        machine.merge(n);
        machine.run({Command::Archive, false, 0, {}, {}});
    }
    machine.merge(6);
    QTemporaryDir saved, outside;
    machine.save(saved.path() + "/before");
    const WorkPaths paths = machine.paths();
    Strings before, after;
    for (int n = 1; n <= 5; ++n) before.push_back(picture(n));
    for (int n : c.after) after.push_back(picture(n));

    for (int k = 1;; ++k) {
        // A batch run opens the project with the settings it stored.
        if (c.batch) SaveVar(paths, storedSettings());
        c.setup(machine, outside.path());
        if (::testing::Test::IsSkipped()) return;
        const auto outsideBefore = support::snapshot(outside.path());
        bool stopped = false;
        std::string first;
        {
            StepWatch watch(stop, k);
            try {
                machine.run(c.command);
            } catch (const StepWatch::Crash&) {
            } catch (const KemdraError& e) {
                first = e.what();
            }
            stopped = watch.stopped;
        }
        SCOPED_TRACE("stopped at step " + std::to_string(k) + (stopped ? "" : " (ran through)"));
        if (c.batch) {
            // Whatever the stop, the project keeps the settings it had.
            ControlRecord now = kControlDefaults;
            readControlFile(paths.controlFile(kProject), now);
            EXPECT_EQ(now, storedSettings());
        }
        const std::string second = machine.runCaught(c.command);
        if (c.refusal) {
            EXPECT_NE(second.find(c.refusal), std::string::npos) << second;
            if (!stopped) {
                EXPECT_NE(first.find(c.refusal), std::string::npos) << first;
            }
            const QStringList names = archive::picturesInOrder(paths.archiveDir(kProject));
            Strings now;
            for (const QString& name : names) {
                const folders::EntryStatus st =
                    folders::entryStatus(paths.archiveDir(kProject) + "/" + name);
                if (st.regular) now.push_back(readBytes(paths.archiveDir(kProject) + "/" + name));
            }
            EXPECT_EQ(now, before);
        } else {
            EXPECT_EQ(second, "");
            Model model;
            model.pictures = after;
            expectAsModel(machine, model);
        }
        EXPECT_EQ(support::snapshot(outside.path()), outsideBefore) << "a file outside changed";
        if (::testing::Test::HasFailure() || !stopped) return;
        machine.restore(saved.path() + "/before");
        QDir(outside.path()).removeRecursively();
        QDir().mkpath(outside.path());
    }
}

Command archiveVia(bool batch) {
    return {Command::Archive, batch, 0, {}, {}};
}

std::vector<EdgeCase> edgeCases() {
    const auto nothing = [](const Machine&, const QString&) {};
    // Picture 2 removed by hand, then the picture shown as 4Pr7.bmp (merge 5's,
    // since the gap moved it) deleted: it and only it goes, however often the
    // command is stopped and given again.
    const auto gap = [](const Machine& m, const QString&) {
        ASSERT_TRUE(QFile::remove(m.paths().archivedPicture(kProject, 2)));
    };
    const auto linkedPicture = [](const Machine& m, const QString& outside) {
        if (!support::canLinkFiles(outside)) GTEST_SKIP() << "no links to files here";
        putFile(outside + "/secret.bmp", kSecret.toStdString());
        const QString picture = m.paths().mergedPicture(kProject);
        ASSERT_TRUE(QFile::remove(picture));
        ASSERT_TRUE(support::makeLink(outside + "/secret.bmp", picture));
    };
    const auto linkedRecord = [](const Machine& m, const QString& outside) {
        const QString records = m.paths().mergeRecords();
        Machine::copyTree(records, outside + "/record");
        ASSERT_TRUE(support::removeTree(records));
        ASSERT_TRUE(support::makeLink(outside + "/record", records));
    };
    const auto linkedMerge = [](const Machine& m, const QString& outside) {
        const QString merge = m.paths().merge();
        Machine::copyTree(merge, outside + "/merge");
        ASSERT_TRUE(support::removeTree(merge));
        ASSERT_TRUE(support::makeLink(outside + "/merge", merge));
    };
    const auto linkInArchive = [](const Machine& m, const QString& outside) {
        if (!support::canLinkFiles(outside)) GTEST_SKIP() << "no links to files here";
        putFile(outside + "/secret.bmp", kSecret.toStdString());
        ASSERT_TRUE(support::makeLink(outside + "/secret.bmp",
                                      m.paths().archiveDir(kProject) + "/9Pr7.bmp"));
    };
    const auto handMadePlan = [](const Machine& m, const QString&) {
        putFile(m.paths().archivePlan(kProject), "delete\t1Pr7.bmp\r\n");
    };
    const auto linkedPlan = [](const Machine& m, const QString& outside) {
        if (!support::canLinkFiles(outside)) GTEST_SKIP() << "no links to files here";
        putFile(outside + "/7.plan", "delete\t1Pr7.bmp\r\n");
        ASSERT_TRUE(support::makeLink(outside + "/7.plan", m.paths().archivePlan(kProject)));
    };
    const auto fifoInArchive = [](const Machine& m, const QString&) {
        if (!makeFifo(m.paths().archiveDir(kProject) + "/9Pr7.bmp")) GTEST_SKIP() << "no pipes";
    };
    const auto fifoPlan = [](const Machine& m, const QString&) {
        if (!makeFifo(m.paths().archivePlan(kProject))) GTEST_SKIP() << "no pipes";
    };
    const auto hugeJournal = [](const Machine& m, const QString&) {
        sparse(m.paths().archiveJournal(kProject), qint64(200) << 20);
    };
    const auto hugePlanOfAnother = [](const Machine& m, const QString&) {
        sparse(m.paths().archivePlan(8), qint64(200) << 20);
    };
    const std::vector<int> archived{1, 2, 3, 4, 5, 6};
    std::vector<EdgeCase> cases;
    for (bool batch : {false, true}) {
        Command deleteShown4{Command::Delete, batch, 0, {picture(4)}, {"4"}};
        cases.push_back({"a gap by hand, then a deletion", batch, gap, deleteShown4, {1, 3, 5}});
        if (batch) {
            // By content: the same picture whatever the gap did to its number.
            Command byContent{Command::Delete, true, 0, {picture(4)}, {"--sha256", sha(4)}};
            cases.push_back(
                {"a gap by hand, then a deletion by content", true, gap, byContent, {1, 3, 5}});
            Command twoByContent{
                Command::Delete, true, 0, {picture(4), picture(2)}, {"--sha256", sha(4), sha(2)}};
            cases.push_back(
                {"a deletion of two by content", true, nothing, twoByContent, {1, 3, 5}});
        }
        cases.push_back({"a linked merged picture",
                         batch,
                         linkedPicture,
                         archiveVia(batch),
                         {},
                         "symbolic link"});
        cases.push_back({"a linked merge record folder",
                         batch,
                         linkedRecord,
                         archiveVia(batch),
                         {},
                         "symbolic link"});
        cases.push_back(
            {"a linked merge folder", batch, linkedMerge, archiveVia(batch), {}, "symbolic link"});
        cases.push_back({"a link among the pictures",
                         batch,
                         linkInArchive,
                         archiveVia(batch),
                         {},
                         "symbolic link"});
        cases.push_back({"a hand-made plan", batch, handMadePlan, archiveVia(batch), {}, "7.plan"});
        cases.push_back({"a linked plan", batch, linkedPlan, archiveVia(batch), {}, "7.plan"});
        cases.push_back(
            {"a pipe among the pictures", batch, fifoInArchive, archiveVia(batch), {}, "9Pr7.bmp"});
        cases.push_back({"a pipe for a plan", batch, fifoPlan, archiveVia(batch), {}, "7.plan"});
        cases.push_back(
            {"a journal of 200 MB", batch, hugeJournal, archiveVia(batch), {}, "7.journal"});
        cases.push_back({"a plan of 200 MB of another project", batch, hugePlanOfAnother,
                         archiveVia(batch), archived});
    }
    cases.push_back(
        {"stored settings, opened under a fault", true, nothing, archiveVia(true), archived});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, ArchiveEdges,
    ::testing::Combine(::testing::ValuesIn(edgeCases()),
                       ::testing::Values(StepWatch::Stop::Crash, StepWatch::Stop::Fail)),
    [](const auto& info) {
        const EdgeCase& c = std::get<0>(info.param);
        return support::CaseName::identifier(
            c.description + (c.batch ? " batch " : " workflow ") +
                (std::get<1>(info.param) == StepWatch::Stop::Crash ? "killed" : "refused"),
            info.index);
    });

// --- a deletion given again and again --------------------------------------------

// An archive of merges 1..4, then deletions through kemdra-batch, each a step
// with the status it must end with: by content ("sha N" the digest of merge
// N's picture), by numbers ("numbers N..."), and an archiving between
// ("archive N": merge N made and archived).
struct RepeatCase {
    std::string description;
    std::vector<std::pair<std::string, int>> steps;  // the step and its status
    std::vector<int> after;                          // the archive's merges at the end
    std::string lastSaid;                            // what the last step says, "" to skip
};

class RepeatedDeletion : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatedDeletion, DeletesOnceAndSaysWhatEachRepeatFound) {
    const RepeatCase& c = GetParam();
    Machine machine;
    for (int n = 1; n <= 4; ++n) {
        machine.merge(n);
        machine.run(archiveVia(false));
    }
    std::string said;
    for (const auto& [step, status] : c.steps) {
        SCOPED_TRACE(step);
        const QStringList words = QString::fromStdString(step).split(' ');
        QStringList args{"delete", QString::number(kProject)};
        if (words[0] == "archive") {
            machine.merge(words[1].toInt());
            machine.run(archiveVia(false));
            continue;
        }
        if (words[0] == "sha") {
            args << "--sha256";
            for (qsizetype i = 1; i < words.size(); ++i) args << sha(words[i].toInt());
        } else if (words[0] == "SHA") {
            args << "--sha256" << sha(words[1].toInt()).toUpper();
        } else {
            args << words.mid(1);
        }
        const auto [got, err] = machine.batch(args);
        EXPECT_EQ(got, status) << err;
        said = err;
    }
    Model model;
    for (int n : c.after) model.pictures.push_back(picture(n));
    expectAsModel(machine, model);
    EXPECT_NE(said.find(c.lastSaid), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Deletions, RepeatedDeletion,
    ::testing::Values(
        RepeatCase{"by content, twice", {{"sha 2", 0}, {"sha 2", 0}}, {1, 3, 4}, "has the SHA-256"},
        RepeatCase{"by content in capitals", {{"SHA 3", 0}}, {1, 2, 4}, ""},
        RepeatCase{"by content, two pictures, then one of them again",
                   {{"sha 4 1", 0}, {"sha 1", 0}},
                   {2, 3},
                   "nothing was deleted for it"},
        RepeatCase{"by content a picture never archived",
                   {{"sha 9", 0}},
                   {1, 2, 3, 4},
                   "nothing was deleted for it"},
        RepeatCase{"by content, one of the two gone already",
                   {{"sha 2", 0}, {"sha 2 3", 0}},
                   {1, 4},
                   "nothing was deleted for it"},
        RepeatCase{"by numbers three times: once deleted, then never again",
                   {{"numbers 1", 0}, {"numbers 1", 3}, {"numbers 1", 3}},
                   {2, 3, 4},
                   "nothing more was deleted"},
        RepeatCase{"by numbers again, then the new first picture by the content it names",
                   {{"numbers 1 2", 0}, {"numbers 1 2", 3}, {"sha 3", 0}},
                   {4},
                   ""},
        RepeatCase{"by numbers again says the content of the pictures they name now",
                   {{"numbers 2", 0}, {"numbers 2", 3}},
                   {1, 3, 4},
                   "--sha256 " + sha(3).toStdString()},
        RepeatCase{"by numbers after the archive changed: the pictures bearing them then",
                   {{"numbers 1", 0}, {"archive 5", 0}, {"numbers 1", 0}},
                   {3, 4, 5},
                   ""},
        RepeatCase{
            "other numbers after a deletion", {{"numbers 1", 0}, {"numbers 2", 0}}, {2, 4}, ""}),
    support::CaseName());

}  // namespace
