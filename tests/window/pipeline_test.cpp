// The operator's whole road through one project: open it, list a position file,
// draw the channels apart, tick two of them, merge, open the merged picture and
// close the project.

#include <QDir>
#include <QFile>
#include <QTest>

#include "form_fixture.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "window/checked_list_box.h"
#include "window/picture_box.h"

namespace {

// The launcher's recorded path is compared as text, so the expected path is made absolute and put
// in display form first; another spelling of the same file would fail the comparison.
QString nativeAbsolute(const QString& path) {
    return displayPath(QFileInfo(path).absoluteFilePath());
}

// Puts project 7 with position files 0 to 3 on disk before build() makes the window, then lets
// each test drive the menus in the operator's order.
class Pipeline : public FormTest {
  protected:
    void SetUp() override {
        for (int n = 0; n < 4; ++n) root.writePosition(7, n, positionAt(n));
        build();
    }
    // The exact match must find one entry. A failed ASSERT here leaves only tick(), not the
    // calling test, which runs on with the failure recorded.
    void tick(const QString& entry) {
        const auto found = form->checkedListBox1->findItems(entry, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        found.first()->setCheckState(Qt::Checked);
    }
};

TEST_F(Pipeline, FromOpeningAProjectToTheMergedPicture) {
    openProject("7");
    ASSERT_EQ(controlFile(7)[0], "7");

    // View lists the position files. Double-clicking 2.txt opens the listing file made for
    // position 2, not the position file itself.
    trigger("viewToolStripMenuItem");
    doubleClickEntry("2.txt");
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].path, nativeAbsolute(paths.listingFile(2)));

    trigger("generateToolStripMenuItem");
    // The streamed text is evaluated only when the assertion fails, so boxes[0] is read only when
    // a box exists.
    ASSERT_TRUE(sink.boxes.empty()) << sink.boxes[0].text.toStdString();
    EXPECT_EQ(folders::files(paths.picture(), "*.bmp").size(), 36u);
    EXPECT_TRUE(QFileInfo::exists(paths.canvas()));
    EXPECT_TRUE(entries().isEmpty());
    // A finished Generate does not yet enable Merge; that comes once MenuItem3 below has listed
    // the pictures.
    EXPECT_EQ(availability(),
              "Profile- Picture+ Config+ Boxes+ Edit+ Merge- Move- Delete- List+ View+");

    trigger("MenuItem3");
    ASSERT_EQ(entries().size(), 36);
    EXPECT_EQ(selectedEntry(), "000.bmp");
    EXPECT_TRUE(form->pictureBox1->hasPicture());
    EXPECT_EQ(availability(),
              "Profile- Picture+ Config+ Boxes+ Edit+ Merge+ Move- Delete- List+ View+");

    tick("000.bmp");
    tick("113.bmp");
    trigger("MenuItem4");
    ASSERT_TRUE(sink.boxes.empty()) << sink.boxes[0].text.toStdString();
    // The selection file has one line for each of the 36 channels, ticked or not, so a line's
    // position tells its channel.
    std::vector<std::string> selection(36, "0");
    // Entry i of the list is channel code i: 113 is pulse 1, gain 1, channel 3.
    selection[0] = selection[channelIndex(1, 1, 3)] = "1";
    EXPECT_EQ(support::readLines(paths.mergeSelectionFile()), selection);
    EXPECT_TRUE(QFileInfo::exists(paths.mergedPicture(7)));
    EXPECT_TRUE(QFileInfo::exists(paths.cornerCsv(7)));
    // Merging replaces the 36 channel entries with the one merged picture, which turns Merge off
    // and Move on.
    EXPECT_EQ(entries(), QStringList{"Pr7.bmp"});
    EXPECT_EQ(selectedEntry(), "Pr7.bmp");
    EXPECT_TRUE(form->pictureBox1->hasPicture());
    EXPECT_TRUE(state().fldraw);
    EXPECT_EQ(availability(),
              "Profile- Picture+ Config+ Boxes+ Edit+ Merge- Move+ Delete- List+ View+");

    doubleClickEntry("Pr7.bmp");
    ASSERT_EQ(launcher.starts.size(), 2u);
    EXPECT_EQ(launcher.starts[1].program, OutsideProgram::PaintProgram);
    EXPECT_EQ(launcher.starts[1].path, nativeAbsolute(paths.mergedPicture(7)));
    // Starting the paint program empties the picture box, while the list keeps its entry.
    EXPECT_FALSE(form->pictureBox1->hasPicture());
    EXPECT_EQ(entries(), QStringList{"Pr7.bmp"});

    trigger("MenuItem6");
    EXPECT_FALSE(state().flin);
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(availability(),
              "Profile+ Picture- Config- Boxes- Edit+ Merge- Move- Delete- List+ View+");
}

TEST_F(Pipeline, MergeWithNothingTickedWritesNoPictureAndOffersNoArchive) {
    openProject("7");
    trigger("generateToolStripMenuItem");
    trigger("MenuItem3");
    trigger("MenuItem4");
    ASSERT_TRUE(sink.boxes.empty()) << sink.boxes[0].text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(paths.mergedPicture(7)));
    // With no ticks the merge still completes without a message and writes the corner CSV. Only
    // the picture is missing, and the archive command stays disabled.
    EXPECT_TRUE(QFileInfo::exists(paths.cornerCsv(7)));
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_FALSE(form->pictureBox1->hasPicture());
    EXPECT_FALSE(form->MenuItem5->isEnabled());
}

TEST_F(Pipeline, AllInOneDrawsEveryPictureAndMergeStaysUnavailable) {
    openProject("7");
    trigger("generateAllInOneToolStripMenuItem");
    ASSERT_TRUE(sink.boxes.empty()) << sink.boxes[0].text.toStdString();
    trigger("MenuItem3");
    EXPECT_EQ(entries().size(), 36);
    // The list holds the same 36 entries as after a plain Generate, so a filled list alone is not
    // what enables Merge.
    EXPECT_FALSE(form->MenuItem4->isEnabled());
}

}  // namespace
