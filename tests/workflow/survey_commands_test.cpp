/*
 * Runs Generate and Merge directly on SurveyCommands, with no Workflow around it, and checks the
 * returned values against each other and against the files on disk. Each test fills a work root
 * with position files, generates from the stored settings and then tries to merge. The first
 * follows one pass from the Generate through to the merged result; the second breaks the input
 * between two Generates.
 */
#include "workflow/survey_commands.h"

#include <gtest/gtest.h>

#include <QFile>

#include "fs/kemdra_error.h"
#include "records/channel_codes.h"
#include "test_support.h"

// The commands hand each stage's result to the next as a value: the pass's
// to the drawing, the drawing's to the merge, and each to the caller.
namespace {

constexpr int kProject = 7;

struct Commands {
    support::WorkRoot root;
    support::RecordingSink sink;
    support::RecordingLauncher launcher;
    // Stays below root, sink and launcher: members are initialised in declaration order, and this
    // initialiser uses all three.
    SurveyCommands commands{root.path(), NumberFormat('.', ','), sink, launcher};

    explicit Commands(int files) {
        commands.open({kProject, kControlDefaults});
        for (int n = 0; n < files; ++n) root.writePosition(kProject, n, support::positionAt(n));
    }
    GenerateResult generate() {
        return commands.generate({GenerateMode::Apart, commands.storedSettings(kProject)});
    }
};

TEST(StageValues, TheDrawingAndTheMergeCarryWhatTheyWereMadeFrom) {
    Commands c(4);
    const GenerateResult g = c.generate();
    ASSERT_TRUE(g.pass);
    EXPECT_TRUE(g.pass->whole);
    EXPECT_EQ(g.pass->counters.numFiles, 4);
    EXPECT_EQ(g.pass->track.size(), 4u);
    EXPECT_EQ(g.drawing.pass, g.pass) << "drawn from this pass";
    EXPECT_EQ(g.drawing.settings, c.commands.storedSettings(kProject)) << "what ReadVar read";
    EXPECT_TRUE(g.drawing.savedAll);
    EXPECT_TRUE(g.mergeable);
    EXPECT_GT(g.drawing.scale.steppic, 0);

    // The braces set every entry to 0, so the two ticks below are the only ones and chosen must
    // come out as 2.
    MergeSelection ticked{};
    ticked[0] = ticked[13] = 1;
    const MergeResult m = c.commands.merge({kProject, ticked});
    EXPECT_EQ(m.chosen, 2);
    EXPECT_TRUE(m.merged.drawing.merged);
    EXPECT_EQ(m.merged.selection, ticked);
    EXPECT_EQ(m.merged.drawing.pass, g.pass) << "merged from the Generate's pass";
    EXPECT_EQ(m.merged.cornerCsv, support::readBytes(m.merged.cornerCsvPath));
    EXPECT_TRUE(QFile::exists(m.merged.picture));
    EXPECT_EQ(m.merged.track().size(), g.pass->track.size());
    ASSERT_FALSE(m.identity.isEmpty());
    EXPECT_NE(
        support::readBytes(c.root.paths().mergeRecord(kProject)).find(m.identity.toStdString()),
        std::string::npos)
        << "the identity the record names";
}

TEST(StageValues, AFailedGenerateLeavesNothingToMergeFrom) {
    Commands c(3);
    c.generate();
    ASSERT_TRUE(c.commands.lastDrawing());
    // Files 0 and 2 remain, so the second pass meets a gap in the middle. The drawing of the
    // first, successful Generate must not survive that failure, or the merge below would find
    // something to work from.
    QFile::remove(c.root.paths().positionFile(kProject, 1));
    EXPECT_THROW(c.generate(), KemdraError);
    EXPECT_FALSE(c.commands.lastDrawing());
    MergeSelection ticked{};
    ticked[0] = 1;
    EXPECT_THROW(c.commands.merge({kProject, ticked}), KemdraError);
}

}  // namespace
