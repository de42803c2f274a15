/*
 * Drives the Workflow as the operator's menu does and checks what each sequence of commands leaves
 * behind: the state, the entries on offer, the control and selection files, and the notices. Two
 * parameterised suites cover the four Generate modes and the availability after typical command
 * sequences. The remaining tests take failing commands, an archive folder that cannot be listed,
 * odd lengths of the tick list, and the progress signals. The usual order is profile, openProject,
 * generate, edit, merge, moveToArchive, and a test that starts further on has to run the earlier
 * steps first.
 */
#include "workflow/workflow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "fs/kemdra_error.h"
#include "test_support.h"

namespace {

using support::PositionFixture;

// A work root with project 7 of two position files, and the workflow over it.
class WorkflowTest : public ::testing::Test {
  protected:
    // Both files get the same content, with field 0 at 400 and field 15 at 3. The project is only
    // written here, not opened: each test opens it itself, so a test can also start from the
    // untouched state.
    WorkflowTest() {
        PositionFixture fx;
        fx.setAll(15, 3);
        fx.setAll(0, 400);
        rig.root.writePosition(7, 0, fx);
        rig.root.writePosition(7, 1, fx);
    }
    Workflow& wf() { return rig.workflow; }
    const WorkflowState& state() { return rig.workflow.state(); }
    // Reads the file from disk at each call, so call it after the command whose writing is to be
    // checked.
    std::vector<std::string> controlFile(int p) const {
        return support::readLines(rig.root.paths().controlFile(p));
    }

    support::Rig rig;
};

// --- the four Generate entries ----------------------------------------------

struct GenerateCase {
    std::string description;
    GenerateMode mode;
    bool flmer;
    const char* slot9;
    const char* slot10;
};

// Takes WithParamInterface rather than TestWithParam, because WorkflowTest already derives from
// Test and TestWithParam would bring in a second Test base.
class GenerateEntries : public WorkflowTest, public ::testing::WithParamInterface<GenerateCase> {};

TEST_P(GenerateEntries, WriteTheirSlotsAndFlmerBeforeDrawing) {
    const GenerateCase& c = GetParam();
    wf().openProject("7");
    wf().generate(c.mode);
    EXPECT_EQ(state().flmer, c.flmer);
    const auto lines = controlFile(7);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[9], c.slot9);
    EXPECT_EQ(lines[10], c.slot10);
    ASSERT_TRUE(wf().lastDrawing());
    const ControlRecord& drawnWith = wf().lastDrawing()->settings;
    EXPECT_EQ(drawnWith[Slot::AllInOne], std::stoi(c.slot9)) << "the drawing read them";
    EXPECT_EQ(drawnWith[Slot::FirstDuration], std::stoi(c.slot10));
    // The traced picture of this channel is expected in all four modes, all in one included.
    EXPECT_TRUE(QFileInfo::exists(rig.root.paths().tracedPicture("223")));
}

INSTANTIATE_TEST_SUITE_P(
    Menu, GenerateEntries,
    ::testing::Values(GenerateCase{"Generate apart", GenerateMode::Apart, true, "0", "1"},
                      GenerateCase{"apart without first duration",
                                   GenerateMode::ApartWithoutFirstDuration, true, "0", "0"},
                      GenerateCase{"Generate all in one", GenerateMode::AllInOne, false, "1", "1"},
                      GenerateCase{"all in one without first duration",
                                   GenerateMode::AllInOneWithoutFirstDuration, false, "1", "0"}),
    support::CaseName());

// --- availability as the commands leave it -----------------------------------

std::string offered(const WorkflowState& s) {
    // Writes each entry as its name with + or -, separated by single spaces, so that one string
    // comparison covers all six and a failure shows the whole menu. Availability also has a list
    // member, which is not part of this text.
    const Availability a = availability(s);
    std::string out;
    // Only the first element names std::pair; the braced ones after it take its type, a name and a
    // bool.
    for (auto [name, on] : {std::pair{"Profile", a.profile},
                            {"Picture", a.picture},
                            {"Config", a.config},
                            {"Merge", a.merge},
                            {"Move", a.moveToArchive},
                            {"Delete", a.deleteSelected}}) {
        if (!out.empty()) out += ' ';
        out += name;
        out += on ? '+' : '-';
    }
    return out;
}

// Each case gets a new fixture and so a new Workflow, which means commands must replay the whole
// path from the start. The expected text is in the form offered() writes, and only the state after
// the last command is compared.
struct SequenceCase {
    std::string description;
    std::function<void(Workflow&)> commands;
    const char* expected;
};

class CommandSequence : public WorkflowTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(CommandSequence, LeavesTheEntriesAvailableAsTheCommandsSay) {
    GetParam().commands(wf());
    EXPECT_EQ(offered(state()), GetParam().expected);
}

void open7(Workflow& w) {
    w.profile();
    w.openProject("7");
}
// Ticks channel 13 or nothing at all. With tick false the merge still runs, on 36 unticked
// entries, which is how the table tells a merge that chose something (Move+) from one that did not
// (Move-).
void mergedWithTicks(Workflow& w, bool tick) {
    open7(w);
    w.generate(GenerateMode::Apart);
    w.edit();
    std::vector<bool> ticked(36, false);
    ticked[13] = tick;
    w.merge(ticked);
}

// Merge and Move are on offer before any command and are withdrawn by Profile. After that, Merge
// comes back only in the row with Generate apart followed by Edit, and Move only after a merge
// with a tick.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandSequence,
    ::testing::Values(
        SequenceCase{"nothing yet", [](Workflow&) {},
                     "Profile+ Picture- Config- Merge+ Move+ Delete-"},
        SequenceCase{"Profile", [](Workflow& w) { w.profile(); },
                     "Profile- Picture- Config- Merge- Move- Delete-"},
        SequenceCase{"a project opened", open7, "Profile- Picture+ Config+ Merge- Move- Delete-"},
        SequenceCase{"Generate apart, then Edit",
                     [](Workflow& w) {
                         open7(w);
                         w.generate(GenerateMode::Apart);
                         w.edit();
                     },
                     "Profile- Picture+ Config+ Merge+ Move- Delete-"},
        SequenceCase{"Generate all in one, then Edit",
                     [](Workflow& w) {
                         open7(w);
                         // The one difference from the case before is the mode, and it alone keeps
                         // Merge off after Edit.
                         w.generate(GenerateMode::AllInOne);
                         w.edit();
                     },
                     "Profile- Picture+ Config+ Merge- Move- Delete-"},
        SequenceCase{"Edit, then View input file",
                     [](Workflow& w) {
                         open7(w);
                         w.generate(GenerateMode::Apart);
                         w.edit();
                         // Listing the input files after Edit takes Merge away again, although the
                         // drawing was made apart.
                         w.listInputFiles();
                     },
                     "Profile- Picture+ Config+ Merge- Move- Delete-"},
        SequenceCase{"Merge with a ticked channel", [](Workflow& w) { mergedWithTicks(w, true); },
                     "Profile- Picture+ Config+ Merge- Move+ Delete-"},
        SequenceCase{"Merge with nothing ticked", [](Workflow& w) { mergedWithTicks(w, false); },
                     "Profile- Picture+ Config+ Merge- Move- Delete-"},
        SequenceCase{"Move to archive",
                     [](Workflow& w) {
                         mergedWithTicks(w, true);
                         w.moveToArchive();
                     },
                     "Profile- Picture+ Config+ Merge- Move- Delete+"},
        SequenceCase{"Delete selected",
                     [](Workflow& w) {
                         mergedWithTicks(w, true);
                         w.moveToArchive();
                         // Even an empty selection uses up the entry: Delete goes from + to -.
                         w.deleteSelected({});
                     },
                     "Profile- Picture+ Config+ Merge- Move- Delete-"},
        SequenceCase{"Exit after Move to archive",
                     [](Workflow& w) {
                         mergedWithTicks(w, true);
                         w.moveToArchive();
                         // Exit offers Profile again but does not return to the very first state:
                         // Merge and Move stay off here.
                         w.exitProject();
                     },
                     "Profile+ Picture- Config- Merge- Move- Delete-"}),
    support::CaseName());

// --- what the window shows ---------------------------------------------------

TEST_F(WorkflowTest, AFailedCommandStillShowsTheStepsItTookFirst) {
    wf().profile();
    wf().openProject("9");  // no such project folder
    // A copy taken before the failing call, so the two can be compared. Opening project 9 did not
    // throw; the missing folder only shows when its files are listed.
    const Shown before = wf().shown();
    EXPECT_THROW(wf().listInputFiles(), KemdraError);
    const Shown after = wf().shown();
    EXPECT_NE(after.filling, before.filling) << "the list was filled anew";
    EXPECT_TRUE(after.entries.isEmpty());
    EXPECT_EQ(after.viewEmptied, before.viewEmptied + 1);
    EXPECT_FALSE(state().flist);
}

TEST_F(WorkflowTest, AnOpenThatFailsLeavesNoProjectOpen) {
    wf().profile();
    // A plain file now holds the name of the folder, so the open must fail although project 7 has
    // its position files.
    rig.root.writeFile("Project/Picture", "a file where the folder belongs");
    EXPECT_THROW(wf().openProject("7"), KemdraError);
    EXPECT_FALSE(state().flin);
    EXPECT_EQ(state().label1, "000");
    EXPECT_FALSE(availability(state()).picture);
    EXPECT_FALSE(availability(state()).config);
}

// Out/ is shared with the operator: a folder there that cannot be listed (a
// copy of another user's) must not stop every command of every project. The
// start-up clean-up says so as a notice and the commands then work.
TEST_F(WorkflowTest, AnArchiveFolderThatCannotBeListedIsANoticeAndTheCommandsWork) {
    rig.root.writeFile("Out/9/1Pr9.bmp", "another project's archive");
    rig.root.writeFile("Out/9/2Pr9.bmp.77-0.tmp", "left");
    rig.root.writeFile("Out/7.csv.77-1.tmp", "left");
    const QString refused = rig.root.paths().archiveDir(9);
    // Stays in scope to the end of the test, so the commands further down also run while listing
    // this folder is refused.
    const support::RefuseStep refuse(filesteps::Step::List, refused, EACCES);
    EXPECT_NO_THROW(wf().recoverInterrupted());
    const QStringList notices = wf().takeNotices();
    ASSERT_EQ(notices.size(), 1) << notices.join("\n").toStdString();
    EXPECT_TRUE(notices[0].contains(QDir::toNativeSeparators(refused) + " cannot be listed"))
        << notices[0].toStdString();
    // The leftover inside the refused folder stays, while the one directly in Out/ is removed: one
    // bad folder does not stop the rest of the clean-up.
    EXPECT_TRUE(QFileInfo::exists(refused + "/2Pr9.bmp.77-0.tmp"));
    EXPECT_FALSE(QFileInfo::exists(rig.root.path() + "/Out/7.csv.77-1.tmp"));

    open7(wf());
    EXPECT_NO_THROW(wf().listInputFiles());
    EXPECT_NO_THROW(wf().generate(GenerateMode::Apart));
    wf().edit();
    std::vector<bool> ticked(36, false);
    ticked[0] = true;
    EXPECT_NO_THROW(wf().merge(ticked));
    EXPECT_TRUE(QFileInfo::exists(rig.root.paths().mergedPicture(7)));
    EXPECT_TRUE(rig.sink.boxes.empty());
}

TEST_F(WorkflowTest, MergeCountsTheFirst36TicksAndMissingEntriesAsUnticked) {
    open7(wf());
    wf().generate(GenerateMode::Apart);
    wf().edit();
    std::vector<bool> ticked(40, false);
    ticked[2] = true;
    ticked[37] = true;  // beyond the channels: not looked at
    wf().merge(ticked);
    std::vector<std::string> expected(36, "0");
    expected[2] = "1";
    EXPECT_EQ(support::readLines(rig.root.paths().mergeSelectionFile()), expected);
    EXPECT_TRUE(availability(state()).moveToArchive);

    // A merge withdraws the Merge entry, so Edit comes first again; no new Generate is needed. The
    // second merge must also withdraw the Move entry that the first one had offered.
    wf().edit();
    wf().merge({false, false, false});  // a short list: the rest count as unticked
    EXPECT_EQ(support::readLines(rig.root.paths().mergeSelectionFile()),
              std::vector<std::string>(36, "0"));
    EXPECT_FALSE(availability(state()).moveToArchive);
}

TEST_F(WorkflowTest, ALongCommandIsHeardBeginningAndEndingAlsoWhenItFails) {
    struct Listener : ProgressSink {
        // Set only after the Workflow exists, because the Workflow's constructor needs the
        // listener first. started() dereferences it, so it must be set before the first long
        // command.
        const Workflow* wf = nullptr;
        std::vector<std::string> heard;
        void progress(ProgressStage, int, int) override {}
        void started() override {
            heard.push_back(availability(wf->state()).list ? "started, list usable"
                                                           : "started, list held");
        }
        void finished() override { heard.push_back("finished"); }
    } listener;
    // A second Workflow over the same work root, since the rig's own was built without this
    // listener.
    Workflow w(rig.root.path(), QString(), NumberFormat('.', ','), rig.sink, rig.launcher,
               &listener);
    listener.wf = &w;
    w.profile();
    w.openProject("9");  // no position files: the pass fails
    EXPECT_THROW(w.generate(GenerateMode::Apart), KemdraError);
    // One pair only: profile and openProject are not announced. The list is already held when
    // started() is called, and finished() is heard although generate threw.
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"started, list held", "finished"}));
    EXPECT_FALSE(w.isRunning());
    EXPECT_TRUE(availability(w.state()).picture);
}

}  // namespace
