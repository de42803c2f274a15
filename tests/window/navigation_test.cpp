// Navigation: "Profile", the four double-click branches, "View input file",
// "Edit", "Exit", the picture preview, the help documents, what each step makes
// available, and how the window recovers when a command fails.

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "form_fixture.h"
#include "fs/file_steps.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "window/checked_list_box.h"
#include "window/picture_box.h"

namespace {

// Expected paths are made absolute first and then put through displayPath, so that they have the
// form used in message texts and in the paths handed to the launcher, which the tests compare as
// strings.
QString nativeAbsolute(const QString& path) {
    return displayPath(QFileInfo(path).absoluteFilePath());
}

// Each word is a command or group of controls, with + for available and - for unavailable. The
// string is compared whole with availability(), so order and spacing matter. In a fresh window
// Merge and Move are available, which no later state listed here repeats.
constexpr const char* kNoProject =
    "Profile+ Picture- Config- Boxes- Edit+ Merge+ Move+ Delete- List+ View+";
// The state after a successful "Profile": the button has switched itself off, and Merge and Move
// have gone with it, while Edit, List and View stay as they were.
constexpr const char* kChoosing =
    "Profile- Picture- Config- Boxes- Edit+ Merge- Move- Delete- List+ View+";
// Differs from kChoosing in Picture, Config and Boxes alone, which opening a project switches on.
constexpr const char* kOpen =
    "Profile- Picture+ Config+ Boxes+ Edit+ Merge- Move- Delete- List+ View+";

// Base of the fixtures in this file. The folders have to be on disk before "Profile" is pressed,
// so tests call projects(), then build(), then openProject(); Preview and the Generate fixtures do
// the first steps in SetUp.
class Navigation : public FormTest {
  protected:
    // Projects 7 and 12, and the folder 007 that names project 7 as well.
    void projects() {
        // Project 7 gets files 0, 1, 2 and 10. The jump to 10 makes the listing order visible:
        // sorted as text, 10.txt stands between 1.txt and 2.txt.
        for (int n = 0; n < 3; ++n) root.writePosition(7, n, positionAt(n));
        root.writePosition(7, 10, positionAt(10));
        root.writeFile("In/12/0.txt", positionAt(0).text());
        // The folder holds a readme and no position file, so a listing taken from In/007 instead
        // of In/7 would show up at once.
        root.writeFile("In/007/readme", "");
    }
};

// The expected order is that of text, not of numbers or of arrival: "12" comes before "7", and the
// folders stand before a.bmp although the picture was there first. Pressing "Profile" opens
// nothing yet, hence flin is still false.
TEST_F(Navigation, ProfileAppendsTheProjectFoldersToTheEntriesAlreadyListed) {
    writePicture(picturesPath() + "/a.bmp", 4, 4);
    projects();
    build();
    click("button1");
    EXPECT_EQ(entries(), (QStringList{"007", "12", "7", "a.bmp"}));
    EXPECT_EQ(availability(), kChoosing);
    EXPECT_FALSE(state().flin);
    EXPECT_TRUE(sink.boxes.empty());
}

// The two ways of having no projects: the In folder is absent, or it exists and is empty. Both
// must end in the same message and the same window state.
struct MissingProjects {
    const char* name;
    bool makeIn;
};

class ProfileWithoutProjects : public Navigation,
                               public ::testing::WithParamInterface<MissingProjects> {};

TEST_P(ProfileWithoutProjects, TellsWhereToPutTheProjectsAndStaysAvailable) {
    if (GetParam().makeIn) QDir().mkpath(paths.in());
    writePicture(picturesPath() + "/a.bmp", 4, 4);
    build();
    click("button1");
    ASSERT_EQ(sink.boxes.size(), 1u);
    const QString text = sink.boxes[0].text;
    // The text is searched for the folder and for the words "position files" instead of being
    // compared whole, so the rest of the wording may change without breaking the test.
    EXPECT_TRUE(text.contains(nativeAbsolute(paths.in()))) << text.toStdString();
    EXPECT_TRUE(text.contains("position files")) << text.toStdString();
    // The failed command must neither clear the list nor switch off its own button, so the picture
    // is still listed and the whole state equals that of a fresh window.
    EXPECT_EQ(entries(), QStringList{"a.bmp"});
    EXPECT_EQ(availability(), kNoProject)
        << "the operator can press it again once the folder is there";
}

// The name becomes part of the test's name, where googletest accepts letters, digits and
// underscores but no blanks.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileWithoutProjects,
                         ::testing::Values(MissingProjects{"NoInFolder", false},
                                           MissingProjects{"EmptyInFolder", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Navigation, OpeningProject007MakesProject7WithItsControlFileAlone) {
    projects();
    // Left by an earlier run: every other control file goes, other files stay.
    root.writeFile("Project/!Cntr/3.txt", "3\r\n");
    root.writeFile("Project/!Cntr/keep.dat", "x");
    build();
    click("button1");
    doubleClickEntry("007");

    // The label keeps the folder's name as it was listed, zeros included, while the number read
    // from it, 7, decides the control file's name and the input folder.
    EXPECT_EQ(form->label1->text(), "007");
    EXPECT_EQ(state().prcat, 7);
    EXPECT_TRUE(state().flin);
    EXPECT_EQ(state().aPath, paths.picture());
    EXPECT_EQ(folders::files(paths.cntr()), (QStringList{"7.txt", "keep.dat"}));
    // Line n holds slot n. Slot 0 is the project number, 1, 2 and 5 to 8 are the six number boxes,
    // 3 and 11 the two radio pairs, and 4 the chosen position file.
    EXPECT_EQ(controlFile(7), (std::vector<std::string>{"7", "1500", "50", "0", "0", "600", "450",
                                                        "250", "1", "0", "1", "1"}));
    for (const QString& folder : {paths.picture(), paths.conf(), paths.prepare(), paths.pictout()})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_FALSE(form->pictureBox1->hasPicture());
    EXPECT_EQ(availability(), kOpen);
    EXPECT_TRUE(sink.boxes.empty());

    // "View input file" then looks in In/7.
    trigger("viewToolStripMenuItem");
    EXPECT_EQ(entries(), (QStringList{"0.txt", "1.txt", "10.txt", "2.txt"}));
}

// Being passed over means no message, no Project folder on disk and no change of state. The list
// must still be in its choosing state afterwards, which the double-click on "12" proves by opening
// that project.
TEST_F(Navigation, DoubleClickOnAnEntryThatIsNoProjectNumberIsPassedOver) {
    writePicture(picturesPath() + "/a.bmp", 4, 4);
    projects();
    build();
    click("button1");
    doubleClickEntry("a.bmp");
    EXPECT_FALSE(state().flin);
    EXPECT_FALSE(QFileInfo::exists(paths.project()));
    EXPECT_EQ(form->label1->text(), "000");
    EXPECT_EQ(availability(), kChoosing);
    EXPECT_TRUE(sink.boxes.empty());
    doubleClickEntry("12");
    EXPECT_EQ(state().prcat, 12);
}

TEST_F(Navigation, ChoosingAPositionFileWritesItsListingAndOpensItInTheEditor) {
    projects();
    build();
    openProject("7");
    trigger("viewToolStripMenuItem");
    // "View input file" sets flist to false, meaning that no position file is chosen yet, and
    // leaves no row selected.
    EXPECT_FALSE(state().flist);
    EXPECT_EQ(form->checkedListBox1->selectedRow(), -1);
    EXPECT_EQ(availability(), kOpen);
    // A listing of another position is put in place beforehand; the check below expects 10.txt
    // alone, so choosing a file must clear out older listings.
    root.writeFile("Project/!View/0.txt", "old listing");

    doubleClickEntry("10.txt");

    EXPECT_TRUE(sink.boxes.empty()) << sink.boxes[0].text.toStdString();
    EXPECT_EQ(state().prlist, 10);
    // The number before ".txt" goes into slot 4 and from there into the control file, in step with
    // prlist.
    EXPECT_EQ(controlFile(7)[4], "10");
    EXPECT_EQ(folders::files(paths.view()), QStringList{"10.txt"});
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].program, OutsideProgram::TextEditor);
    EXPECT_EQ(launcher.starts[0].path, nativeAbsolute(paths.listingFile(10)));
    EXPECT_TRUE(state().flist);
    EXPECT_TRUE(entries().isEmpty());
}

// The name is cut at its last dot, so "x.1.txt" yields "x.1" and not "1", and "notes.txt" yields
// "notes". Neither is a number, so no listing folder is made, slot 4 keeps its 0 and the editor is
// not started.
TEST_F(Navigation, APositionEntryWithoutANumberBeforeItsLastDotIsPassedOver) {
    projects();
    root.writeFile("In/7/notes.txt", "");
    root.writeFile("In/7/x.1.txt", "");
    build();
    openProject("7");
    trigger("viewToolStripMenuItem");
    for (const char* name : {"notes.txt", "x.1.txt"}) {
        doubleClickEntry(name);
        EXPECT_FALSE(state().flist) << name;
        EXPECT_FALSE(QFileInfo::exists(paths.view())) << name;
        EXPECT_EQ(controlFile(7)[4], "0") << name;
    }
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(Navigation, ViewInputFileWithoutTheProjectFolderSaysWhereToPutThePositionFiles) {
    root.writeFile("In/7/0.txt", "");
    build();
    openProject("7");
    // The file has to go first because rmdir removes empty folders only. Both go after the project
    // is open, since "Profile" needs the folder to list it.
    QFile(paths.positionFile(7, 0)).remove();
    QDir().rmdir(paths.inProject(7));
    trigger("viewToolStripMenuItem");
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_TRUE(sink.boxes[0].text.contains(nativeAbsolute(paths.inProject(7))));
    EXPECT_TRUE(sink.boxes[0].text.contains("position files"));
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(availability(), kOpen) << "the window stays usable";
}

// Opens project 7 before each test, so that a test only has to write pictures into the Picture
// folder and trigger "Edit" (MenuItem3) to list them.
class Preview : public Navigation {
  protected:
    void SetUp() override {
        projects();
        build();
        openProject("7");
    }
    QSize view() const { return form->pictureBox1->size(); }
};

TEST_F(Preview, APictureAsLargeAsTheViewIsCentredAtItsOwnSizeAndALargerOneScaled) {
    // The 100 x 60 picture has to fit inside the view, or the expected centred rectangle below
    // would make no sense.
    ASSERT_GT(view().width(), 100);
    writePicture(paths.tracedPicture("000"), view().width(), view().height());
    // One pixel too many in a single direction is enough to switch to scaling. With a view of 400
    // x 300, a picture of 401 x 300 would be shown at 400 x 299.
    writePicture(paths.tracedPicture("001"), view().width() + 1, view().height());
    writePicture(paths.tracedPicture("002"), view().width(), view().height() + 1);
    writePicture(paths.tracedPicture("003"), 100, 60);
    trigger("MenuItem3");
    EXPECT_EQ(entries(), (QStringList{"000.bmp", "001.bmp", "002.bmp", "003.bmp"}));

    struct Case {
        const char* entry;
        PictureBox::SizeMode mode;
        QRect shown;
    };
    const QSize v = view();
    // 000.bmp comes last although "Edit" has already shown it, because the resize check after the
    // loop needs the picture that exactly fills the old view to be on display.
    const Case cases[] = {
        {"001.bmp", PictureBox::SizeMode::Zoom,
         QRect(QPoint(0, 0), QSize(v.width() + 1, v.height()).scaled(v, Qt::KeepAspectRatio))},
        {"002.bmp", PictureBox::SizeMode::Zoom,
         QRect(QPoint(0, 0), QSize(v.width(), v.height() + 1).scaled(v, Qt::KeepAspectRatio))},
        {"003.bmp", PictureBox::SizeMode::CenterImage,
         QRect((v.width() - 100) / 2, (v.height() - 60) / 2, 100, 60)},
        {"000.bmp", PictureBox::SizeMode::CenterImage, QRect(QPoint(0, 0), v)},
    };
    // Edit selected and previewed the first entry.
    ASSERT_EQ(selectedEntry(), "000.bmp");
    EXPECT_TRUE(form->pictureBox1->hasPicture());
    EXPECT_EQ(form->pictureBox1->sizeMode(), PictureBox::SizeMode::CenterImage);
    for (const Case& c : cases) {
        clickEntry(c.entry);
        ASSERT_TRUE(form->pictureBox1->hasPicture()) << c.entry;
        EXPECT_EQ(form->pictureBox1->sizeMode(), c.mode) << c.entry;
        QRect shown = form->pictureBox1->pictureRect();
        // For a scaled picture only the size and the fact that it lies inside the view are
        // checked; where the spare pixel goes is left open. A centred picture has to match its
        // rectangle exactly.
        if (c.mode == PictureBox::SizeMode::Zoom) {
            EXPECT_EQ(shown.size(), c.shown.size()) << c.entry;
            EXPECT_TRUE(QRect(QPoint(0, 0), v).contains(shown)) << c.entry;
        } else {
            EXPECT_EQ(shown, c.shown) << c.entry;
        }
    }
    // The mode is chosen at load only: a larger window keeps the picture centred.
    form->resize(form->size() + QSize(50, 50));
    // Lets the resize reach the layout and the picture box before they are looked at. The picture
    // must then still have the old view's size, v, and not have grown with the window.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->pictureBox1->sizeMode(), PictureBox::SizeMode::CenterImage);
    EXPECT_EQ(form->pictureBox1->pictureRect().size(), v);

    // The view holds the picture in memory, not the file.
    EXPECT_TRUE(QFile::remove(paths.tracedPicture("000")));
    EXPECT_TRUE(form->pictureBox1->hasPicture());
}

// "Edit" replaces the entries, but the list is still waiting for a position file after "View input
// file". That state, not the kind of entry, decides what a click does, so selecting the picture
// shows nothing.
TEST_F(Preview, PicturesListedWhilePositionFilesAreChosenAreNotPreviewed) {
    writePicture(paths.tracedPicture("012"), 30, 30);
    // The double-click reads "012" as 12, so project 7 needs a position file of that number for
    // the listing to be written.
    root.writePosition(7, 12, positionAt(12));
    trigger("viewToolStripMenuItem");
    trigger("MenuItem3");
    EXPECT_EQ(entries(), QStringList{"012.bmp"});
    EXPECT_EQ(selectedEntry(), "012.bmp");
    EXPECT_FALSE(form->pictureBox1->hasPicture());
    // A double-click on the picture chooses position file 12.
    doubleClickEntry("012.bmp");
    EXPECT_EQ(state().prlist, 12);
    EXPECT_TRUE(state().flist);
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].path, nativeAbsolute(paths.listingFile(12)));
}

// The readable picture is shown first on purpose: the failed load has to take it out of the view,
// or the operator would see 000 while 001 is selected.
TEST_F(Preview, APictureThatCannotBeReadIsReportedAndTheViewStaysEmpty) {
    writePicture(paths.tracedPicture("000"), 20, 20);
    root.writeFile("Project/Picture/001.bmp", "not a picture");
    trigger("MenuItem3");
    ASSERT_TRUE(form->pictureBox1->hasPicture());
    clickEntry("001.bmp");
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_TRUE(sink.boxes[0].text.contains(displayPath(paths.tracedPicture("001"))));
    EXPECT_FALSE(form->pictureBox1->hasPicture());
    EXPECT_EQ(availability(), kOpen);
}

// "Edit" empties the viewing folder as its last step: when the first picture
// of the list cannot be shown, the command ends there and the viewing copies
// of the archive stay.
TEST_F(Preview, EditEndsAtAFirstPictureThatCannotBeShownWithTheViewingFolderKept) {
    // The broken picture is named 000 to come first in the list, since "Edit" selects and previews
    // the first entry by itself, without a click.
    root.writeFile("Project/Picture/000.bmp", "not a picture");
    writePicture(paths.tracedPicture("001"), 20, 20);
    root.writeFile("Project/Pictout/1Pr7.bmp", "archived copy");
    trigger("MenuItem3");
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_TRUE(sink.boxes[0].text.contains(displayPath(paths.tracedPicture("000"))))
        << sink.boxes[0].text.toStdString();
    EXPECT_EQ(folders::files(paths.pictout()), QStringList{"1Pr7.bmp"});
    // The contents are compared as well as the name, so a copy that was emptied or written anew
    // would be noticed.
    EXPECT_EQ(support::readBytes(paths.pictout() + "/1Pr7.bmp"), "archived copy");
    // The list shows what was found; with a readable first picture the next
    // "Edit" comes to its end and empties the folder.
    EXPECT_EQ(entries(), (QStringList{"000.bmp", "001.bmp"}));
    // With 000 gone, the readable 001 becomes the first entry. The sink is cleared next so that
    // the check for no messages covers the second "Edit" alone.
    QFile::remove(paths.tracedPicture("000"));
    sink.boxes.clear();
    trigger("MenuItem3");
    EXPECT_TRUE(sink.boxes.empty());
    EXPECT_TRUE(folders::files(paths.pictout()).isEmpty());
}

// No picture has been traced, so there is no first entry to preview. "Edit" must still run to its
// last step and empty Pictout.
TEST_F(Navigation, EditListsTheTracedPicturesAndEmptiesTheViewingFolder) {
    projects();
    build();
    openProject("7");
    root.writeFile("Project/Pictout/1Pr7.bmp", "x");
    trigger("MenuItem3");
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_TRUE(folders::files(paths.pictout()).isEmpty());
    EXPECT_EQ(state().aPath, paths.picture());
    EXPECT_EQ(availability(), kOpen) << "Merge stays unavailable: nothing was drawn apart";
}

TEST_F(Navigation, ExitClosesTheProjectButKeepsTheWindowAndTheChoicesMade) {
    projects();
    build();
    openProject("7");
    trigger("viewToolStripMenuItem");
    trigger("MenuItem6");
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(state().flin);
    EXPECT_FALSE(state().flist) << "Exit keeps flist";
    EXPECT_EQ(form->label1->text(), "000");
    EXPECT_TRUE(entries().isEmpty());
    // Spelled out because it matches none of the constants: "Profile" is available again, but
    // Merge and Move stay off, unlike in a fresh window.
    EXPECT_EQ(availability(),
              "Profile+ Picture- Config- Boxes- Edit+ Merge- Move- Delete- List+ View+");
    // The number of the closed project stays in prcat and in slot 0. The panel relies on this
    // after "Exit", when its buttons go on writing to that project's control file.
    EXPECT_EQ(state().prcat, 7);
    EXPECT_EQ(state().arrVar[Slot::Project], 7);

    // After Exit, "Profile" lists the projects alone.
    click("button1");
    EXPECT_EQ(entries(), (QStringList{"007", "12", "7"}));
}

// Adds project 8, whose folder holds one file that is no position file. It can be opened, but
// there are no positions in it to read.
class Generating : public Navigation {
  protected:
    void SetUp() override {
        projects();
        root.writeFile("In/8/keep", "");
        build();
    }
};

TEST_F(Generating, AFailedGenerateLeavesTheWindowUsable) {
    openProject("12");
    // Project 12 has one file, named 0.txt but missing its lines.
    root.writeFile("In/12/0.txt", "1\r\n");
    root.writeFile("Project/Prepare/old.txt", "stale");
    trigger("generateToolStripMenuItem");
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_TRUE(sink.boxes[0].text.contains(displayPath(paths.positionFile(12, 0))))
        << sink.boxes[0].text.toStdString();
    // Prepare is emptied even when the command fails, so no file of an earlier run is left among
    // the new ones.
    EXPECT_FALSE(QFileInfo::exists(paths.prepare() + "/old.txt"));
    // Slots 9 and 10 still have the values they got when the project was opened, 0 and 1. A failed
    // run must not record itself as done.
    EXPECT_EQ(controlFile(12)[9], "0");
    EXPECT_EQ(controlFile(12)[10], "1");
    EXPECT_EQ(availability(), kOpen);
    // Everything set up for the run has to be undone on the failing path too. Qt stacks override
    // cursors, so a single one that is not restored would make overrideCursor() return non-null
    // here.
    EXPECT_FALSE(form->progressBar1->isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(form->isBusy());
}

// After a Generate, drawn or failed, the keyboard is back on the list: no box
// holds the focus with its text selected, where the next key would replace it.
struct GenerateFocusCase {
    const char* description;
    const char* project;
    bool breakFirstFile;
    const char* entry;
};

// Found by googletest through the argument's namespace. Without it a failing case would be printed
// as raw bytes instead of its description.
void PrintTo(const GenerateFocusCase& c, std::ostream* os) {
    *os << c.description;
}

class GenerateFocus : public Navigation, public ::testing::WithParamInterface<GenerateFocusCase> {
  protected:
    void SetUp() override {
        projects();
        for (int n = 0; n < 3; ++n) root.writePosition(5, n, positionAt(n));
        build();
    }
};

TEST_P(GenerateFocus, LeavesTheKeyboardOnTheListAndNoBoxSelected) {
    const GenerateFocusCase& c = GetParam();
    // Qt reports keyboard focus only inside the active window, so the window has to be active
    // before any hasFocus() or focusWidget() check means something.
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    openProject(c.project);
    ASSERT_TRUE(form->checkedListBox1->hasFocus()) << "the double-click gave the list the focus";
    // The file is broken after the project is open, so the error comes from the Generate under
    // test and not from the steps leading to it.
    if (c.breakFirstFile) root.writeFile(QString("In/%1/0.txt").arg(c.project), "1\r\n");

    trigger(c.entry);
    ASSERT_EQ(sink.boxes.size(), c.breakFirstFile ? 1u : 0u)
        << (sink.boxes.empty() ? std::string() : sink.boxes[0].text.toStdString());

    // The list is disabled while a command runs, and Qt moves the focus away from a widget that
    // gets disabled. The command therefore has to hand it back once the list is enabled again.
    EXPECT_EQ(QApplication::focusWidget(), form->checkedListBox1);
    for (QLineEdit* box : {form->textBox1, form->textBox2, form->textBox3, form->textBox4,
                           form->textBox5, form->textBox6})
        EXPECT_FALSE(box->hasFocus() && box->hasSelectedText()) << box->objectName().toStdString();
    // Types a key wherever the focus is. Had textBox1 been focused with its text selected, "1500"
    // would now read "9".
    QTest::keyClicks(QApplication::focusWidget(), "9");
    EXPECT_EQ(form->textBox1->text(), "1500");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, GenerateFocus,
    ::testing::Values(GenerateFocusCase{"Generate apart drawing the pictures", "5", false,
                                        "generateToolStripMenuItem"},
                      GenerateFocusCase{"Generate all in one drawing the pictures", "5", false,
                                        "generateAllInOneToolStripMenuItem"},
                      GenerateFocusCase{"Generate apart failing on a broken position file", "12",
                                        true, "generateToolStripMenuItem"}));

// flmer is set by a successful Generate apart and outlives both "Exit" and the opening of another
// project. Opening alone does not offer Merge; the next "Edit" looks at flmer and does.
TEST_F(Generating, ExitKeepsFlmerSoEditOffersMergeInTheNextProject) {
    openProject("12");
    trigger("generateToolStripMenuItem");
    ASSERT_TRUE(sink.boxes.empty()) << sink.boxes[0].text.toStdString();
    EXPECT_TRUE(state().flmer);
    trigger("MenuItem6");
    EXPECT_TRUE(state().flmer);
    openProject("7");
    EXPECT_FALSE(form->MenuItem4->isEnabled());
    trigger("MenuItem3");
    EXPECT_TRUE(form->MenuItem4->isEnabled());
}

TEST_F(Generating, AllInOneLeavesMergeUnavailableAndMergeDoesNothing) {
    openProject("8");
    trigger("generateAllInOneToolStripMenuItem");
    EXPECT_FALSE(state().flmer);
    EXPECT_EQ(controlFile(8)[9], "1");
    trigger("MenuItem3");
    EXPECT_FALSE(form->MenuItem4->isEnabled());
    // Only the number of messages is noted, since project 8 has no positions and the earlier
    // commands may have reported something. Merge itself must add none.
    const size_t reported = sink.boxes.size();
    form->toolStripMenuItem4_Click();  // even when reached: slot 9 is 1
    waitUntilIdle();
    EXPECT_FALSE(QFileInfo::exists(paths.merge()));
    EXPECT_EQ(sink.boxes.size(), reported);
    EXPECT_EQ(availability(), kOpen);
}

TEST_F(Generating, ShowsProgressWithABusyCursorAndTakesNoOtherCommandMeanwhile) {
    openProject("12");
    // The command is held at the save of its first picture while the window is looked at.
    support::StepGate gate(filesteps::Step::Create, paths.picture() + "/");
    // start() returns while the command is still running, whereas the checks after trigger()
    // expect it to be over. The long wait below leaves time for the reading and drawing that come
    // before the first save.
    start("generateToolStripMenuItem");
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.holding(); }, 60000));
    // The window answers meanwhile: the count read so far reaches the bar.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->progressBar1->value() >= 1; }));
    EXPECT_TRUE(form->progressBar1->isVisible());
    // Project 12 has a single position file, hence "1 of 1".
    EXPECT_EQ(form->progressBar1->text(), "Positions read: 1 of 1");
    EXPECT_TRUE(QGuiApplication::overrideCursor() &&
                QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor);
    EXPECT_TRUE(form->isBusy());
    EXPECT_TRUE(form->buttonCancel->isVisible());
    EXPECT_TRUE(form->buttonCancel->isEnabled());
    // Nothing that would start or change a command is usable.
    for (QWidget* w :
         std::initializer_list<QWidget*>{form->button1, form->checkedListBox1, form->textBox1,
                                         form->button2, form->radioButton2, form->menuStrip1})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // The handlers are called directly, past the disabled widgets, so they have to refuse by
    // themselves. Further down, textBox1 still at 1500 and flin still true show that neither call
    // had an effect.
    form->button2_Click();             // "V, m/s" up: refused while busy
    form->toolStripMenuItem6_Click();  // "Exit": refused while busy
    EXPECT_FALSE(form->close()) << "the window stays until the command ends";
    // Has to come before the wait: as long as the gate holds the command, the window cannot become
    // idle.
    gate.release();
    waitUntilIdle();

    EXPECT_TRUE(sink.boxes.empty()) << sink.boxes[0].text.toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->textBox1->text(), "1500");
    EXPECT_TRUE(state().flin);
    EXPECT_TRUE(state().flmer);
    EXPECT_FALSE(form->progressBar1->isVisible());
    EXPECT_FALSE(form->buttonCancel->isVisible());
    EXPECT_FALSE(form->buttonCancel->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(entries().isEmpty()) << "the pictures show only with Edit";
    EXPECT_EQ(availability(), kOpen);
    EXPECT_TRUE(form->menuStrip1->isEnabled());
}

TEST_F(Generating, MergeWritesTheSelectionFromTheTicksCountingMissingEntriesAsUnticked) {
    openProject("12");
    trigger("generateToolStripMenuItem");
    ASSERT_TRUE(state().flmer);
    // Three pictures are left of the 36.
    folders::deleteFiles(paths.picture());
    // The three codes give rows 0, 1 and 2, so the tick set on item(1) below belongs to 001.bmp.
    for (const char* code : {"000", "001", "113"}) writePicture(paths.tracedPicture(code), 8, 8);
    root.writeFile("Project/!Merge/old.bmp", "x");
    trigger("MenuItem3");
    ASSERT_TRUE(form->MenuItem4->isEnabled());
    form->checkedListBox1->item(1)->setCheckState(Qt::Checked);
    trigger("MenuItem4");
    std::vector<std::string> expected(36, "0");
    expected[1] = "1";
    EXPECT_EQ(support::readLines(paths.mergeSelectionFile()), expected);
    EXPECT_FALSE(QFileInfo::exists(paths.merge() + "/old.bmp"));
    EXPECT_TRUE(form->MenuItem5->isEnabled());
    EXPECT_TRUE(form->pictureToolStripMenuItem->isEnabled());
}

// Calls progress() by hand with no command running: the stage picks the wording, the two numbers
// are filled in as given.
TEST_F(Navigation, TheProgressBarNamesTheStageItCounts) {
    build();
    form->progress(ProgressStage::ReadingPositions, 3, 10);
    EXPECT_EQ(form->progressBar1->text(), "Positions read: 3 of 10");
    form->progress(ProgressStage::DrawingChannels, 5, 36);
    EXPECT_EQ(form->progressBar1->text(), "Channels drawn: 5 of 36");
}

TEST_F(Navigation, HelpDocumentsOpenInTheWordProcessorAndNothingElseChanges) {
    build();
    const std::string before = availability();
    trigger("descriptionToolStripMenuItem");
    trigger("aboutTheProgramToolStripMenuItem");
    ASSERT_EQ(launcher.starts.size(), 2u);
    EXPECT_EQ(launcher.starts[0].program, OutsideProgram::WordProcessor);
    EXPECT_EQ(launcher.starts[0].path, nativeAbsolute(paths.description()));
    EXPECT_EQ(launcher.starts[1].program, OutsideProgram::WordProcessor);
    EXPECT_EQ(launcher.starts[1].path, nativeAbsolute(paths.about()));
    EXPECT_EQ(availability(), before);
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(Navigation, AnOutsideProgramThatCannotStartIsReportedAndTheWindowGoesOn) {
    struct FailingLauncher : Launcher {
        // Throws the way a launcher does when the program is missing. The handler has to catch
        // this and turn the text into a single warning box, unchanged.
        void start(OutsideProgram, const QString& path) override {
            throw KemdraError(QStringLiteral("Cannot start the word processor on %1").arg(path));
        }
    } failing;
    form = std::make_unique<Form1>(root.path(), picturesPath(), failing, sink, NumberFormat());
    trigger("descriptionToolStripMenuItem");
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text,
              "Cannot start the word processor on " + nativeAbsolute(paths.description()));
    EXPECT_EQ(sink.boxes[0].icon, MessageIcon::Warning);
    EXPECT_EQ(availability(), kNoProject);
    // The form is a member of the fixture and would outlive the local launcher it was given, so it
    // is destroyed here while that launcher still exists.
    form.reset();
}

}  // namespace
