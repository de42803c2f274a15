#include "power_cut.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_files.h"
#include "archive/archive_store.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "positions/survey_track.h"
#include "records/control_record.h"
#include "test_support.h"

// The archive's commands against a power cut. Each command runs once while its
// file steps are recorded; then every state that the persistence model says a
// power cut after any of its steps may leave (support/power_cut.h: unflushed
// content lost, unflushed folder entries kept only in part) is written out as
// a work root of its own, the next start repairs it, and the operator gives the
// same command again. After the start the archive holds the pictures of before
// the command or of after it, with the archived CSV and track that go with
// them; after the second run it holds those of after, numbered 1..n, and no
// temporary file is left anywhere.
namespace {

using support::readBytes;
using support::powercut::Tree;
using Strings = std::vector<std::string>;

constexpr int kProject = 7;
// The states enumerated at one crash point at most (see crashPoints()).
constexpr size_t kStatesPerPoint = 256;

// What the operator can see of the work root: the archive's pictures in
// sequence order, the archived CSV and track beside it, the control file.
struct Seen {
    Strings pictures;
    std::string csv, track, control;
    bool operator==(const Seen&) const = default;
};

// Line ends shown as \r\n, so that a message stays on its line.
std::string oneLine(const std::string& text) {
    std::string out;
    for (char ch : text) out += ch == '\r' ? "\\r" : ch == '\n' ? "\\n" : std::string(1, ch);
    return out;
}

std::string describe(const Seen& s) {
    std::string out = "[";
    for (const std::string& p : s.pictures) out += (out.size() > 1 ? " " : "") + p;
    // The track is long and told apart by its length; the old one is a line.
    return out + "] csv \"" + oneLine(s.csv) + "\" track " +
           (s.track.empty() ? "none" : "of " + std::to_string(s.track.size()) + " bytes") +
           ", control \"" + oneLine(s.control) + "\"";
}

Seen seen(const WorkPaths& paths) {
    Seen s;
    for (const QString& name : archive::picturesInOrder(paths.archiveDir(kProject)))
        s.pictures.push_back(readBytes(paths.archiveDir(kProject) + "/" + name));
    s.csv = readBytes(paths.archivedCsv(kProject));
    s.track = readBytes(paths.archivedTrack(kProject));
    s.control = readBytes(paths.controlFile(kProject));
    return s;
}

// "" when the archive's names are 1Pr7.bmp .. nPr7.bmp, else what they are.
std::string numberingProblem(const WorkPaths& paths) {
    const QStringList names = archive::picturesInOrder(paths.archiveDir(kProject));
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i] != WorkPaths::archiveName(kProject, int(i + 1)))
            return "the archive is numbered " + names.join(" ").toStdString();
    return {};
}

using support::temporaries;

// The control file's bytes for a record: one value a line, CR LF.
std::string controlText(const ControlRecord& r) {
    std::string out;
    for (std::int32_t v : r) out += std::to_string(v) + "\r\n";
    return out;
}

ControlRecord savedRecord() {
    ControlRecord r = kControlDefaults;
    r[0] = kProject;
    r[1] = 1600;
    return r;
}

// "Delete selected" as the operator gives it after a restart: the picture of
// that content ticked under the name the list now shows, or nothing ticked
// when it is gone.
void deleteByContent(const WorkPaths& paths, const std::string& content) {
    const std::vector<folders::ListedFile> shown = archive::listArchive(paths, kProject);
    QStringList ticked;
    for (const folders::ListedFile& f : shown)
        if (readBytes(paths.archiveDir(kProject) + "/" + f.name) == content) ticked << f.name;
    archive::writeCheckList(paths, ticked);
    archive::deleteListed(paths, kProject, shown);
}

struct PowerCutCase {
    std::string description;
    Strings archive;             // the pictures 1..n before anything
    std::vector<int> gone = {};  // numbers the operator deleted by hand before the command
    std::function<void(const WorkPaths&)> command;  // as first given
    std::function<void(const WorkPaths&)> again;    // as given again after the restart
    Strings after;                                  // the archive once the command is done
    bool archivesTheMerge = false;                  // the archived CSV and track become the merge's
    bool savesSettings = false;                     // the control file becomes savedRecord()'s
};

// The merged picture of the fixture: a real picture, as the archive takes no other.
std::string merged() {
    return support::pictureBytes("N");
}

// The work root before the command: the archive, the archived CSV and track of
// an earlier merge, a new merge with its record, the control file of project 7.
void makeFixture(const WorkPaths& paths, const PowerCutCase& c) {
    folders::create(paths.cntr());
    folders::create(paths.merge());
    for (size_t i = 0; i < c.archive.size(); ++i)
        support::WorkRoot::writeAt(paths.archivedPicture(kProject, int(i + 1)), c.archive[i]);
    for (int k : c.gone) QFile::remove(paths.archivedPicture(kProject, k));
    support::WorkRoot::writeAt(paths.archivedCsv(kProject), "old csv\r\n");
    support::WorkRoot::writeAt(paths.archivedTrack(kProject), "old track\r\n");
    support::WorkRoot::writeAt(paths.mergedPicture(kProject), merged());
    support::WorkRoot::writeAt(paths.cornerCsv(kProject), "new csv\r\n");
    TrackPoint a, b;
    a.latitude = 55.5;
    a.longitude = 37.25;
    b.file = 1;
    b.latitude = 55.6;
    b.longitude = 37.5;
    ControlRecord r = kControlDefaults;
    r[0] = kProject;
    SaveVar(paths, r);
    archive::recordMerge(paths, kProject, SurveyTrack(kProject, {a, b}));
}

// The next start, then the same command again, from a state a power cut left;
// finished: the cut came once the command had returned, so what it did must
// stay done. Returns what went wrong, "" when nothing did.
std::string checkState(const PowerCutCase& c, const Tree& state, const Seen& before,
                       const Seen& after, bool finished, const QString& root,
                       const QString& stash) {
    // The state goes where the command ran: a plan binds itself to its work
    // root, and the archived pictures come back as the files they were.
    QDir(root).removeRecursively();
    support::powercut::writeTree(state, root, stash);
    const WorkPaths paths(root);
    try {
        removeStaleTemporaries(paths);
        const QStringList notes = archive::finishInterrupted(paths);
        // A repair says what it did; a note of anything else is a repair that
        // could not be made.
        for (const QString& note : notes)
            if ((!note.startsWith("An interrupted") && !note.contains("had a gap")) ||
                note.contains("could not"))
                return "the start could not repair it: " + note.toStdString();
    } catch (const KemdraError& e) {
        return std::string("the start failed: ") + e.what();
    }
    if (!temporaries(root).isEmpty())
        return "the start left temporaries: " + temporaries(root).join(" ").toStdString();
    const Seen started = seen(paths);
    // The control file stands apart from the archive: each is old or new alone.
    if (started.control != before.control && started.control != after.control)
        return "the start found a control file that is neither the old one nor the new: \"" +
               oneLine(started.control) + "\"";
    if (folders::files(paths.cntr()) != QStringList{"7.txt"})
        return "the control folder holds " + folders::files(paths.cntr()).join(" ").toStdString();
    Seen archiveOnly = started;
    archiveOnly.control = before.control;
    Seen beforeArchive = before, afterArchive = after;
    afterArchive.control = before.control;
    if (!(archiveOnly == beforeArchive) && !(archiveOnly == afterArchive))
        return "after the start the archive is " + describe(started) + ", neither before (" +
               describe(before) + ") nor after (" + describe(after) + ")";
    if (finished && !(started == after))
        return "the command had returned, yet after the start the archive is " + describe(started) +
               ", not after (" + describe(after) + ")";
    if (c.gone.empty())
        if (const std::string bad = numberingProblem(paths); !bad.empty())
            return "after the start " + bad;
    if (archive::deletionInterrupted(paths, kProject))
        return "after the start a deletion is still unfinished";
    // The merge's picture, once in the archive, has its record: the record went first.
    const QByteArray merged = archive::files::digestOf(paths.mergedPicture(kProject));
    for (const QString& name : archive::picturesInOrder(paths.archiveDir(kProject)))
        if (!merged.isEmpty() &&
            archive::files::digestOf(paths.archiveDir(kProject) + "/" + name) == merged &&
            !archive::drawnRecordOf(paths, kProject, merged))
            return "after the start " + name.toStdString() + " has no record";

    try {
        c.again(paths);
    } catch (const KemdraError& e) {
        return std::string("the command given again failed: ") + e.what();
    }
    if (const Seen now = seen(paths); !(now == after))
        return "after the command given again the archive is " + describe(now) + ", not after (" +
               describe(after) + ")";
    if (const std::string bad = numberingProblem(paths); !bad.empty())
        return "after the command given again " + bad;
    if (!temporaries(root).isEmpty())
        return "the command given again left temporaries: " +
               temporaries(root).join(" ").toStdString();
    if (c.archivesTheMerge) {
        // Every archived picture has its viewing copy, of its own content.
        const Tree t = support::powercut::readTree(root);
        for (const QString& name : archive::picturesInOrder(paths.archiveDir(kProject))) {
            const auto copy = t.files.find("Project/Pictout/" + name);
            if (copy == t.files.end() || copy->second != t.files.at("Out/7/" + name))
                return "the viewing copy of " + name.toStdString() + " is missing or differs";
        }
    }
    return {};
}

void PrintTo(const PowerCutCase& c, std::ostream* out) {
    *out << c.description;
}

class PowerCut : public ::testing::TestWithParam<PowerCutCase> {};

TEST_P(PowerCut, EveryStateTheCutLeavesComesBackBeforeOrAfter) {
    const PowerCutCase& c = GetParam();
    support::WorkRoot root;
    const WorkPaths paths = root.paths();
    makeFixture(paths, c);

    const Seen before = seen(paths);
    Seen after = before;
    after.pictures = c.after;
    if (c.archivesTheMerge) {
        after.csv = readBytes(paths.cornerCsv(kProject));
        after.track = readBytes(paths.mergeTrack(kProject));
    }
    if (c.savesSettings) after.control = controlText(savedRecord());

    QTemporaryDir stash;
    support::powercut::StepRecorder recorder(root.path(), stash.path());
    c.command(paths);
    const support::powercut::Recording recording = recorder.finish();
    // Run through without a cut, the command does what the case says.
    ASSERT_TRUE(seen(paths) == after) << describe(seen(paths));
    ASSERT_GT(recording.steps.size(), 2u) << "the command ran through before its third step";

    std::vector<std::string> untold;
    const std::vector<support::powercut::CrashPoint> points =
        support::powercut::crashPoints(recording, kStatesPerPoint, untold);
    EXPECT_TRUE(untold.empty()) << untold.front();

    // Many crash points leave the same state (a flushed temporary kept or not);
    // each state is started from once, and once more as left by a cut after the
    // command returned, where it has to come back as after.
    std::set<std::pair<bool, Tree>> tried;
    std::vector<std::string> problems;
    size_t states = 0;
    for (const support::powercut::CrashPoint& point : points)
        for (const support::powercut::CrashState& state : point.states) {
            const bool finished = point.step == points.size();
            if (!tried.insert({finished, state.tree}).second) continue;
            ++states;
            if (const std::string problem =
                    checkState(c, state.tree, before, after, finished, root.path(), stash.path());
                !problem.empty())
                problems.push_back(state.description + ":\n    " + problem);
        }
    std::string shown;
    for (size_t i = 0; i < problems.size() && i < 6; ++i) shown += "\n  " + problems[i];
    EXPECT_TRUE(problems.empty()) << problems.size() << " of " << states
                                  << " states a power cut may leave went wrong, among them:"
                                  << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PowerCut,
    ::testing::Values(
        PowerCutCase{
            .description = "move to archive",
            .archive = {"A", "B", "C", "D"},
            .command =
                [](const WorkPaths& paths) { archive::archiveMergedPicture(paths, kProject); },
            .again = [](const WorkPaths& paths) { archive::archiveMergedPicture(paths, kProject); },
            .after = {"A", "B", "C", "D", merged()},
            .archivesTheMerge = true},
        // The first archiving makes the archive folder itself.
        PowerCutCase{
            .description = "first move to archive",
            .archive = {},
            .command =
                [](const WorkPaths& paths) { archive::archiveMergedPicture(paths, kProject); },
            .again = [](const WorkPaths& paths) { archive::archiveMergedPicture(paths, kProject); },
            .after = {merged()},
            .archivesTheMerge = true},
        PowerCutCase{.description = "delete selected",
                     .archive = {"A", "B", "C", "D"},
                     .command =
                         [](const WorkPaths& paths) {
                             archive::writeCheckList(paths, {"2Pr7.bmp"});
                             archive::deleteListed(paths, kProject);
                         },
                     .again = [](const WorkPaths& paths) { deleteByContent(paths, "B"); },
                     .after = {"A", "C", "D"}},
        // 2Pr7.bmp deleted by hand; the operator ticks 4Pr7.bmp (D) as the list
        // showed it, before the command closes the gap and D becomes 3Pr7.bmp.
        PowerCutCase{.description = "delete after a gap made by hand",
                     .archive = {"A", "B", "C", "D", "E"},
                     .gone = {2},
                     .command =
                         [](const WorkPaths& paths) {
                             const std::vector<folders::ListedFile> shown =
                                 archive::listArchive(paths, kProject);
                             archive::writeCheckList(paths, {"4Pr7.bmp"});
                             archive::deleteListed(paths, kProject, shown);
                         },
                     .again = [](const WorkPaths& paths) { deleteByContent(paths, "D"); },
                     .after = {"A", "C", "E"}},
        PowerCutCase{.description = "control file replaced",
                     .archive = {"A", "B", "C", "D"},
                     .command = [](const WorkPaths& paths) { SaveVar(paths, savedRecord()); },
                     .again = [](const WorkPaths& paths) { SaveVar(paths, savedRecord()); },
                     .after = {"A", "B", "C", "D"},
                     .savesSettings = true}),
    support::CaseName());

}  // namespace
