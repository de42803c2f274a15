// The window's build: the controls and the menu entries from their tables,
// the layout scaled by the font cell and kept by anchors, what a screen reader
// is told of each control, and the keyboard's way into the menus.

#include "window/form1.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <cmath>
#include <new>
#include <variant>

#include "fs/kemdra_error.h"
#include "window/checked_list_box.h"
#include "window/generate_menu.h"
#include "window/icon/kemdra_icon.h"
#include "window/number_box.h"
#include "window/picture_box.h"
#include "window/window_look.h"

namespace {

// The layout is drawn for a font cell of 8 x 16 pixels.
constexpr double kCellWidth = 8.0;
constexpr double kCellHeight = 16.0;
constexpr int kClientWidth = 722;
constexpr int kClientHeight = 451;
// The menu bar spans the window's width; its titles stand a little below its top.
constexpr int kMenuBarHeight = 31;
constexpr int kMenuTitleTop = 5;
// The cell's width is the mean advance of the letters.
constexpr QLatin1StringView kLetters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");

// Edges of the window whose distance a control keeps on resize; InFrame puts a
// control into the frame groupBox1, placed relative to it.
enum Anchor { Top = 1, Bottom = 2, Left = 4, Right = 8, InFrame = 16 };
constexpr int TL = Top | Left;
constexpr int BL = Bottom | Left;

// One control: its member, object name, text, place and size in layout units,
// anchors, one setting of its kind (a box's maximum length, a radio button's
// or a label's start: 1 checked or centred), and its handler.
using Member = std::variant<QPushButton * Form1::*, QLabel * Form1::*, NumberBox * Form1::*,
                            QRadioButton * Form1::*, CheckedListBox * Form1::*,
                            PictureBox * Form1::*, QGroupBox * Form1::*, ProgressBar * Form1::*>;
struct Control {
    Member member;
    const char* name;
    const char* text;
    QRect place;
    int anchors;
    int setting = 0;
    void (Form1::*handler)() = nullptr;  // on a click, a text change or a change of check
};

// In the order they are built, which is also the order they stand in front of
// one another: the panel on the menu bar's row stands in front of the bar.
// clang-format off
const Control kControls[] = {
    {&Form1::button1, "button1", "Profile", {5, 5, 60, 26}, TL, 0, &Form1::button1_Click},
    {&Form1::label1, "label1", "000", {71, 10, 35, 18}, TL, 1},
    {&Form1::checkedListBox1, "checkedListBox1", "", {5, 40, 101, 251}, Top | Bottom | Left},
    {&Form1::pictureBox1, "pictureBox1", "", {115, 40, 600, 400}, Top | Bottom | Left | Right},
    {&Form1::textBox1, "textBox1", "1500", {487, 7, 43, 24}, TL, 32767, &Form1::textBox1_TextChanged},
    {&Form1::textBox2, "textBox2", "50", {651, 5, 35, 24}, TL, 32767, &Form1::textBox2_TextChanged},
    {&Form1::label2, "label2", "V, m/s", {430, 9, 55, 18}, TL},
    {&Form1::label3, "label3", "Step, cm", {577, 7, 71, 18}, TL},
    {&Form1::button2, "button2", ">", {533, 0, 20, 21}, TL, 0, &Form1::button2_Click},
    {&Form1::button3, "button3", "<", {533, 18, 20, 21}, TL, 0, &Form1::button3_Click},
    {&Form1::button4, "button4", ">", {690, -2, 20, 21}, TL, 0, &Form1::button4_Click},
    {&Form1::button5, "button5", "<", {690, 16, 20, 21}, TL, 0, &Form1::button5_Click},
    {&Form1::radioButton1, "radioButton1", "Poz", {338, 4, 51, 18}, TL, 1, &Form1::radioButton1_CheckedChanged},
    {&Form1::radioButton2, "radioButton2", "NoPoz", {338, 21, 70, 18}, TL, 0, &Form1::radioButton2_CheckedChanged},
    {&Form1::textBox3, "textBox3", "600", {46, 318, 43, 24}, BL, 32, &Form1::textBox3_TextChanged},
    {&Form1::textBox4, "textBox4", "450", {46, 343, 43, 24}, BL, 32, &Form1::textBox4_TextChanged},
    {&Form1::textBox5, "textBox5", "250", {46, 368, 43, 24}, BL, 32, &Form1::textBox5_TextChanged},
    {&Form1::button7, "button7", "<", {25, 318, 20, 21}, BL, 0, &Form1::button7_Click},
    {&Form1::button8, "button8", ">", {89, 318, 20, 21}, BL, 0, &Form1::button8_Click},
    {&Form1::button9, "button9", "<", {25, 343, 20, 21}, BL, 0, &Form1::button9_Click},
    {&Form1::button10, "button10", "<", {25, 368, 20, 21}, BL, 0, &Form1::button10_Click},
    {&Form1::button11, "button11", ">", {89, 343, 20, 21}, BL, 0, &Form1::button11_Click},
    {&Form1::button12, "button12", ">", {89, 368, 20, 21}, BL, 0, &Form1::button12_Click},
    {&Form1::label4, "label4", "X", {5, 323, 18, 18}, BL},
    {&Form1::label5, "label5", "Y", {5, 348, 17, 18}, BL},
    {&Form1::label6, "label6", "Y0", {0, 373, 26, 18}, BL},
    {&Form1::textBox6, "textBox6", "1", {46, 393, 24, 24}, BL, 32767, &Form1::textBox6_TextChanged},
    {&Form1::button13, "button13", "<", {25, 393, 20, 21}, BL, 0, &Form1::button13_Click},
    {&Form1::button15, "button15", ">", {70, 393, 20, 21}, BL, 0, &Form1::button15_Click},
    {&Form1::label7, "label7", "Y*", {0, 398, 26, 18}, BL},
    {&Form1::groupBox1, "groupBox1", "", {89, 393, 20, 61}, BL},
    {&Form1::radioButton3, "radioButton3", "", {3, 7, 14, 13}, BL | InFrame, 1, &Form1::radioButton3_CheckedChanged},
    {&Form1::radioButton4, "radioButton4", "", {3, 30, 14, 13}, BL | InFrame, 0, &Form1::radioButton4_CheckedChanged},
    {&Form1::label8, "label8", "Scale Track", {3, 420, 87, 18}, BL},
    // Shown over the foot of the picture view only while a long command runs.
    {&Form1::progressBar1, "progressBar1", "", {135, 404, 560, 24}, Bottom | Left | Right},
};
// clang-format on

// One menu entry: its member, object name, text, the menu it stands in (none:
// the menu bar), the menu it opens with that menu's least width, its command
// and the field of Availability it follows. The '&' in a text marks its
// underlined letter, one of its own in each menu; the rest is the text shown.
struct Entry {
    QAction* Form1::*action;
    const char* name;
    const char* text;
    QMenu* Form1::*in;
    QMenu* Form1::*opens;
    int width;
    void (Form1::*command)();
    bool Availability::*available = nullptr;  // the field it follows; none: always usable
};
// clang-format off
const Entry kEntries[] = {
    {&Form1::toolStripMenuItem1, "toolStripMenuItem1", "-                           -", nullptr, nullptr, 0, nullptr},  // a spacer over the list
    {&Form1::pictureToolStripMenuItem, "pictureToolStripMenuItem", "&Picture", nullptr, &Form1::pictureMenu, 160, nullptr, &Availability::picture},
    {&Form1::MenuItem2, "MenuItem2", "&Generate", &Form1::pictureMenu, &Form1::generateMenu, 180, nullptr, &Availability::generate},
    {&Form1::viewToolStripMenuItem, "viewToolStripMenuItem", "&View input file", &Form1::generateMenu, nullptr, 0, &Form1::viewToolStripMenuItem_Click, &Availability::generate},
    {&Form1::generateToolStripMenuItem, "generateToolStripMenuItem", "Generate &apart", &Form1::generateMenu, &Form1::generateApartMenu, 200, &Form1::generateToolStripMenuItem_Click, &Availability::generate},
    {&Form1::wthoutFirstDurationToolStripMenuItem, "wthoutFirstDurationToolStripMenuItem", "&Without first duration", &Form1::generateApartMenu, nullptr, 0, &Form1::wthoutFirstDurationToolStripMenuItem_Click, &Availability::generate},
    {&Form1::generateAllInOneToolStripMenuItem, "generateAllInOneToolStripMenuItem", "Generate all in &one", &Form1::generateMenu, &Form1::generateAllInOneMenu, 200, &Form1::generateAllInOneToolStripMenuItem_Click, &Availability::generate},
    {&Form1::toolStripMenuItem2, "toolStripMenuItem2", "&Without first duration", &Form1::generateAllInOneMenu, nullptr, 0, &Form1::toolStripMenuItem2_Click, &Availability::generate},
    {&Form1::MenuItem3, "MenuItem3", "&Edit", &Form1::pictureMenu, nullptr, 0, &Form1::toolStripMenuItem3_Click, &Availability::edit},
    {&Form1::MenuItem4, "MenuItem4", "&Merge", &Form1::pictureMenu, nullptr, 0, &Form1::toolStripMenuItem4_Click, &Availability::merge},
    {&Form1::MenuItem5, "MenuItem5", "Move to &archive", &Form1::pictureMenu, nullptr, 0, &Form1::toolStripMenuItem5_Click, &Availability::moveToArchive},
    {&Form1::deleteSelectedToolStripMenuItem, "deleteSelectedToolStripMenuItem", "&Delete selected", &Form1::pictureMenu, nullptr, 0, &Form1::deleteSelectedToolStripMenuItem_Click, &Availability::deleteSelected},
    {&Form1::MenuItem6, "MenuItem6", "E&xit", &Form1::pictureMenu, nullptr, 0, &Form1::toolStripMenuItem6_Click, &Availability::exit},
    {&Form1::configToolStripMenuItem, "configToolStripMenuItem", "&Config", nullptr, &Form1::configMenu, 100, nullptr, &Availability::config},
    {&Form1::saveToolStripMenuItem, "saveToolStripMenuItem", "&Save1", &Form1::configMenu, nullptr, 0, &Form1::saveToolStripMenuItem_Click},
    {&Form1::loadToolStripMenuItem, "loadToolStripMenuItem", "&Load1", &Form1::configMenu, nullptr, 0, &Form1::loadToolStripMenuItem_Click},
    {&Form1::save2ToolStripMenuItem, "save2ToolStripMenuItem", "Save&2", &Form1::configMenu, nullptr, 0, &Form1::save2ToolStripMenuItem_Click},
    {&Form1::load2ToolStripMenuItem, "load2ToolStripMenuItem", "L&oad2", &Form1::configMenu, nullptr, 0, &Form1::load2ToolStripMenuItem_Click},
    {&Form1::referenceToolStripMenuItem, "referenceToolStripMenuItem", "&Help", nullptr, &Form1::helpMenu, 0, nullptr, &Availability::help},
    {&Form1::descriptionToolStripMenuItem, "descriptionToolStripMenuItem", "&Description", &Form1::helpMenu, nullptr, 0, &Form1::descriptionToolStripMenuItem_Click},
    {&Form1::aboutTheProgramToolStripMenuItem, "aboutTheProgramToolStripMenuItem", "&About the program", &Form1::helpMenu, nullptr, 0, &Form1::aboutTheProgramToolStripMenuItem_Click},
};
// clang-format on

// What a screen reader says of each control: its name, where the control's own
// text does not name it (the boxes after their labels, the step buttons after
// their box and direction, the frame's radio buttons after what they choose),
// and what it does.
struct Spoken {
    const char* name;
    const char* accessibleName;
    const char* description;
};
// clang-format off
const Spoken kSpoken[] = {
    {"button1", "Profile", "Lists the survey projects of the In folder"},
    {"label1", "Open project", "The number of the open project, 000 when none is open"},
    {"checkedListBox1", "Projects, position files and pictures", "Return opens the selected entry as a double-click does; Space ticks it"},
    {"pictureBox1", "Picture view", ""},  // describes the picture it shows itself
    {"menuStrip1", "Menu bar", "F10 opens the first menu"},
    {"textBox1", "V, m/s", "Wave velocity, metres per second"},
    {"textBox2", "Step, cm", "Distance between two positions, centimetres"},
    {"textBox3", "X", "Picture width, pixels"},
    {"textBox4", "Y", "Picture height, pixels"},
    {"textBox5", "Y0", "Height of the reference line above the lower picture edge, pixels"},
    {"textBox6", "Y*", "Vertical exaggeration of depths"},
    {"button2", "V, m/s up", "Adds 100 to V, m/s"},
    {"button3", "V, m/s down", "Takes 100 from V, m/s"},
    {"button4", "Step, cm up", "Adds 5 to Step, cm"},
    {"button5", "Step, cm down", "Takes 5 from Step, cm"},
    {"button8", "X up", "Adds 50 to X"},
    {"button7", "X down", "Takes 50 from X"},
    {"button11", "Y up", "Adds 50 to Y"},
    {"button9", "Y down", "Takes 50 from Y"},
    {"button12", "Y0 up", "Adds 50 to Y0"},
    {"button10", "Y0 down", "Takes 50 from Y0"},
    {"button15", "Y* up", "Adds 1 to Y*"},
    {"button13", "Y* down", "Takes 1 from Y* (a result of 0 becomes 1)"},
    {"radioButton1", "Poz", "Places each position by the position counter of its records"},
    {"radioButton2", "NoPoz", "Places the positions one step apart, one per position file"},
    {"groupBox1", "Scale Track", "How the survey track is drawn"},
    {"radioButton3", "Track without vertical exaggeration", "Scale Track off: the track keeps its own scale"},
    {"radioButton4", "Track exaggerated by Y*", "Scale Track on: the track's vertical component is multiplied by Y*"},
    {"progressBar1", "Progress", "How far the running command has got"},
    {"buttonCancel", "Cancel", "Stops the running command at its next position file or picture (Esc)"},
};
// clang-format on

// The labels that name a box, so that a reader finds the label beside it.
const struct {
    QLabel* Form1::*label;
    NumberBox* Form1::*box;
} kBuddies[] = {
    {&Form1::label2, &Form1::textBox1}, {&Form1::label3, &Form1::textBox2},
    {&Form1::label4, &Form1::textBox3}, {&Form1::label5, &Form1::textBox4},
    {&Form1::label6, &Form1::textBox5}, {&Form1::label7, &Form1::textBox6},
};

// The window and the picture view are plain widgets, which a screen reader would
// take for a filler: it is told they are the program's window and a picture.
QAccessibleInterface* accessibleKind(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* const w = static_cast<QWidget*>(object);
    if (className == QLatin1String("Form1")) return new QAccessibleWidget(w, QAccessible::Window);
    if (className == QLatin1String("PictureBox"))
        return new QAccessibleWidget(w, QAccessible::Graphic);
    return nullptr;
}

// Builds a control of its kind with its text and its one setting.
template <class W>
W* make(W*, QWidget* parent, const Control& c) {
    W* w = nullptr;
    if constexpr (std::is_constructible_v<W, QString, QWidget*>)
        w = new W(QString::fromUtf8(c.text), parent);
    else
        w = new W(parent);
    if constexpr (std::is_same_v<W, QLabel>)
        w->setAlignment(c.setting ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    if constexpr (std::is_same_v<W, NumberBox>) {
        w->setAlignment(Qt::AlignCenter);
        w->setMaxLength(c.setting);
    }
    if constexpr (std::is_same_v<W, QRadioButton>) w->setChecked(c.setting != 0);
    if constexpr (std::is_same_v<W, ProgressBar>) {
        w->setAlignment(Qt::AlignCenter);
        w->hide();
    }
    if constexpr (std::is_same_v<W, PictureBox> || std::is_same_v<W, QGroupBox>)
        w->setFocusPolicy(Qt::NoFocus);
    if constexpr (std::is_same_v<W, QPushButton> || std::is_same_v<W, QLabel> ||
                  std::is_same_v<W, NumberBox>)
        onLightestColour(w);
    return w;
}

}  // namespace

Form1::Form1(const QString& workRoot, const QString& picturesFolder, Launcher& launcher,
             MessageSink& sink, const NumberFormat& format, QWidget* parent)
    : QWidget(parent),
      sink_(sink),
      launcher_(launcher),
      worker_(sink, launcher),
      progress_(
          worker_, [this] { commandBegins(); }, [this] { offerCancel(false); }),
      wf_(workRoot, picturesFolder, format, worker_, worker_, &progress_) {
    static const bool kindsKnown = [] {
        QAccessible::installFactory(accessibleKind);
        return true;
    }();
    (void)kindsKnown;
    InitializeComponent();
    checkedListBox1->setSortingEnabled(true);
    // What a kill or a power cut of an earlier run left half done: temporary
    // files are removed and an interrupted archiving or deletion is finished.
    run([&] { wf_.recoverInterrupted(); });
    run([&] { wf_.listPictures(wf_.state().aPath); });
}

Form1::~Form1() {
    // A command still running when the window goes (the application quits
    // around the refused close) stops at its next position file or picture.
    progress_.cancel();
    worker_.waitForEnd();
}

void Form1::InitializeComponent() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kemdra"));
    setFont(windowFont());
    setWindowIcon(kemdraIcon());
    setLayoutDirection(Qt::LeftToRight);
    measureCell();
    // The menu bar first, so that the panel controls on its row stand in front of it.
    buildMenuBar();
    buildControls();
    buildViewKeys();
    describeControls();
    progress_.showOn(progressBar1);
    resize(designClient_);
    applyLayout();
    showAvailability();
    wireEvents();
}

void Form1::measureCell() {
    const QFontMetricsF metrics(font());
    const double cellWidth =
        std::round(metrics.horizontalAdvance(kLetters) / double(kLetters.size()));
    const double cellHeight = std::ceil(metrics.height());
    scaleX_ = cellWidth > 0 ? cellWidth / kCellWidth : 1.0;
    scaleY_ = cellHeight > 0 ? cellHeight / kCellHeight : 1.0;
    designClient_ = scaled(QRect(0, 0, kClientWidth, kClientHeight)).size();
}

void Form1::buildMenuBar() {
    menuStrip1 = new QMenuBar(this);
    menuStrip1->setObjectName(QStringLiteral("menuStrip1"));
    menuStrip1->setNativeMenuBar(false);
    // Owned by the window, so that it outlives the bar that uses it.
    auto* barStyle = new MenuBarStyle(int(std::lround(kMenuTitleTop * scaleY_)));
    barStyle->setParent(this);
    menuStrip1->setStyle(barStyle);
    buildMenus();
    placements_.push_back({menuStrip1, QRect(0, 0, kClientWidth, kMenuBarHeight), TL});
    // The keyboard reaches the menus as in any desktop program: F10, Alt alone,
    // or Alt with a title's underlined letter.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setObjectName(QStringLiteral("menuBarShortcut"));
    connect(f10, &QShortcut::activated, this, &Form1::openMenuBar);
    menuStrip1->installEventFilter(this);
}

void Form1::buildControls() {
    // Keyboard focus goes in the order of the table; labels, the view, the frame
    // and the progress bar take none.
    QWidget* previous = nullptr;
    tabOrder_.clear();
    for (const Control& c : kControls) {
        QWidget* const parent = (c.anchors & InFrame) ? static_cast<QWidget*>(groupBox1) : this;
        QWidget* const w = std::visit(
            [&](auto member) -> QWidget* { return this->*member = make(this->*member, parent, c); },
            c.member);
        w->setObjectName(QLatin1String(c.name));
        placements_.push_back({w, c.place, c.anchors});
        if (w->focusPolicy() == Qt::NoFocus) continue;
        if (previous) setTabOrder(previous, w);
        previous = w;
        tabOrder_.push_back(w);
    }
    boxes_ = {textBox1, textBox2, textBox3, textBox4, textBox5, textBox6};
    // Above the right end of the progress bar, over the picture view, so that
    // no other control moves; shown only while a Generate or "Merge" processes.
    // It takes no focus: Esc is the keyboard's way, and a focus it held would
    // go on to the panel when it hides.
    buttonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    buttonCancel->setFocusPolicy(Qt::NoFocus);
    onLightestColour(buttonCancel);
    buttonCancel->hide();
    buttonCancel->setEnabled(false);
    placements_.push_back({buttonCancel, QRect(605, 376, 90, 26), Bottom | Right});
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape_->setObjectName(QStringLiteral("cancelShortcut"));
    escape_->setEnabled(false);
}

void Form1::buildViewKeys() {
    // The keys of every picture viewer: they reach the view wherever the focus
    // is, so that the operator can zoom while walking the list with the arrows.
    // (The keypad's keys match these too: the toolkit tries them without it.)
    struct Key {
        const char* name;
        std::initializer_list<QKeySequence> keys;
        void (PictureBox::*act)();
    };
    const Key keys[] = {
        {"zoomInShortcut",
         {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
         &PictureBox::zoomIn},
        {"zoomOutShortcut", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, &PictureBox::zoomOut},
        {"fitShortcut", {QKeySequence(Qt::CTRL | Qt::Key_0)}, &PictureBox::resetZoom},
        {"actualSizeShortcut", {QKeySequence(Qt::CTRL | Qt::Key_1)}, &PictureBox::actualSize},
        {"legendShortcut", {QKeySequence(Qt::CTRL | Qt::Key_L)}, &PictureBox::toggleLegend},
    };
    for (const Key& k : keys) {
        int n = 0;
        for (const QKeySequence& sequence : k.keys) {
            auto* shortcut = new QShortcut(sequence, this);
            shortcut->setObjectName(QString::fromLatin1(k.name) +
                                    (n++ ? QString::number(n) : QString()));
            connect(shortcut, &QShortcut::activated, pictureBox1, k.act);
        }
    }
}

void Form1::describeControls() {
    for (const Spoken& spoken : kSpoken) {
        QWidget* const w = findChild<QWidget*>(QLatin1String(spoken.name));
        w->setAccessibleName(QString::fromUtf8(spoken.accessibleName));
        if (*spoken.description) w->setAccessibleDescription(QString::fromUtf8(spoken.description));
    }
    for (const auto& b : kBuddies) (this->*b.label)->setBuddy(this->*b.box);
}

void Form1::showAvailability() {
    const Availability a = availability(wf_.state());
    for (const Entry& e : kEntries)
        if (e.available) (this->*e.action)->setEnabled(a.*e.available);
    for (const Control& c : kControls) {
        // Every button but "Profile" and every radio button belongs to the panel.
        std::visit(
            [&](auto member) {
                using W = std::remove_pointer_t<std::remove_reference_t<decltype(this->*member)>>;
                if constexpr (std::is_same_v<W, QPushButton> || std::is_same_v<W, QRadioButton>)
                    (this->*member)->setEnabled(a.panelButtons);
            },
            c.member);
    }
    button1->setEnabled(a.profile);
    checkedListBox1->setEnabled(a.list);
    pictureBox1->setEnabled(a.view);
    for (NumberBox* box : boxes_) box->setEnabled(a.boxes);
    label1->setText(wf_.state().label1);
    // A screen reader says which project is open, not only that a label is there.
    label1->setAccessibleName(QStringLiteral("Open project %1").arg(wf_.state().label1));
    if (held_) disableHeldControls();
}

void Form1::holdControls(bool hold) {
    held_ = hold;
    menuStrip1->setEnabled(!hold);
    if (!hold) return;
    // The focus leaves the controls that are switched off, so that none of
    // them hands it on; it comes back at the end.
    focusBefore_ = focusWidget();
    if (focusBefore_) focusBefore_->clearFocus();
    disableHeldControls();
}

void Form1::disableHeldControls() {
    button1->setEnabled(false);
    checkedListBox1->setEnabled(false);
    for (NumberBox* box : boxes_) box->setEnabled(false);
    for (const Control& c : kControls)
        std::visit(
            [&](auto member) {
                using W = std::remove_pointer_t<std::remove_reference_t<decltype(this->*member)>>;
                if constexpr (std::is_same_v<W, QPushButton> || std::is_same_v<W, QRadioButton>)
                    (this->*member)->setEnabled(false);
            },
            c.member);
}

void Form1::buildMenus() {
    for (const Entry& e : kEntries) {
        QWidget* const holder = e.in ? static_cast<QWidget*>(this->*e.in) : menuStrip1;
        const QString text = QString::fromUtf8(e.text);
        QAction* action = nullptr;
        if (e.opens) {
            // An entry that opens a menu is that menu's own action.
            QMenu* menu = e.opens == &Form1::generateMenu ? new GenerateMenu(text, holder)
                                                          : new QMenu(text, holder);
            menu->setObjectName(QLatin1String(e.name));
            menu->setFont(font());
            if (e.width) menu->setMinimumWidth(int(std::lround(e.width * scaleX_)));
            this->*e.opens = menu;
            action = menu->menuAction();
            if (e.in)
                (this->*e.in)->addMenu(menu);
            else
                menuStrip1->addMenu(menu);
        } else {
            action = e.in ? (this->*e.in)->addAction(text) : menuStrip1->addAction(text);
        }
        action->setObjectName(QLatin1String(e.name));
        this->*e.action = action;
    }
}

void Form1::openMenuBar() {
    if (isBusy()) return;
    for (QAction* title : menuStrip1->actions()) {
        QMenu* const menu = title->menu();
        if (!menu || !title->isEnabled() || !title->isVisible()) continue;
        menuStrip1->setActiveAction(title);
        // As the down arrow does: the first entry becomes active without opening
        // a sub-menu of its own ("Generate").
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(menu, &down);
        return;
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    // Alt alone makes the bar's first entry current, which is the spacer over the
    // list: the keyboard goes on to the first menu that opens.
    if (watched == menuStrip1 && event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::MenuBarFocusReason &&
        menuStrip1->activeAction() == toolStripMenuItem1) {
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(menuStrip1, &right);
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::wireEvents() {
    connect(checkedListBox1, &QListWidget::itemSelectionChanged, this,
            &Form1::checkedListBox1_SelectedIndexChanged);
    connect(checkedListBox1, &CheckedListBox::mouseDoubleClicked, this,
            &Form1::checkedListBox1_MouseDoubleClick);
    connect(checkedListBox1, &CheckedListBox::returnPressed, this,
            &Form1::checkedListBox1_MouseDoubleClick);
    for (const Entry& e : kEntries)
        if (e.command) connect(this->*e.action, &QAction::triggered, this, e.command);
    connect(buttonCancel, &QPushButton::clicked, this, &Form1::buttonCancel_Click);
    connect(escape_, &QShortcut::activated, this, &Form1::buttonCancel_Click);
    for (const Control& c : kControls) {
        if (!c.handler) continue;
        std::visit(
            [&](auto member) {
                auto* w = this->*member;
                using W = std::remove_pointer_t<decltype(w)>;
                if constexpr (std::is_same_v<W, QPushButton>)
                    connect(w, &QPushButton::clicked, this, c.handler);
                else if constexpr (std::is_same_v<W, NumberBox>)
                    connect(w, &QLineEdit::textChanged, this, c.handler);
                else if constexpr (std::is_same_v<W, QRadioButton>)
                    connect(w, &QRadioButton::toggled, this, c.handler);
            },
            c.member);
    }
}

QRect Form1::scaled(const QRect& r) const {
    return QRect(int(std::lround(r.x() * scaleX_)), int(std::lround(r.y() * scaleY_)),
                 int(std::lround(r.width() * scaleX_)), int(std::lround(r.height() * scaleY_)));
}

void Form1::applyLayout() {
    // Anchors keep a control's distance to the named edges as the window grows
    // or shrinks from its drawn size; controls in the frame move with the frame.
    const int dw = width() - designClient_.width();
    const int dh = height() - designClient_.height();
    for (const Placement& p : placements_) {
        QRect r = scaled(p.design);
        if (!(p.anchors & InFrame)) {
            if ((p.anchors & Bottom) && !(p.anchors & Top)) r.translate(0, dh);
            if ((p.anchors & Bottom) && (p.anchors & Top))
                r.setHeight(std::max(0, r.height() + dh));
            if ((p.anchors & Right) && !(p.anchors & Left)) r.translate(dw, 0);
            if ((p.anchors & Right) && (p.anchors & Left)) r.setWidth(std::max(0, r.width() + dw));
        }
        p.widget->setGeometry(r);
    }
}

void Form1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout();
}

void Form1::closeEvent(QCloseEvent* event) {
    // A running command holds the window until it ends.
    if (isBusy())
        event->ignore();
    else
        event->accept();
}
