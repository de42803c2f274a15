// The window where a crash, a failed command or a strange work root could make
// it give a wrong result: what it offers after a failed Generate, working
// folders that are links, a project that cannot be opened, and what an earlier
// run left behind.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <functional>

#include "archive/archive_store.h"
#include "file_links.h"
#include "form_fixture.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "window/checked_list_box.h"

namespace {

// Shared helpers for tests that damage the work root and then look at what the window offers and
// reports. There is no SetUp here: each test calls build() itself, because some must place links
// or left-overs before the window starts.
class Safety : public FormTest {
  protected:
    // Writes position files 0 to 2 of project 7. Call it before openProject("7").
    void positions() {
        for (int n = 0; n < 3; ++n) root.writePosition(7, n, positionAt(n));
    }
    void tick(const QString& entry) {
        const auto found = form->checkedListBox1->findItems(entry, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << entry.toStdString();
        found.first()->setCheckState(Qt::Checked);
    }
    bool mergeOffered() const { return form->MenuItem4->isEnabled(); }
    // Returns an empty string when nothing was reported, so a search for expected text then fails
    // as an ordinary expectation instead of reading past an empty list.
    std::string lastMessage() const {
        const auto all = messages();
        return all.empty() ? std::string() : all.back();
    }
};

// --- a failed Generate never feeds Merge or the archive -------------------------

struct FailedGenerateCase {
    std::string description;
    // Runs after a complete good pass and breaks one thing that the next Generate needs.
    std::function<void(const support::WorkRoot&, const WorkPaths&)> spoil;
    // A part of the expected message, searched for within the last one reported.
    const char* message;
};

class FailedGenerate : public Safety, public ::testing::WithParamInterface<FailedGenerateCase> {};

TEST_P(FailedGenerate, LeavesNothingToMergeAndTheArchiveAlone) {
    const FailedGenerateCase& c = GetParam();
    positions();
    build();
    openProject("7");
    // A good pass first, merged and archived: the archive holds its CSV.
    trigger("generateToolStripMenuItem");
    trigger("MenuItem3");
    tick("000.bmp");
    trigger("MenuItem4");
    trigger("MenuItem5");
    ASSERT_TRUE(messages().empty()) << messages()[0];
    // The archive's CSV bytes and file names are kept from the good pass, to be compared once the
    // failed Generate and the refused merge are over.
    const std::string archivedCsv = support::readBytes(paths.archivedCsv(7));
    const QStringList archive = folders::files(paths.archiveDir(7));

    c.spoil(root, paths);
    trigger("generateToolStripMenuItem");
    EXPECT_NE(lastMessage().find(c.message), std::string::npos) << lastMessage();
    // Listing the pictures is the step that enables Merge after a good Generate, so it is repeated
    // here to show that a failed one withholds it.
    trigger("MenuItem3");
    EXPECT_FALSE(mergeOffered());

    // Even reached directly, "Merge" says why and writes nothing.
    const size_t before = messages().size();
    // Taken just before the direct call, so that any file the refused merge added or removed would
    // show as a difference.
    const QStringList mergeFolder = folders::files(paths.merge());
    // Calling the handler goes past the disabled menu item. The wait after it lets any work it
    // started end before messages and files are checked.
    form->toolStripMenuItem4_Click();
    waitUntilIdle();
    // Exactly one new message: the refusal is neither silent nor reported twice.
    ASSERT_EQ(messages().size(), before + 1);
    EXPECT_NE(lastMessage().find("Nothing to merge"), std::string::npos) << lastMessage();
    EXPECT_EQ(folders::files(paths.merge()), mergeFolder);
    EXPECT_FALSE(form->MenuItem5->isEnabled());
    EXPECT_EQ(support::readBytes(paths.archivedCsv(7)), archivedCsv);
    EXPECT_EQ(folders::files(paths.archiveDir(7)), archive);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailedGenerate,
    ::testing::Values(FailedGenerateCase{"position file with a bad line",
                                         [](const support::WorkRoot& r, const WorkPaths&) {
                                             r.writeFile("In/7/1.txt", "42.0\r\n");
                                         },
                                         "1.txt, line 1"},
                      FailedGenerateCase{"canvas cannot be written",
                                         [](const support::WorkRoot&, const WorkPaths& p) {
                                             // A folder standing under the canvas's name cannot be
                                             // opened as a file for writing. The file goes first,
                                             // because mkpath cannot create a folder where a file
                                             // exists. The expected message names the picture
                                             // being drawn, 000.bmp, not the canvas.
                                             QFile::remove(p.canvas());
                                             QDir().mkpath(p.canvas());
                                         },
                                         "000.bmp"},
                      FailedGenerateCase{"control file cannot be replaced",
                                         [](const support::WorkRoot&, const WorkPaths& p) {
                                             // The same obstacle as for the canvas: a folder takes
                                             // the control file's name, so no file can replace it.
                                             QFile::remove(p.controlFile(7));
                                             QDir().mkpath(p.controlFile(7));
                                         },
                                         "7.txt"}),
    support::CaseName());

TEST_F(Safety, MergeIsOfferedAgainOnceAGenerateCompletes) {
    positions();
    build();
    openProject("7");
    // The bad line is written after the project is opened, so it is Generate that meets it and not
    // the opening.
    root.writeFile("In/7/1.txt", "42.0\r\n");
    trigger("generateToolStripMenuItem");
    trigger("MenuItem3");
    EXPECT_FALSE(mergeOffered());
    // Restores a good position file 1. The same two commands then offer Merge again in the same
    // window, without reopening the project, so the earlier failure leaves no lasting block.
    root.writePosition(7, 1, positionAt(1));
    trigger("generateToolStripMenuItem");
    trigger("MenuItem3");
    EXPECT_TRUE(mergeOffered());
}

// --- nothing outside the work root -------------------------------------------------

struct LinkedFolderCase {
    std::string description;
    // Used twice: as the name of the link to create and as text that the refusal must contain.
    const char* folder;  // below Project/
    // The operator's gestures that would empty the folder.
    std::function<void(Form1&)> act;
};

class LinkedWorkingFolder : public Safety,
                            public ::testing::WithParamInterface<LinkedFolderCase> {};

// The link is in place before build(), so the window meets it from its start. The file behind it
// stands for data that emptying the folder through the link would destroy.
TEST_P(LinkedWorkingFolder, IsRefusedAndTheOutsideFolderKeepsItsFiles) {
    const LinkedFolderCase& c = GetParam();
    positions();
    QTemporaryDir outside;
    QFile photo(outside.path() + "/holiday.txt");
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("keep");
    photo.close();
    // The parent folder must exist before a link can be created inside it.
    QDir().mkpath(paths.project());
    const QString link = paths.project() + "/" + c.folder;
    ASSERT_TRUE(support::makeLink(outside.path(), link));
    build();
    openProject("7");
    c.act(*form);

    // Three things must hold: the outside file keeps its bytes, the message gives both the reason
    // and the folder, and the link itself is neither removed nor replaced by a real folder.
    EXPECT_EQ(support::readBytes(photo.fileName()), "keep");
    EXPECT_NE(lastMessage().find("symbolic link"), std::string::npos) << lastMessage();
    EXPECT_NE(lastMessage().find(c.folder), std::string::npos) << lastMessage();
    EXPECT_TRUE(support::isLink(link));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LinkedWorkingFolder,
    ::testing::Values(LinkedFolderCase{"viewing folder on Edit", "Pictout",
                                       [](Form1& w) {
                                           // These gestures call the handlers directly, and
                                           // settle() lets the work of each one finish before the
                                           // next step or the checks.
                                           w.toolStripMenuItem3_Click();
                                           settle(w);
                                       }},
                      LinkedFolderCase{"prepared files on Generate", "Prepare",
                                       [](Form1& w) {
                                           w.generateToolStripMenuItem_Click();
                                           settle(w);
                                       }},
                      LinkedFolderCase{"pictures on Generate", "Picture",
                                       [](Form1& w) {
                                           w.generateToolStripMenuItem_Click();
                                           settle(w);
                                       }},
                      LinkedFolderCase{"merge folder on Merge", "!Merge",
                                       [](Form1& w) {
                                           // Merge needs generated and listed pictures, so the two
                                           // earlier steps must complete first; otherwise the
                                           // refusal could come from having nothing to merge
                                           // rather than from the link.
                                           w.generateToolStripMenuItem_Click();
                                           settle(w);
                                           w.toolStripMenuItem3_Click();
                                           settle(w);
                                           w.toolStripMenuItem4_Click();
                                           settle(w);
                                       }},
                      LinkedFolderCase{"listing folder on choosing a position file", "!View",
                                       [](Form1& w) {
                                           // View only fills the list; the refusal is expected
                                           // from double-clicking the selected row, here the first
                                           // position file.
                                           w.viewToolStripMenuItem_Click();
                                           w.checkedListBox1->selectRow(0);
                                           w.checkedListBox1_MouseDoubleClick();
                                       }}),
    support::CaseName());

// --- a project that cannot be opened ---------------------------------------------

TEST_F(Safety, FailedProjectOpenLeavesTheWindowAsItWas) {
    positions();
    // A plain file named Project blocks the creation of any folder below it, so opening the
    // project has to fail.
    root.writeFile("Project", "a file where the working folders belong");
    build();
    openProject("7");
    EXPECT_NE(lastMessage().find("Project"), std::string::npos) << lastMessage();
    // The label, the controls and the stored state must all keep their values from before the
    // attempt. A half-opened project would show as a mismatch in one of them.
    EXPECT_EQ(form->label1->text(), "000");
    EXPECT_FALSE(form->configToolStripMenuItem->isEnabled());
    EXPECT_FALSE(form->textBox1->isEnabled());
    EXPECT_FALSE(state().flin);
    EXPECT_EQ(state().prcat, 0);
    EXPECT_EQ(state().arrVar[Slot::Project], 0);
}

// --- what an earlier run left ------------------------------------------------------

TEST_F(Safety, StartUpRemovesLeftOversAndFinishesAnInterruptedDeletion) {
    // Temporary files carry the name of their target plus a suffix. These two lie in different
    // working folders, and both must be gone after start-up.
    root.writeFile("Project/!Cntr/7.txt.4242-0.tmp", "7\r\n");
    root.writeFile("Project/Picture/000.bmp.4242-1.tmp", "");
    root.writeFile("Out/7/1Pr7.bmp", "A");
    root.writeFile("Out/7/2Pr7.bmp", "B");
    root.writeFile("Out/7/3Pr7.bmp", "C");
    root.writeFile("Out/7/4Pr7.bmp", "D");
    // "Delete selected" of 2 and 3, killed after its first deletion.
    QDir().mkpath(paths.merge());
    // Leaves the archive as if 2Pr7.bmp were already deleted, with 3Pr7.bmp still to delete and
    // 4Pr7.bmp still to move down.
    support::interruptDeletion(paths, 7, {"2Pr7.bmp", "3Pr7.bmp"}, filesteps::Step::Remove, 2);
    // Another left-over, this time in the archive folder; the exact file list checked at the end
    // shows that it is removed too.
    root.writeFile("Out/7/qt_temp.Ab1234", "");
    build();
    // One message says what the repair did.
    ASSERT_EQ(messages().size(), 1u);
    // Of pictures 1 to 4, number 2 was already gone. The repair deletes 3 and renames 4 to 2,
    // which closes the gap in the numbering, and the message reports both steps.
    EXPECT_NE(messages()[0].find("interrupted change of the archive"), std::string::npos)
        << messages()[0];
    EXPECT_NE(messages()[0].find("3Pr7.bmp deleted"), std::string::npos) << messages()[0];
    EXPECT_NE(messages()[0].find("4Pr7.bmp renamed 2Pr7.bmp"), std::string::npos) << messages()[0];
    EXPECT_TRUE(folders::files(paths.cntr()).isEmpty());
    EXPECT_TRUE(QDir(paths.picture()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(archive::deletionInterrupted(paths, 7));
    EXPECT_EQ(QDir(paths.archiveDir(7)).entryList(QDir::Files),
              (QStringList{"1Pr7.bmp", "2Pr7.bmp"}));
    // The name alone would not tell a renamed picture from a surviving old one. The content D
    // proves that 2Pr7.bmp is the former 4Pr7.bmp and not the deleted B.
    EXPECT_EQ(support::readBytes(paths.archiveDir(7) + "/2Pr7.bmp"), "D");
}

}  // namespace
