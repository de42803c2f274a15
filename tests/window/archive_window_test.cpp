// "Move to archive" and "Delete selected" driven from the window: the archive on
// disk, the viewing copies, the list and which entries are available.

#include <QFile>
#include <QFileInfo>

#include "form_fixture.h"
#include "fs/folder_ops.h"
#include "window/checked_list_box.h"
#include "window/picture_box.h"

namespace {

class ArchiveWindow : public FormTest {
  protected:
    void SetUp() override {
        for (int n = 0; n < 3; ++n) root.writePosition(7, n, positionAt(n));
        build();
        openProject("7");
        trigger("generateToolStripMenuItem");
    }
    void tick(const QString& entry) {
        const auto found = form->checkedListBox1->findItems(entry, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << entry.toStdString();
        found.first()->setCheckState(Qt::Checked);
    }
    // "Edit", tick channels, "Merge", "Move to archive".
    void mergeAndArchive(const QStringList& channels) {
        trigger("MenuItem3");
        for (const QString& c : channels) tick(c);
        trigger("MenuItem4");
        trigger("MenuItem5");
    }
    QStringList archive() const { return folders::files(paths.archiveDir(7)); }
    std::string archived(const QString& name) const {
        return support::readBytes(paths.archiveDir(7) + "/" + name);
    }
    std::string merged() const { return support::readBytes(paths.mergedPicture(7)); }
};

TEST_F(ArchiveWindow, ThreeArchivingsThenDeleteOne) {
    std::vector<std::string> pictures;
    const QStringList merges[] = {{"000.bmp"}, {"101.bmp"}, {"000.bmp", "223.bmp"}};
    for (const QStringList& m : merges) {
        mergeAndArchive(m);
        ASSERT_TRUE(messages().empty()) << messages()[0];
        pictures.push_back(merged());
    }
    EXPECT_EQ(archive(), (QStringList{"1Pr7.bmp", "2Pr7.bmp", "3Pr7.bmp"}));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(archived(QString("%1Pr7.bmp").arg(k + 1)), pictures[size_t(k)]);
    EXPECT_EQ(support::readBytes(paths.archivedCsv(7)), support::readBytes(paths.cornerCsv(7)));
    EXPECT_EQ(folders::files(paths.pictout()), archive());
    // Archived and viewing copies are the merged picture's own bytes.
    for (const QString& name : archive())
        EXPECT_EQ(support::readBytes(paths.pictout() + "/" + name), archived(name))
            << name.toStdString();
    EXPECT_EQ(entries(), archive());
    EXPECT_EQ(state().aPath, paths.pictout());
    EXPECT_FALSE(state().fldraw);
    EXPECT_EQ(availability(),
              "Profile- Picture+ Config+ Boxes+ Edit+ Merge- Move- Delete+ List+ View+");

    tick("2Pr7.bmp");
    trigger("deleteSelectedToolStripMenuItem");
    ASSERT_TRUE(messages().empty()) << messages()[0];
    EXPECT_EQ(support::readBytes(paths.checkListFile()), "2Pr7.bmp\r\n");
    EXPECT_EQ(archive(), (QStringList{"1Pr7.bmp", "2Pr7.bmp"}));
    EXPECT_EQ(archived("2Pr7.bmp"), pictures[2]);  // the former 3Pr7.bmp
    EXPECT_EQ(entries(), archive());
    EXPECT_EQ(state().aPath, paths.archiveDir(7));
    EXPECT_EQ(availability(),
              "Profile- Picture+ Config+ Boxes+ Edit+ Merge- Move- Delete- List+ View+");
    // The viewing copies stay until the next "Edit".
    EXPECT_EQ(folders::files(paths.pictout()).size(), 3);
    trigger("MenuItem3");
    EXPECT_TRUE(folders::files(paths.pictout()).isEmpty());
}

TEST_F(ArchiveWindow, EverythingDeletedThenArchivedAgainStartsFromOne) {
    mergeAndArchive({"000.bmp"});
    mergeAndArchive({"001.bmp"});
    tick("1Pr7.bmp");
    tick("2Pr7.bmp");
    trigger("deleteSelectedToolStripMenuItem");
    EXPECT_TRUE(archive().isEmpty());
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_FALSE(form->pictureBox1->hasPicture());
    mergeAndArchive({"002.bmp"});
    EXPECT_EQ(archive(), QStringList{"1Pr7.bmp"});
    // A second "Delete selected" in the same run, nothing ticked: nothing goes.
    trigger("deleteSelectedToolStripMenuItem");
    ASSERT_TRUE(messages().empty()) << messages()[0];
    EXPECT_EQ(support::readBytes(paths.checkListFile()), "");
    EXPECT_EQ(archive(), QStringList{"1Pr7.bmp"});
}

// A picture removed from the archive by hand after the list was shown: the
// archive is renumbered first, yet only the ticked pictures go, and the one
// message says what was repaired.
TEST_F(ArchiveWindow, DeleteAfterAPictureWasRemovedFromOutsideDeletesOnlyWhatWasTicked) {
    std::vector<std::string> pictures;
    for (const QStringList& m : {QStringList{"000.bmp"}, QStringList{"101.bmp"},
                                 QStringList{"000.bmp", "223.bmp"}, QStringList{"002.bmp"}}) {
        mergeAndArchive(m);
        pictures.push_back(merged());
    }
    ASSERT_EQ(entries(), (QStringList{"1Pr7.bmp", "2Pr7.bmp", "3Pr7.bmp", "4Pr7.bmp"}));
    ASSERT_TRUE(QFile::remove(paths.archiveDir(7) + "/1Pr7.bmp"));
    tick("2Pr7.bmp");
    trigger("deleteSelectedToolStripMenuItem");

    EXPECT_EQ(archive(), (QStringList{"1Pr7.bmp", "2Pr7.bmp"}));
    EXPECT_EQ(archived("1Pr7.bmp"), pictures[2]);
    EXPECT_EQ(archived("2Pr7.bmp"), pictures[3]);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("gap"), std::string::npos) << messages()[0];
    EXPECT_EQ(entries(), archive());
}

// The same merge archived twice in one run is the operator's wish; the window
// offers it only after a new "Merge".
TEST_F(ArchiveWindow, SameTicksArchivedAgainInOneRunAddTheMergeAgain) {
    mergeAndArchive({"000.bmp"});
    mergeAndArchive({"000.bmp"});
    EXPECT_EQ(archive(), (QStringList{"1Pr7.bmp", "2Pr7.bmp"}));
    EXPECT_EQ(archived("1Pr7.bmp"), archived("2Pr7.bmp"));
    EXPECT_TRUE(messages().empty()) << messages()[0];
}

TEST_F(ArchiveWindow, MissingCornerCsvIsReportedAndTheWindowStaysUsable) {
    mergeAndArchive({"000.bmp"});
    const std::string csv = support::readBytes(paths.archivedCsv(7));
    trigger("MenuItem3");
    tick("001.bmp");
    trigger("MenuItem4");
    QFile::remove(paths.cornerCsv(7));
    trigger("MenuItem5");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("7.csv"), std::string::npos) << messages()[0];
    EXPECT_EQ(support::readBytes(paths.archivedCsv(7)), csv);
    EXPECT_TRUE(form->pictureToolStripMenuItem->isEnabled());
}

}  // namespace
