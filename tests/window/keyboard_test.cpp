// The window from the keyboard alone, and what a screen reader is told of each
// control: F10 and Alt reach the menus, the underlined letters run the entries,
// Return on a list entry does what a double-click does, and the operator's whole
// road can be walked with key presses only.

#include <QAccessible>
#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "demo_survey.h"
#include "form_fixture.h"
#include "fs/work_root_lock.h"
#include "window/checked_list_box.h"
#include "window/picture_box.h"

namespace {

class Keyboard : public FormTest {
  protected:
    // Builds the window and makes it the active one, as the desktop does when it
    // opens, so that the keys go where the operator's would.
    void buildActive() {
        build(NumberFormat::system());
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // One key, sent where the keyboard goes now: an open menu takes it, else the
    // control with the focus, else the window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // A person's next key comes after the window has laid out what the last
        // one showed (the list lays out its new entries from the event loop).
        QCoreApplication::processEvents();
        // The offscreen platform activates every menu that opens and leaves a
        // closed one the active window; a desktop gives the activation back to
        // the window, as here.
        if (QWidget* active = QApplication::activeWindow(); active && !active->isVisible())
            QApplication::setActiveWindow(form.get());
        QWidget* target = QApplication::activePopupWidget();
        if (!target) target = QApplication::focusWidget();
        if (!target) target = form.get();
        QTest::keyClick(target, key, modifiers);
        // A key that started a long command: the next one comes once it has ended.
        waitUntilIdle();
    }

    // Alt pressed and released alone, as a keyboard sends it.
    void pressAltAlone() {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyPress(target, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(target, Qt::Key_Alt, Qt::NoModifier);
    }

    // The object name of the open menu, "" when none is open.
    static QString popupName() {
        QWidget* w = QApplication::activePopupWidget();
        return w ? w->objectName() : QString();
    }

    QString focusName() const {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QStringLiteral("<none>");
    }

    static QString spoken(QObject* o, QAccessible::Text what) {
        QAccessibleInterface* const face = QAccessible::queryAccessibleInterface(o);
        return face ? face->text(what) : QStringLiteral("<no interface>");
    }
};

// --- Return on the list

struct ReturnCase {
    const char* description;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

void PrintTo(const ReturnCase& c, std::ostream* os) {
    *os << c.description;
}

class ReturnOnEntry : public Keyboard, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnOnEntry, OpensTheProjectAndChoosesThePositionFileAsADoubleClickDoes) {
    const ReturnCase& c = GetParam();
    root.writeFile("In/3/0.txt", positionAt(0).text());
    root.writeFile("In/7/0.txt", positionAt(0).text());
    root.writeFile("In/7/12.txt", positionAt(12).text());
    buildActive();
    click("button1");
    form->checkedListBox1->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Home);
    press(Qt::Key_Down);
    ASSERT_EQ(selectedEntry(), "7");
    press(c.key, c.modifiers);
    EXPECT_TRUE(state().flin);
    EXPECT_EQ(form->label1->text(), "7");
    EXPECT_EQ(controlFile(7).size(), 12u);

    trigger("viewToolStripMenuItem");
    ASSERT_EQ(entries(), (QStringList{"0.txt", "12.txt"}));
    // The list kept the focus while it was emptied and filled again: the first
    // key lands on the first entry, the next goes to the end.
    ASSERT_EQ(focusName(), "checkedListBox1");
    press(Qt::Key_Home);
    ASSERT_EQ(selectedEntry(), "0.txt");
    press(Qt::Key_End);
    ASSERT_EQ(selectedEntry(), "12.txt");
    press(c.key, c.modifiers);
    EXPECT_EQ(state().prlist, 12);
    ASSERT_EQ(launcher.starts.size(), 1u) << "the listing opens in the text editor";
    EXPECT_TRUE(launcher.starts[0].path.endsWith("12.txt"));
    EXPECT_TRUE(sink.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, ReturnOnEntry,
                         ::testing::Values(ReturnCase{"Return", Qt::Key_Return, Qt::NoModifier},
                                           ReturnCase{"Enter of the keypad", Qt::Key_Enter,
                                                      Qt::KeypadModifier}),
                         support::CaseName());

TEST_F(Keyboard, SpaceTicksTheCurrentEntryAndReturnNeitherTicksNorOpensAPicture) {
    writeDemoSurvey(root.path(), 7, 5);
    buildActive();
    openProject("7");
    trigger("generateToolStripMenuItem");
    trigger("MenuItem3");
    ASSERT_EQ(form->checkedListBox1->count(), 36);
    form->checkedListBox1->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Home);
    press(Qt::Key_Space);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Space);
    press(Qt::Key_Space);  // and off again
    press(Qt::Key_Down);
    press(Qt::Key_Space);
    EXPECT_EQ(form->checkedListBox1->tickedTexts(), (QStringList{"000.bmp", "003.bmp"}));
    // Return on a traced picture is a double-click there: nothing happens.
    press(Qt::Key_Return);
    EXPECT_EQ(form->checkedListBox1->tickedTexts(), (QStringList{"000.bmp", "003.bmp"}));
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_EQ(selectedEntry(), "003.bmp");
}

// --- the menus

TEST_F(Keyboard, F10OpensTheFirstMenuThatIsAvailableWithItsFirstEntryActive) {
    root.writeFile("In/7/0.txt", positionAt(0).text());
    buildActive();
    // No project: "Picture" and "Config" are unavailable, "Help" is the first.
    press(Qt::Key_F10);
    ASSERT_EQ(QApplication::activePopupWidget(), form->helpMenu);
    EXPECT_EQ(form->helpMenu->activeAction(), form->descriptionToolStripMenuItem);
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    openProject("7");
    press(Qt::Key_F10);
    ASSERT_EQ(QApplication::activePopupWidget(), form->pictureMenu);
    EXPECT_EQ(form->pictureMenu->activeAction(), form->MenuItem2);
    // The right arrow on "Generate" opens its sub-menu; on a plain entry it goes
    // on to the next menu of the bar.
    press(Qt::Key_Down);
    EXPECT_EQ(form->pictureMenu->activeAction(), form->MenuItem3);
    press(Qt::Key_Right);
    EXPECT_EQ(QApplication::activePopupWidget(), form->configMenu);
    press(Qt::Key_Right);
    ASSERT_EQ(QApplication::activePopupWidget(), form->helpMenu);
    EXPECT_EQ(form->helpMenu->activeAction(), form->descriptionToolStripMenuItem);
    // Down and Return inside: "About the program" starts the word processor.
    press(Qt::Key_Down);
    EXPECT_EQ(form->helpMenu->activeAction(), form->aboutTheProgramToolStripMenuItem);
    press(Qt::Key_Return);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_TRUE(launcher.starts[0].path.endsWith("About.odt"));
}

TEST_F(Keyboard, AltAloneMakesTheFirstMenuCurrentPassingTheSpacerOver) {
    buildActive();
    pressAltAlone();
    EXPECT_EQ(focusName(), "menuStrip1");
    // "Picture" and "Config" are unavailable before a project is open.
    EXPECT_EQ(form->menuStrip1->activeAction(), form->referenceToolStripMenuItem);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "highlighted, not yet open";
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::activePopupWidget(), form->helpMenu);
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    EXPECT_EQ(focusName(), "checkedListBox1") << "the focus goes back where it was";
}

TEST_F(Keyboard, AltWithATitlesLetterOpensThatMenu) {
    root.writeFile("In/7/0.txt", positionAt(0).text());
    buildActive();
    openProject("7");
    form->checkedListBox1->setFocus(Qt::TabFocusReason);
    for (const auto& [key, menu] :
         std::vector<std::pair<Qt::Key, QMenu*>>{{Qt::Key_P, form->pictureMenu},
                                                 {Qt::Key_C, form->configMenu},
                                                 {Qt::Key_H, form->helpMenu}}) {
        press(key, Qt::AltModifier);
        EXPECT_EQ(QApplication::activePopupWidget(), menu) << menu->objectName().toStdString();
        while (QApplication::activePopupWidget()) press(Qt::Key_Escape);
    }
}

// A letter on an entry that is a command and opens a sub-menu runs the command,
// as Return does; the right arrow opens its sub-menu instead.
TEST_F(Keyboard, TheLetterOfAGenerateEntryRunsItAndTheRightArrowOpensItsSubMenu) {
    root.writeFile("In/7/0.txt", positionAt(0).text());
    buildActive();
    openProject("7");
    press(Qt::Key_F10);
    press(Qt::Key_G);
    ASSERT_EQ(QApplication::activePopupWidget(), form->generateMenu);
    EXPECT_EQ(form->generateMenu->activeAction(), form->viewToolStripMenuItem);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_EQ(form->generateMenu->activeAction(), form->generateAllInOneToolStripMenuItem);
    press(Qt::Key_Right);
    ASSERT_EQ(QApplication::activePopupWidget(), form->generateAllInOneMenu);
    const auto before = controlFile(7);
    ASSERT_EQ(before.size(), 12u);
    EXPECT_EQ(before[9], "0") << "opening the sub-menu runs nothing";
    press(Qt::Key_Left);
    ASSERT_EQ(QApplication::activePopupWidget(), form->generateMenu);
    press(Qt::Key_O);  // "Generate all in one"
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    const auto after = controlFile(7);
    ASSERT_EQ(after.size(), 12u);
    EXPECT_EQ(after[9] + "," + after[10], "1,1");
}

// --- what a screen reader is told

TEST_F(Keyboard, EveryControlTheFocusReachesHasANameAndTheLabelledOnesTheirLabels) {
    buildActive();
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith("qt_")) continue;
        if (!(w->focusPolicy() & Qt::TabFocus)) continue;
        EXPECT_FALSE(spoken(w, QAccessible::Name).trimmed().isEmpty())
            << w->objectName().toStdString();
    }
    // A box is named after its label, and the label points at the box.
    for (const auto& [label, box] :
         std::vector<std::pair<QLabel*, QLineEdit*>>{{form->label2, form->textBox1},
                                                     {form->label3, form->textBox2},
                                                     {form->label4, form->textBox3},
                                                     {form->label5, form->textBox4},
                                                     {form->label6, form->textBox5},
                                                     {form->label7, form->textBox6}}) {
        EXPECT_EQ(spoken(box, QAccessible::Name), label->text()) << box->objectName().toStdString();
        EXPECT_EQ(label->buddy(), box) << label->objectName().toStdString();
    }
    // The frame's two buttons have no text: their names say what they choose.
    EXPECT_NE(spoken(form->radioButton3, QAccessible::Name),
              spoken(form->radioButton4, QAccessible::Name));
    EXPECT_TRUE(spoken(form->radioButton4, QAccessible::Description).contains("Y*"));
    EXPECT_FALSE(spoken(form->checkedListBox1, QAccessible::Description).isEmpty());
}

// Each step button is named after the box it changes and the way it changes it,
// found by pressing it.
TEST_F(Keyboard, EachStepButtonIsNamedAfterTheBoxItStepsAndItsDirection) {
    root.writeFile("In/7/0.txt", positionAt(0).text());
    buildActive();
    openProject("7");
    // "Y*" showing 1 would not step down: start it where both ways change it.
    form->textBox6->setText("3");
    const std::vector<QLineEdit*> boxes = {form->textBox1, form->textBox2, form->textBox3,
                                           form->textBox4, form->textBox5, form->textBox6};
    int checked = 0;
    for (QPushButton* button : form->findChildren<QPushButton*>()) {
        // "Profile", and Cancel, which only a running command offers.
        if (button == form->button1 || button == form->buttonCancel) continue;
        std::vector<QString> before;
        for (QLineEdit* box : boxes) before.push_back(box->text());
        button->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        int changed = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i]->text() == before[i]) continue;
            ++changed;
            const bool up = boxes[i]->text().toDouble() > before[i].toDouble();
            EXPECT_EQ(spoken(button, QAccessible::Name),
                      spoken(boxes[i], QAccessible::Name) + (up ? " up" : " down"))
                << button->objectName().toStdString();
        }
        EXPECT_EQ(changed, 1) << button->objectName().toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 12);
}

TEST_F(Keyboard, ThePictureViewTellsWhichPictureItShows) {
    writePicture(picturesPath() + "/a.bmp", 20, 10);
    root.writeFile("In/7/0.txt", positionAt(0).text());
    buildActive();
    EXPECT_EQ(spoken(form->pictureBox1, QAccessible::Name), "Picture view");
    // A picture and the program's window, not anonymous fillers.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->pictureBox1)->role(),
              QAccessible::Graphic);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form.get())->role(), QAccessible::Window);
    EXPECT_EQ(spoken(form->pictureBox1, QAccessible::Description), "No picture");
    form->pictureBox1->load(picturesPath() + "/a.bmp");
    EXPECT_EQ(spoken(form->pictureBox1, QAccessible::Description), "a.bmp, 20 × 10 pixels");
    form->pictureBox1->clear();
    EXPECT_EQ(spoken(form->pictureBox1, QAccessible::Description), "No picture");
}

// --- the whole road

// Profile, open the project, Generate apart, Edit, tick two channels, Merge and
// Move to archive, every step a key press; the files are those that kemdra-batch
// leaves for the same request on a copy of the survey.
TEST_F(Keyboard, TheOperatorsRoadByKeysAloneLeavesTheFilesTheRequestAsksFor) {
    writeDemoSurvey(root.path(), 7, 30);
    support::WorkRoot copy;
    writeDemoSurvey(copy.path(), 7, 30);
    buildActive();
    ASSERT_EQ(focusName(), "checkedListBox1") << "the window opens with the focus on the list";

    press(Qt::Key_Backtab);
    ASSERT_EQ(focusName(), "button1");
    press(Qt::Key_Space);  // Profile
    // "Profile" is unavailable now and has handed the focus on to the list.
    ASSERT_EQ(focusName(), "checkedListBox1");
    press(Qt::Key_Home);
    press(Qt::Key_Return);  // open project 7
    ASSERT_TRUE(state().flin);

    press(Qt::Key_F10);  // Picture
    press(Qt::Key_G);    // Generate
    press(Qt::Key_A);    // Generate apart
    ASSERT_TRUE(sink.boxes.empty()) << sink.boxes[0].text.toStdString();
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    ASSERT_TRUE(state().flmer) << "the pictures were drawn apart";

    press(Qt::Key_F10);
    ASSERT_EQ(popupName(), "pictureToolStripMenuItem");
    press(Qt::Key_E);  // Edit
    ASSERT_EQ(form->checkedListBox1->count(), 36);
    ASSERT_EQ(focusName(), "checkedListBox1");
    press(Qt::Key_Home);
    press(Qt::Key_Space);  // 000
    for (int i = 0; i < 13; ++i) press(Qt::Key_Down);
    press(Qt::Key_Space);  // 101
    ASSERT_EQ(form->checkedListBox1->tickedTexts(), (QStringList{"000.bmp", "101.bmp"}));

    press(Qt::Key_F10);
    press(Qt::Key_M);  // Merge
    ASSERT_TRUE(form->MenuItem5->isEnabled());
    press(Qt::Key_F10);
    press(Qt::Key_A);  // Move to archive
    ASSERT_TRUE(sink.boxes.empty()) << sink.boxes[0].text.toStdString();

    QProcess batch;
    batch.start(QStringLiteral(KEMDRA_BATCH_PROGRAM),
                {"--root", copy.path(), "merge", "7", "000", "101", "--archive"});
    ASSERT_TRUE(batch.waitForFinished(120000));
    ASSERT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
    // The lock file is the programs' own (kemdra-batch's, and the window's
    // main's), not one the commands leave.
    std::vector<std::string> byBatch = support::snapshot(copy.path());
    std::erase(byBatch, WorkRootLock::fileName().toStdString() + " 0");
    EXPECT_EQ(support::snapshot(root.path()), byBatch);
    EXPECT_TRUE(QFileInfo::exists(paths.archiveDir(7) + "/1Pr7.bmp"));
}

}  // namespace
