// The window as built: names, texts, start-up state, layout and anchors, the
// keyboard order, and the "Generate" menu whose entries are commands that also
// open a sub-menu.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>

#include "form_fixture.h"
#include "fs/kemdra_error.h"
#include "window/checked_list_box.h"
#include "window/picture_box.h"
#include "window/readable_palette.h"

namespace {

// The name is the Qt object name by which the tests look a widget or action up; the text is what
// must be shown.
struct NamedText {
    const char* name;
    const char* text;
};

// Every control with a text, as the operator reads it.
constexpr NamedText kControls[] = {
    {"button1", "Profile"},    {"label1", "000"},       {"textBox1", "1500"},
    {"textBox2", "50"},        {"label2", "V, m/s"},    {"label3", "Step, cm"},
    {"button2", ">"},          {"button3", "<"},        {"button4", ">"},
    {"button5", "<"},          {"radioButton1", "Poz"}, {"radioButton2", "NoPoz"},
    {"textBox3", "600"},       {"textBox4", "450"},     {"textBox5", "250"},
    {"button7", "<"},          {"button8", ">"},        {"button9", "<"},
    {"button10", "<"},         {"button11", ">"},       {"button12", ">"},
    {"label4", "X"},           {"label5", "Y"},         {"label6", "Y0"},
    {"textBox6", "1"},         {"button13", "<"},       {"button15", ">"},
    {"label7", "Y*"},          {"radioButton3", ""},    {"radioButton4", ""},
    {"label8", "Scale Track"},
};

// Texts stand here without the mnemonic marker, because they are compared after shownText(). The
// spacer toolStripMenuItem1 is left out and checked on its own.
constexpr NamedText kEntries[] = {
    {"pictureToolStripMenuItem", "Picture"},
    {"MenuItem2", "Generate"},
    {"viewToolStripMenuItem", "View input file"},
    {"generateToolStripMenuItem", "Generate apart"},
    {"wthoutFirstDurationToolStripMenuItem", "Without first duration"},
    {"generateAllInOneToolStripMenuItem", "Generate all in one"},
    {"toolStripMenuItem2", "Without first duration"},
    {"MenuItem3", "Edit"},
    {"MenuItem4", "Merge"},
    {"MenuItem5", "Move to archive"},
    {"deleteSelectedToolStripMenuItem", "Delete selected"},
    {"MenuItem6", "Exit"},
    {"configToolStripMenuItem", "Config"},
    {"saveToolStripMenuItem", "Save1"},
    {"loadToolStripMenuItem", "Load1"},
    {"save2ToolStripMenuItem", "Save2"},
    {"load2ToolStripMenuItem", "Load2"},
    {"referenceToolStripMenuItem", "Help"},
    {"descriptionToolStripMenuItem", "Description"},
    {"aboutTheProgramToolStripMenuItem", "About the program"},
};

// Push buttons and radio buttons share QAbstractButton, so one cast serves both. The fallback is
// not an empty string, because radioButton3 and radioButton4 are expected to have an empty text
// and a widget of a wrong type would then match.
QString widgetText(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    return QStringLiteral("<no text>");
}

// Lists one level only: an entry with a sub-menu gives its own text, not those below it.
QStringList texts(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions()) out << shownText(a->text());
    return out;
}

using WindowLayout = FormTest;

TEST_F(WindowLayout, EveryControlAndEntryIsFoundByItsNameWithItsText) {
    build();
    EXPECT_EQ(form->windowTitle(), "Kemdra");
    for (const auto& c : kControls) {
        QWidget* w = find<QWidget>(c.name);
        // An ASSERT rather than an EXPECT, since the pointer is used on the next line.
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(widgetText(w), QString::fromUtf8(c.text)) << c.name;
    }
    for (const char* name :
         {"checkedListBox1", "pictureBox1", "menuStrip1", "groupBox1", "progressBar1"})
        EXPECT_NE(find<QWidget>(name), nullptr) << name;
    for (const auto& e : kEntries) {
        QAction* a = action(e.name);
        ASSERT_NE(a, nullptr) << e.name;
        EXPECT_EQ(shownText(a->text()), QString::fromUtf8(e.text)) << e.name;
    }
    EXPECT_EQ(action("toolStripMenuItem1")->text(), "-                           -");
    // The exact text is already compared above; the count states the number of blanks, which
    // cannot be read off the literal.
    EXPECT_EQ(action("toolStripMenuItem1")->text().count(QLatin1Char(' ')), 27);
}

TEST_F(WindowLayout, MenusHoldTheirEntriesInOrder) {
    build();
    QStringList bar;
    for (const QAction* a : form->menuStrip1->actions()) bar << shownText(a->text());
    EXPECT_EQ(bar, (QStringList{"-                           -", "Picture", "Config", "Help"}));
    EXPECT_EQ(texts(form->pictureMenu), (QStringList{"Generate", "Edit", "Merge", "Move to archive",
                                                     "Delete selected", "Exit"}));
    EXPECT_EQ(texts(form->generateMenu),
              (QStringList{"View input file", "Generate apart", "Generate all in one"}));
    EXPECT_EQ(texts(form->generateApartMenu), QStringList{"Without first duration"});
    EXPECT_EQ(texts(form->generateAllInOneMenu), QStringList{"Without first duration"});
    EXPECT_EQ(texts(form->configMenu), (QStringList{"Save1", "Load1", "Save2", "Load2"}));
    EXPECT_EQ(texts(form->helpMenu), (QStringList{"Description", "About the program"}));
    // A menu set on an action makes the entry open it as a sub-menu. These two actions are
    // commands as well, which the GenerateEntry tests exercise.
    EXPECT_EQ(form->generateToolStripMenuItem->menu(), form->generateApartMenu);
    EXPECT_EQ(form->generateAllInOneToolStripMenuItem->menu(), form->generateAllInOneMenu);
}

// Every title and entry has an underlined letter of its own text, no two alike
// in one menu (or on the bar), so that each is one key away once its menu is open.
TEST_F(WindowLayout, EveryTitleAndEntryHasAnUnderlinedLetterOfItsOwnInItsMenu) {
    build();
    // Each element is one scope in which letters must differ. The same letter may be used again in
    // another menu, since only the open one listens to it.
    std::vector<std::pair<QString, QList<QAction*>>> menus = {
        {"the bar", form->menuStrip1->actions()}};
    for (QMenu* m : {form->pictureMenu, form->generateMenu, form->generateApartMenu,
                     form->generateAllInOneMenu, form->configMenu, form->helpMenu})
        menus.push_back({m->objectName(), m->actions()});
    for (const auto& [menu, entries] : menus) {
        std::map<int, QString> letters;
        for (const QAction* a : entries) {
            if (a == form->toolStripMenuItem1) continue;  // the spacer over the list
            // For a text such as "&Edit" this gives Alt+E. Taking key() drops the Alt and leaves
            // Key_E, whose value 69 is the character code of "E"; that is why the text is put in
            // upper case before the letter is looked for.
            const QKeySequence mnemonic = QKeySequence::mnemonic(a->text());
            ASSERT_FALSE(mnemonic.isEmpty())
                << a->objectName().toStdString() << " in " << menu.toStdString();
            const int letter = mnemonic[0].key();
            EXPECT_TRUE(shownText(a->text()).toUpper().contains(QChar(letter)))
                << a->objectName().toStdString();
            // emplace() does not overwrite. For a letter already taken, fresh is false and at
            // points to the earlier entry, so the message can name both.
            const auto [at, fresh] = letters.emplace(letter, a->objectName());
            EXPECT_TRUE(fresh) << a->objectName().toStdString() << " and "
                               << at->second.toStdString() << " share a letter in "
                               << menu.toStdString();
        }
    }
    EXPECT_TRUE(QKeySequence::mnemonic(form->toolStripMenuItem1->text()).isEmpty());
}

TEST_F(WindowLayout, StartsWithThePictureFolderListedAndOnlyProfileHelpAndPanelButtonsUsable) {
    // Written in the order b, a, so that the expected a, b shows the list is sorted. The text file
    // shows that other types are left out. All three must exist before build(), which fills the
    // list.
    writePicture(picturesPath() + "/b.bmp", 10, 10);
    writePicture(picturesPath() + "/a.bmp", 10, 10);
    QFile(picturesPath() + "/c.txt").open(QIODevice::WriteOnly);
    build();
    EXPECT_EQ(entries(), (QStringList{"a.bmp", "b.bmp"}));
    EXPECT_EQ(selectedEntry(), "a.bmp");
    EXPECT_EQ(state().aPath, picturesPath());
    EXPECT_FALSE(form->pictureBox1->hasPicture()) << "no project is open, so nothing is previewed";
    // One string holds the state of every group, so a control that becomes available too early
    // shows up in a single comparison.
    EXPECT_EQ(availability(),
              "Profile+ Picture- Config- Boxes- Edit+ Merge+ Move+ Delete- List+ View+");
    EXPECT_TRUE(form->referenceToolStripMenuItem->isEnabled());
    EXPECT_TRUE(form->radioButton1->isChecked());
    EXPECT_FALSE(form->radioButton2->isChecked());
    EXPECT_TRUE(form->radioButton3->isChecked());
    EXPECT_FALSE(form->radioButton4->isChecked());
    // The list type is spelled out because push buttons and radio buttons have different pointer
    // types, from which a braced list cannot deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{form->button2, form->button15,
                                                      form->radioButton2, form->radioButton4})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(form->progressBar1->isVisible());
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(WindowLayout, StartsWithAnEmptyListWhenThePictureFolderHoldsNoPicture) {
    QFile(picturesPath() + "/only.txt").open(QIODevice::WriteOnly);
    // A folder with a picture's extension: its name alone would pass a filter on *.bmp, yet it
    // must not be listed.
    QDir(picturesPath()).mkdir("sub.bmp");
    build();
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(form->checkedListBox1->selectedRow(), -1);
    // Filling again reports by its return value that no picture was found.
    EXPECT_FALSE(form->FillcheckedListBox(picturesPath()));
}

TEST_F(WindowLayout, BuildingRaisesNoHandlerAndStartsFromTheStartValues) {
    // A handler run while building would write a control file here.
    QDir().mkpath(paths.cntr());
    build();
    EXPECT_TRUE(QDir(paths.cntr()).isEmpty());
    EXPECT_TRUE(sink.boxes.empty());
    EXPECT_EQ(state().label1, "000");
    EXPECT_FALSE(state().flin);
    EXPECT_TRUE(state().flist);
    EXPECT_FALSE(state().fldraw);
    EXPECT_FALSE(state().flmer);
    EXPECT_EQ(state().prcat, 0);
    EXPECT_EQ(state().prlist, 0);
    // Whole-value comparisons, so a start value that changes in any slot is noticed, not just the
    // ones a text box shows.
    EXPECT_EQ(state().arrVar, kControlDefaults);
    EXPECT_EQ(state().arrConf, kPresetDefaults);
    EXPECT_EQ(state().arrMerge, MergeSelection{});
}

TEST_F(WindowLayout, PanelOnTheMenuRowStandsInFrontOfTheBarRightOfItsTitles) {
    build();
    const QRect bar = form->menuStrip1->geometry();
    // The checks below rely on this corner. actionGeometry() is relative to the bar and x() to the
    // window, and the two can be compared only while the bar starts at 0,0.
    EXPECT_EQ(bar.topLeft(), QPoint(0, 0));
    EXPECT_EQ(bar.width(), form->width()) << "the bar is as wide as the window drawn";
    for (QAction* title : {form->pictureToolStripMenuItem, form->configToolStripMenuItem,
                           form->referenceToolStripMenuItem}) {
        const QRect r = form->menuStrip1->actionGeometry(title);
        EXPECT_LT(r.right(), form->radioButton1->x()) << title->text().toStdString();
        EXPECT_GE(r.top(), 4) << "titles sit below the bar's top edge";
    }
    for (QWidget* w : std::initializer_list<QWidget*>{
             form->radioButton1, form->radioButton2, form->label2, form->textBox1, form->button2,
             form->button3, form->label3, form->textBox2, form->button5}) {
        // These controls share the bar's area, so the stacking order decides which one is seen and
        // gets the clicks. childAt() returns the topmost widget at a point, which may also be an
        // inner part of the control; hence the second half of the test.
        EXPECT_TRUE(bar.intersects(w->geometry())) << w->objectName().toStdString();
        const QPoint centre = w->geometry().center();
        QWidget* top = form->childAt(centre);
        EXPECT_TRUE(top == w || w->isAncestorOf(top)) << w->objectName().toStdString();
    }
    // The lower-left rows stand under the list, and nothing of them overlaps it.
    const QRect list = form->checkedListBox1->geometry();
    // QRect::bottom() is the last row inside the rectangle: a list at y 10 with height 20 ends at
    // 29, so a control at y 30 passes and one at 29 overlaps.
    for (QWidget* w : std::initializer_list<QWidget*>{form->textBox3, form->button7, form->button8,
                                                      form->label4})
        EXPECT_GT(w->y(), list.bottom()) << w->objectName().toStdString();
    EXPECT_LT(list.right(), form->pictureBox1->x());
}

TEST_F(WindowLayout, ResizingGrowsTheListAndViewAndMovesTheLowerRows) {
    build();
    const QSize start = form->size();
    // Only direct children, because geometry is relative to the parent. Looking up any other
    // widget with before[w] would quietly add an empty rectangle, so the lists below must name
    // direct children of the form.
    std::map<QWidget*, QRect> before;
    for (QWidget* w : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        before[w] = w->geometry();
    // This button lies inside the group box and is not in the map, so its position within the
    // frame is kept separately.
    const QRect radio3 = form->radioButton3->geometry();

    form->resize(start + QSize(100, 80));
    QApplication::processEvents();

    // Only the bottom edge moves: the list gets 80 taller and keeps its width, while the picture
    // view takes up the extra 100 in width as well.
    EXPECT_EQ(form->checkedListBox1->geometry(),
              before[form->checkedListBox1].adjusted(0, 0, 0, 80));
    EXPECT_EQ(form->pictureBox1->geometry(), before[form->pictureBox1].adjusted(0, 0, 100, 80));
    // Moved down by 80 with the same size and the same x, so the extra width leaves the lower rows
    // where they were across the window.
    for (QWidget* w : std::initializer_list<QWidget*>{
             form->textBox3, form->textBox4, form->textBox5, form->textBox6, form->button7,
             form->button8, form->button13, form->button15, form->label4, form->label7,
             form->label8, form->groupBox1})
        EXPECT_EQ(w->geometry(), before[w].translated(0, 80)) << w->objectName().toStdString();
    // The menu bar belongs to this group: it keeps its width although the window has become 100
    // wider.
    for (QWidget* w : std::initializer_list<QWidget*>{
             form->button1, form->label1, form->menuStrip1, form->textBox1, form->textBox2,
             form->button2, form->button5, form->radioButton1, form->label3})
        EXPECT_EQ(w->geometry(), before[w]) << w->objectName().toStdString();
    EXPECT_EQ(form->radioButton3->geometry(), radio3) << "inside the frame nothing moves";

    // Going back must restore each rectangle exactly, which fails if the positions are worked out
    // from the last size and small errors add up.
    form->resize(start);
    QApplication::processEvents();
    for (const auto& [w, r] : before) EXPECT_EQ(w->geometry(), r) << w->objectName().toStdString();
}

TEST_F(WindowLayout, KeyboardFocusFollowsTheLayoutOrder) {
    build();
    for (QLineEdit* box : {form->textBox1, form->textBox2, form->textBox3, form->textBox4,
                           form->textBox5, form->textBox6})
        box->setEnabled(true);  // as with a project open
    const QStringList expected = {
        "button1",  "checkedListBox1", "textBox1",     "textBox2",     "button2",
        "button3",  "button4",         "button5",      "radioButton1", "radioButton2",
        "textBox3", "textBox4",        "textBox5",     "button7",      "button8",
        "button9",  "button10",        "button11",     "button12",     "textBox6",
        "button13", "button15",        "radioButton3", "radioButton4"};
    QStringList order;
    QWidget* w = form->button1;
    do {
        // The chain links all widgets, also those that Tab skips: disabled ones, ones without Tab
        // focus and those in other windows such as menus. The walk must sort them out itself.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->window() == form.get())
            order << w->objectName();
        // The chain is a ring, so the walk ends when it is back at button1. The limit of 100 names
        // stops it if the ring has closed without that button.
        w = w->nextInFocusChain();
    } while (w != form->button1 && order.size() < 100);
    // Only controls of our own (Qt adds inner widgets such as scroll bars without names).
    order.removeIf([](const QString& name) { return name.isEmpty() || name.startsWith("qt_"); });
    EXPECT_EQ(order, expected);
    // Not part of the order at all, even though they are enabled or visible.
    for (QWidget* quiet : std::initializer_list<QWidget*>{form->label1, form->pictureBox1,
                                                          form->groupBox1, form->menuStrip1})
        EXPECT_FALSE(quiet->focusPolicy() & Qt::TabFocus) << quiet->objectName().toStdString();
}

// Tab and Shift+Tab as the operator presses them, round the window from
// "Profile", whichever radio button of each pair is selected. (Qt's own rule
// lets Tab into a radio group at its selected button only.)
struct TabCase {
    const char* description;
    // False takes the six text boxes out of the round, as Tab passes over disabled widgets.
    bool boxesAvailable;  // as with a project open
    bool noPoz;           // "NoPoz" selected instead of "Poz"
    bool lowerScale;      // the lower "Scale Track" button selected
};

// GoogleTest finds this overload through the parameter's namespace and prints the description in
// place of the raw bytes of the struct.
void PrintTo(const TabCase& c, std::ostream* os) {
    *os << c.description;
}

class TabKey : public FormTest, public ::testing::WithParamInterface<TabCase> {
  protected:
    // The name of the control with the focus after each press, starting with the
    // one that has it.
    QStringList presses(Qt::Key key, int count) {
        QStringList names;
        for (int i = 0; i < count; ++i) {
            QWidget* focused = QApplication::focusWidget();
            // Noted before the key is sent, so the first name is the starting control, and where
            // the last press leads is not recorded.
            names << (focused ? focused->objectName() : QStringLiteral("<none>"));
            // Sent to the control that has the focus, as real keys are; the form takes the key if
            // nothing has it.
            QTest::keyClick(focused ? focused : form.get(), key);
        }
        return names;
    }
};

TEST_P(TabKey, ReachesEveryControlWithATabIndexInThatOrder) {
    const TabCase& c = GetParam();
    build();
    if (c.noPoz) form->radioButton2->setChecked(true);
    if (c.lowerScale) form->radioButton4->setChecked(true);
    // After the radio buttons: every handler shows the workflow's availability again.
    for (QLineEdit* box : {form->textBox1, form->textBox2, form->textBox3, form->textBox4,
                           form->textBox5, form->textBox6})
        box->setEnabled(c.boxesAvailable);
    // Focus moves only in an active window. Without one focusWidget() may be null and the rounds
    // below would mean nothing, so the test stops here if activation fails.
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    QStringList expected = {"button1",      "checkedListBox1", "textBox1",     "textBox2",
                            "button2",      "button3",         "button4",      "button5",
                            "radioButton1", "radioButton2",    "textBox3",     "textBox4",
                            "textBox5",     "button7",         "button8",      "button9",
                            "button10",     "button11",        "button12",     "textBox6",
                            "button13",     "button15",        "radioButton3", "radioButton4"};
    // The names starting with "text" are exactly the six boxes, which leaves 18 of the 24
    // controls.
    if (!c.boxesAvailable) expected.removeIf([](const QString& n) { return n.startsWith("text"); });

    form->button1->setFocus(Qt::TabFocusReason);
    // One round and back to the start.
    EXPECT_EQ(presses(Qt::Key_Tab, int(expected.size()) + 1), expected + QStringList{"button1"});

    QStringList backwards = expected;
    // The first element stays in place and the rest is turned round: a, b, c becomes a, c, b,
    // because Shift+Tab from the first control goes to the last.
    std::reverse(backwards.begin() + 1, backwards.end());
    // Needed again: the last press of the first round has already moved the focus on from button1.
    form->button1->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(presses(Qt::Key_Backtab, int(expected.size()) + 1),
              backwards + QStringList{"button1"});
    // Passing through a radio button does not select it.
    EXPECT_EQ(form->radioButton2->isChecked(), c.noPoz);
    // Arrow keys and clicks select a radio button, while Tab must only pass over it, so both pairs
    // still show what the case set.
    EXPECT_EQ(form->radioButton4->isChecked(), c.lowerScale);
}

// The cases vary which button of each pair is selected, because Qt's own rule would enter the
// group at that button and skip the other one.
INSTANTIATE_TEST_SUITE_P(
    Selections, TabKey,
    ::testing::Values(TabCase{"the buttons selected at start", true, false, false},
                      TabCase{"the second button of each pair selected", true, true, true},
                      TabCase{"the boxes unavailable before a project is open", false, false,
                              true}));

TEST_F(WindowLayout, CarriesTheProgramIconInEverySizeRendered) {
    build();
    const QIcon icon = form->windowIcon();
    ASSERT_FALSE(icon.isNull());
    // The sizes are looked up in the icon itself, since pixmap() would scale a neighbouring size
    // and hide a missing one.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
    // The traces stand on the dark rounded square, not on nothing.
    const QImage small = icon.pixmap(QSize(32, 32)).toImage();
    // The centre must be fully opaque, and the point near the top edge must be dark: a grey value
    // below 96 on a scale up to 255.
    EXPECT_EQ(qAlpha(small.pixel(16, 16)), 255);
    EXPECT_LT(qGray(small.pixel(16, 4)), 96);
}

// Buttons, labels and text boxes stand on the theme's lightest control colour.
// Their text must read on it at 4.5:1 or better in any theme, and in a light
// theme every colour stays the theme's own.
struct ThemeCase {
    const char* description;
    // A function and not a finished palette, so that it is called inside the running test, when
    // the application and its style exist.
    std::function<QPalette()> palette;
};

void PrintTo(const ThemeCase& c, std::ostream* os) {
    *os << c.description;
}

// Gives the standard palette of whatever style the application is running with.
QPalette fusionLight() {
    return QApplication::style()->standardPalette();
}

// The "darker" colour scheme of the Qt settings tool: white text, Light a mid-grey.
QPalette darker() {
    QPalette p;
    // Sets ten roles for one colour group; roles not named here keep their default. White on the
    // Light colour #979797 has a contrast of about 2.9:1, below the 4.5:1 asked for, so this theme
    // forces a change of text colour.
    const auto set = [&p](QPalette::ColorGroup g, const char* windowText, const char* text) {
        p.setColor(g, QPalette::WindowText, QColor(windowText));
        p.setColor(g, QPalette::Button, QColor("#424245"));
        p.setColor(g, QPalette::Light, QColor("#979797"));
        p.setColor(g, QPalette::Midlight, QColor("#5e5c5b"));
        p.setColor(g, QPalette::Dark, QColor("#302f2e"));
        p.setColor(g, QPalette::Mid, QColor("#4a4947"));
        p.setColor(g, QPalette::Text, QColor(text));
        p.setColor(g, QPalette::ButtonText, QColor(text));
        p.setColor(g, QPalette::Base, QColor("#3d3d3d"));
        p.setColor(g, QPalette::Window, QColor("#222020"));
    };
    set(QPalette::Active, "#ffffff", "#ffffff");
    set(QPalette::Inactive, "#ffffff", "#ffffff");
    set(QPalette::Disabled, "#808080", "#808080");
    return p;
}

// A dark theme whose Light is dark too: its white text already reads.
QPalette darkOnDark() {
    QPalette p = darker();
    // White on #2a2a2a reads at about 14:1, so here the text colour must stay as the theme has it.
    for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::Light, QColor("#2a2a2a"));
    return p;
}

class Theme : public FormTest, public ::testing::WithParamInterface<ThemeCase> {
  protected:
    // The palette belongs to the whole application. It is saved here and restored in TearDown(),
    // which runs after a failed ASSERT too, so a dark theme does not leak into later tests.
    void SetUp() override { saved_ = QApplication::palette(); }
    void TearDown() override { QApplication::setPalette(saved_); }

  private:
    QPalette saved_;
};

TEST_P(Theme, TextOnTheLightestColourReadsAtFourAndAHalfToOne) {
    const QPalette theme = GetParam().palette();
    // Set before build(), so that the window is made under this theme and works out its colours
    // from it.
    QApplication::setPalette(theme);
    build();
    for (const auto& c : kControls) {
        QWidget* w = find<QWidget>(c.name);
        ASSERT_NE(w, nullptr);
        if (qobject_cast<QRadioButton*>(w)) continue;  // they keep the theme's colours
        const QPalette& p = w->palette();
        // Buttons, labels and text boxes draw with different roles, so each widget is asked which
        // ones it uses rather than assuming one pair.
        const auto fg = w->foregroundRole(), bg = w->backgroundRole();
        for (auto g : {QPalette::Active, QPalette::Inactive}) {
            EXPECT_EQ(p.color(g, bg), theme.color(g, QPalette::Light)) << c.name;
            // The theme's own colour for the same role, from before any adjustment by the window.
            const QColor text = theme.color(g, fg);
            const double ratio = contrastRatio(p.color(g, fg), p.color(g, bg));
            EXPECT_GE(ratio, 4.5) << c.name << " reads at " << ratio << ":1";
            // A theme text colour that already reads is left alone.
            if (contrastRatio(text, theme.color(g, QPalette::Light)) >= 4.5) {
                EXPECT_EQ(p.color(g, fg), text) << c.name;
            }
        }
        // Unavailable text stays dimmed, but no dimmer than the theme meant it.
        const double meant =
            contrastRatio(theme.color(QPalette::Disabled, fg), theme.color(QPalette::Disabled, bg));
        const double now =
            contrastRatio(p.color(QPalette::Disabled, fg), p.color(QPalette::Disabled, bg));
        // Capped at 4.5, so a theme that meant 6:1 is content with 4.5:1, while one that meant 3:1
        // still needs 3:1. The 0.01 absorbs the rounding of colours to whole steps.
        EXPECT_GE(now, std::min(meant, 4.5) - 0.01) << c.name;
        // The other limit: unavailable text must have strictly less contrast than available text,
        // or the two could not be told apart.
        EXPECT_LT(now, contrastRatio(p.color(QPalette::Active, fg), p.color(QPalette::Active, bg)))
            << c.name << " looks available when it is not";
    }
}

// The second theme needs its text changed and the third must be left alone, so a rule that always
// or never adjusts fails one of them.
INSTANTIATE_TEST_SUITE_P(Themes, Theme,
                         ::testing::Values(ThemeCase{"light", fusionLight},
                                           ThemeCase{"dark, Light a mid-grey", darker},
                                           ThemeCase{"dark, Light dark as well", darkOnDark}));

// The entries "Generate apart" and "Generate all in one" run their command on a
// click and open their sub-menu when the pointer rests on them.
class GenerateEntry : public FormTest {
  protected:
    void SetUp() override {
        // Without position files each Generate command stops at once, after it
        // has written its choice into the control file.
        root.writeFile("In/7/.keep", "");
        build();
        // The project must be opened while its folder exists. Only then is the folder taken away,
        // and .keep goes first because rmdir() removes empty folders only.
        openProject("7");
        QFile(paths.inProject(7) + "/.keep").remove();
        QDir().rmdir(paths.inProject(7));
        // Drops any message from opening the project, so a test can count those of its own
        // command.
        sink.boxes.clear();
    }

    // Opens "Picture" and then "Generate", as the pointer would.
    void openGenerateMenu() {
        // popup() returns at once, unlike exec(), so the test can go on acting while the menu is
        // open.
        form->pictureMenu->popup(form->mapToGlobal(QPoint(120, 30)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->pictureMenu));
        // Making the entry active opens its sub-menu, though not necessarily at once; hence the
        // wait that follows.
        form->pictureMenu->setActiveAction(form->MenuItem2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->generateMenu->isVisible(); }));
    }

    std::string slots9and10() const {
        const auto l = controlFile(7);
        // The tests expect 1,1 from "Generate all in one", 0,1 from "Generate apart" and 0,0 from
        // the latter's "Without first duration". A control file of another length gives a text
        // that matches none of these, instead of an index out of range.
        return l.size() == 12 ? l[9] + "," + l[10] : "no control file";
    }
};

TEST_F(GenerateEntry, ARealClickOnTheEntryRunsItsCommandAndClosesTheMenus) {
    // Running the other command first leaves 1,1 in the control file, so the 0,1 expected further
    // down can come only from the click.
    trigger("generateAllInOneToolStripMenuItem");
    ASSERT_EQ(slots9and10(), "1,1");
    ASSERT_FALSE(state().flmer);
    sink.boxes.clear();

    openGenerateMenu();
    const QPoint entry =
        form->generateMenu->actionGeometry(form->generateToolStripMenuItem).center();
    // The position is relative to the menu, as actionGeometry() gives it. A plain QMenu answers a
    // click on an entry with a sub-menu by opening that and does not trigger the action, so a real
    // press and release is needed to show the difference.
    QTest::mouseClick(form->generateMenu, Qt::LeftButton, {}, entry);
    waitUntilIdle();

    EXPECT_EQ(slots9and10(), "0,1");
    EXPECT_FALSE(state().flmer) << "a Generate that stopped early offers no Merge";
    // Checked with an ASSERT because the next line reads the first message.
    ASSERT_EQ(sink.boxes.size(), 1u) << "the command ran up to the missing position files";
    EXPECT_TRUE(sink.boxes[0].text.contains(displayPath(paths.inProject(7))));
    QTest::qWait(50);  // a sub-menu opened by the press must not come back
    EXPECT_FALSE(form->generateApartMenu->isVisible());
    EXPECT_FALSE(form->generateMenu->isVisible());
    EXPECT_FALSE(form->pictureMenu->isVisible());
}

TEST_F(GenerateEntry, EnterOnTheEntryRunsItsCommand) {
    openGenerateMenu();
    form->generateMenu->setActiveAction(form->generateAllInOneToolStripMenuItem);
    // Return on such an entry would by default just open the sub-menu, so the control file has to
    // show that the command ran.
    QTest::keyClick(form->generateMenu, Qt::Key_Return);
    waitUntilIdle();
    EXPECT_EQ(slots9and10(), "1,1");
    EXPECT_FALSE(form->generateMenu->isVisible());
}

TEST_F(GenerateEntry, RestingOnTheEntryOpensTheSubMenuWithoutRunningTheCommand) {
    // Puts 1,1 in the control file as a known start. Had resting on "Generate apart" run its
    // command, the file would read 0,1 afterwards.
    trigger("generateAllInOneToolStripMenuItem");
    openGenerateMenu();
    form->generateMenu->setActiveAction(form->generateToolStripMenuItem);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->generateApartMenu->isVisible(); }));
    EXPECT_EQ(slots9and10(), "1,1");

    // The sub-menu's own entry is an ordinary command.
    const QPoint entry =
        form->generateApartMenu->actionGeometry(form->wthoutFirstDurationToolStripMenuItem)
            .center();
    QTest::mouseClick(form->generateApartMenu, Qt::LeftButton, {}, entry);
    waitUntilIdle();
    // The first slot went to 0 for "apart" and the second to 0 for the variant without the first
    // duration, so this click ran the sub-menu's command and not that of the entry above it.
    EXPECT_EQ(slots9and10(), "0,0");
    EXPECT_FALSE(state().flmer) << "a Generate that stopped early offers no Merge";
}

}  // namespace
