#include "form1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <new>

#include "archive_store.h"
#include "checked_list_box.h"
#include "generate_menu.h"
#include "kemdra_error.h"
#include "kemdra_icon.h"
#include "picture_box.h"
#include "readable_palette.h"
#include "window_state.h"

namespace {

// The layout is drawn for a font cell of 8 x 16 pixels.
constexpr double kCellWidth = 8.0;
constexpr double kCellHeight = 16.0;
constexpr int kClientWidth = 722;
constexpr int kClientHeight = 451;

QFont windowFont() {
    const QStringList available = QFontDatabase::families();
    for (const char* family : {"MS Reference Sans Serif", "DejaVu Sans", "Liberation Sans"}) {
        if (available.contains(QLatin1String(family))) return QFont(QLatin1String(family), 10);
    }
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(10);
    return font;
}

// The titles of the menu bar sit a little below its top edge.
class MenuBarStyle : public QProxyStyle {
  public:
    explicit MenuBarStyle(int topMargin) : topMargin_(topMargin) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_MenuBarVMargin) return topMargin_;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

  private:
    int topMargin_;
};

// Buttons, labels and text boxes stand on the lightest control colour, with a
// text colour that stays readable on it in a dark theme too.
void onLightestColour(QWidget* w) {
    w->setPalette(lightestColourPalette(w->palette(), w->foregroundRole(), w->backgroundRole()));
    w->setAutoFillBackground(true);
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    onLightestColour(b);
    return b;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    onLightestColour(l);
    return l;
}

QLineEdit* makeBox(QWidget* parent, const char* name, const QString& text, int maxLength) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    e->setAlignment(Qt::AlignCenter);
    e->setMaxLength(maxLength);
    e->setEnabled(false);
    onLightestColour(e);
    return e;
}

QRadioButton* makeRadio(QWidget* parent, const char* name, const QString& text, bool checked) {
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QLatin1String(name));
    r->setChecked(checked);
    return r;
}

QAction* named(QAction* action, const char* name) {
    action->setObjectName(QLatin1String(name));
    return action;
}

// A menu that also names its entry in the menu above it.
template <class MenuType = QMenu>
QMenu* makeMenu(QWidget* parent, const char* name, const QString& title, const QFont& font) {
    auto* menu = new MenuType(title, parent);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name));
    menu->setFont(font);
    return menu;
}

}  // namespace

// While a long command runs: a wait cursor, the progress bar, and no other command.
class Form1::BusyScope {
  public:
    explicit BusyScope(Form1& form) : form_(form) {
        form_.busy_ = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        form_.progressBar1->setRange(0, 1);
        form_.progressBar1->setValue(0);
        form_.progressBar1->setFormat(QString());
        form_.progressBar1->show();
        form_.progressBar1->raise();
        form_.progressBar1->repaint();
        form_.progressClock_.invalidate();
    }
    ~BusyScope() {
        form_.progressBar1->hide();
        QApplication::restoreOverrideCursor();
        form_.busy_ = false;
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    Form1& form_;
};

Form1::Form1(const QString& workRoot, const QString& picturesFolder, Launcher& launcher,
             MessageSink& sink, const NumberFormat& format, QWidget* parent)
    : QWidget(parent),
      fmt_(format),
      sink_(sink),
      launcher_(launcher),
      proc_(workRoot, format, sink, launcher, this) {
    resetWindowState();
    InitializeComponent();
    checkedListBox1->setSortingEnabled(true);
    aPath = picturesFolder;
    // What a kill or a power cut of an earlier run left half done: temporary
    // files are removed and an interrupted archive deletion is finished.
    run([&] {
        removeStaleTemporaries(paths());
        archive::finishInterruptedPlans(paths());
    });
    run([&] { FillcheckedListBox(aPath); });
    pictureToolStripMenuItem->setEnabled(false);
}

Form1::~Form1() = default;

void Form1::InitializeComponent() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kemdra"));
    setWindowIcon(kemdraIcon());
    setFont(windowFont());
    setLayoutDirection(Qt::LeftToRight);
    const QFontMetricsF metrics(font());
    const double cellWidth =
        std::round(metrics.horizontalAdvance(
                       QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")) /
                   52.0);
    const double cellHeight = std::ceil(metrics.height());
    scaleX_ = cellWidth > 0 ? cellWidth / kCellWidth : 1.0;
    scaleY_ = cellHeight > 0 ? cellHeight / kCellHeight : 1.0;
    designClient_ = scaled(QRect(0, 0, kClientWidth, kClientHeight)).size();

    // The menu bar first, so that the panel controls on its row stand in front of it.
    menuStrip1 = new QMenuBar(this);
    menuStrip1->setObjectName(QStringLiteral("menuStrip1"));
    menuStrip1->setNativeMenuBar(false);
    // Owned by the window, so that it outlives the bar that uses it.
    auto* barStyle = new MenuBarStyle(int(std::lround(5 * scaleY_)));
    barStyle->setParent(this);
    menuStrip1->setStyle(barStyle);
    buildMenus();
    place(menuStrip1, 0, 0, 722, 31, Top | Left);

    constexpr int TL = Top | Left;
    constexpr int BL = Bottom | Left;

    button1 = makeButton(this, "button1", QStringLiteral("Profile"));
    place(button1, 5, 5, 60, 26, TL);
    label1 = makeLabel(this, "label1", QStringLiteral("000"));
    label1->setAlignment(Qt::AlignCenter);
    place(label1, 71, 10, 35, 18, TL);

    checkedListBox1 = new CheckedListBox(this);
    checkedListBox1->setObjectName(QStringLiteral("checkedListBox1"));
    place(checkedListBox1, 5, 40, 101, 251, Top | Bottom | Left);

    pictureBox1 = new PictureBox(this);
    pictureBox1->setObjectName(QStringLiteral("pictureBox1"));
    pictureBox1->setFocusPolicy(Qt::NoFocus);
    place(pictureBox1, 115, 40, 600, 400, Top | Bottom | Left | Right);

    textBox1 = makeBox(this, "textBox1", QStringLiteral("1500"), 32767);
    place(textBox1, 487, 7, 43, 24, TL);
    textBox2 = makeBox(this, "textBox2", QStringLiteral("50"), 32767);
    place(textBox2, 651, 5, 35, 24, TL);
    label2 = makeLabel(this, "label2", QStringLiteral("V, m/s"));
    place(label2, 430, 9, 55, 18, TL);
    label3 = makeLabel(this, "label3", QStringLiteral("Step, cm"));
    place(label3, 577, 7, 71, 18, TL);
    button2 = makeButton(this, "button2", QStringLiteral(">"));
    place(button2, 533, 0, 20, 21, TL);
    button3 = makeButton(this, "button3", QStringLiteral("<"));
    place(button3, 533, 18, 20, 21, TL);
    button4 = makeButton(this, "button4", QStringLiteral(">"));
    place(button4, 690, -2, 20, 21, TL);
    button5 = makeButton(this, "button5", QStringLiteral("<"));
    place(button5, 690, 16, 20, 21, TL);
    radioButton1 = makeRadio(this, "radioButton1", QStringLiteral("Poz"), true);
    place(radioButton1, 338, 4, 51, 18, TL);
    radioButton2 = makeRadio(this, "radioButton2", QStringLiteral("NoPoz"), false);
    place(radioButton2, 338, 21, 70, 18, TL);

    textBox3 = makeBox(this, "textBox3", QStringLiteral("600"), 32);
    place(textBox3, 46, 318, 43, 24, BL);
    textBox4 = makeBox(this, "textBox4", QStringLiteral("450"), 32);
    place(textBox4, 46, 343, 43, 24, BL);
    textBox5 = makeBox(this, "textBox5", QStringLiteral("250"), 32);
    place(textBox5, 46, 368, 43, 24, BL);
    button7 = makeButton(this, "button7", QStringLiteral("<"));
    place(button7, 25, 318, 20, 21, BL);
    button8 = makeButton(this, "button8", QStringLiteral(">"));
    place(button8, 89, 318, 20, 21, BL);
    button9 = makeButton(this, "button9", QStringLiteral("<"));
    place(button9, 25, 343, 20, 21, BL);
    button10 = makeButton(this, "button10", QStringLiteral("<"));
    place(button10, 25, 368, 20, 21, BL);
    button11 = makeButton(this, "button11", QStringLiteral(">"));
    place(button11, 89, 343, 20, 21, BL);
    button12 = makeButton(this, "button12", QStringLiteral(">"));
    place(button12, 89, 368, 20, 21, BL);
    label4 = makeLabel(this, "label4", QStringLiteral("X"));
    place(label4, 5, 323, 18, 18, BL);
    label5 = makeLabel(this, "label5", QStringLiteral("Y"));
    place(label5, 5, 348, 17, 18, BL);
    label6 = makeLabel(this, "label6", QStringLiteral("Y0"));
    place(label6, 0, 373, 26, 18, BL);
    textBox6 = makeBox(this, "textBox6", QStringLiteral("1"), 32767);
    place(textBox6, 46, 393, 24, 24, BL);
    button13 = makeButton(this, "button13", QStringLiteral("<"));
    place(button13, 25, 393, 20, 21, BL);
    button15 = makeButton(this, "button15", QStringLiteral(">"));
    place(button15, 70, 393, 20, 21, BL);
    label7 = makeLabel(this, "label7", QStringLiteral("Y*"));
    place(label7, 0, 398, 26, 18, BL);
    groupBox1 = new QGroupBox(this);
    groupBox1->setObjectName(QStringLiteral("groupBox1"));
    groupBox1->setFocusPolicy(Qt::NoFocus);
    place(groupBox1, 89, 393, 20, 61, BL);
    radioButton3 = makeRadio(groupBox1, "radioButton3", QString(), true);
    place(radioButton3, 3, 7, 14, 13, BL);
    radioButton4 = makeRadio(groupBox1, "radioButton4", QString(), false);
    place(radioButton4, 3, 30, 14, 13, BL);
    label8 = makeLabel(this, "label8", QStringLiteral("Scale Track"));
    place(label8, 3, 420, 87, 18, BL);

    // Shown over the foot of the picture view only while a long command runs.
    progressBar1 = new QProgressBar(this);
    progressBar1->setObjectName(QStringLiteral("progressBar1"));
    progressBar1->setTextVisible(true);
    progressBar1->setAlignment(Qt::AlignCenter);
    progressBar1->hide();
    place(progressBar1, 135, 404, 560, 24, Bottom | Left | Right);

    boxes_ = {textBox1, textBox2, textBox3, textBox4, textBox5, textBox6};

    // Keyboard focus in the order of the layout; labels, the view and the frame take none.
    tabOrder_ = {button1,  checkedListBox1, textBox1,     textBox2,     button2,      button3,
                 button4,  button5,         radioButton1, radioButton2, textBox3,     textBox4,
                 textBox5, button7,         button8,      button9,      button10,     button11,
                 button12, textBox6,        button13,     button15,     radioButton3, radioButton4};
    for (size_t i = 1; i < tabOrder_.size(); ++i) setTabOrder(tabOrder_[i - 1], tabOrder_[i]);

    resize(designClient_);
    applyLayout();
    wireEvents();
}

void Form1::buildMenus() {
    const QFont menuFont = font();
    toolStripMenuItem1 =
        named(menuStrip1->addAction(QStringLiteral("-") + QString(27, QLatin1Char(' ')) +
                                    QStringLiteral("-")),
              "toolStripMenuItem1");

    pictureMenu =
        makeMenu(menuStrip1, "pictureToolStripMenuItem", QStringLiteral("Picture"), menuFont);
    pictureMenu->setMinimumWidth(int(std::lround(160 * scaleX_)));
    menuStrip1->addMenu(pictureMenu);
    pictureToolStripMenuItem = pictureMenu->menuAction();

    generateMenu =
        makeMenu<GenerateMenu>(pictureMenu, "MenuItem2", QStringLiteral("Generate"), menuFont);
    generateMenu->setMinimumWidth(int(std::lround(180 * scaleX_)));
    pictureMenu->addMenu(generateMenu);
    MenuItem2 = generateMenu->menuAction();
    viewToolStripMenuItem =
        named(generateMenu->addAction(QStringLiteral("View input file")), "viewToolStripMenuItem");
    generateApartMenu = makeMenu(generateMenu, "generateToolStripMenuItem",
                                 QStringLiteral("Generate apart"), menuFont);
    generateApartMenu->setMinimumWidth(int(std::lround(200 * scaleX_)));
    generateMenu->addMenu(generateApartMenu);
    generateToolStripMenuItem = generateApartMenu->menuAction();
    wthoutFirstDurationToolStripMenuItem =
        named(generateApartMenu->addAction(QStringLiteral("Without first duration")),
              "wthoutFirstDurationToolStripMenuItem");
    generateAllInOneMenu = makeMenu(generateMenu, "generateAllInOneToolStripMenuItem",
                                    QStringLiteral("Generate all in one"), menuFont);
    generateAllInOneMenu->setMinimumWidth(int(std::lround(200 * scaleX_)));
    generateMenu->addMenu(generateAllInOneMenu);
    generateAllInOneToolStripMenuItem = generateAllInOneMenu->menuAction();
    toolStripMenuItem2 =
        named(generateAllInOneMenu->addAction(QStringLiteral("Without first duration")),
              "toolStripMenuItem2");

    MenuItem3 = named(pictureMenu->addAction(QStringLiteral("Edit")), "MenuItem3");
    MenuItem4 = named(pictureMenu->addAction(QStringLiteral("Merge")), "MenuItem4");
    MenuItem5 = named(pictureMenu->addAction(QStringLiteral("Move to archive")), "MenuItem5");
    deleteSelectedToolStripMenuItem =
        named(pictureMenu->addAction(QStringLiteral("Delete selected")),
              "deleteSelectedToolStripMenuItem");
    deleteSelectedToolStripMenuItem->setEnabled(false);
    MenuItem6 = named(pictureMenu->addAction(QStringLiteral("Exit")), "MenuItem6");

    configMenu =
        makeMenu(menuStrip1, "configToolStripMenuItem", QStringLiteral("Config"), menuFont);
    configMenu->setMinimumWidth(int(std::lround(100 * scaleX_)));
    menuStrip1->addMenu(configMenu);
    configToolStripMenuItem = configMenu->menuAction();
    configToolStripMenuItem->setEnabled(false);
    saveToolStripMenuItem =
        named(configMenu->addAction(QStringLiteral("Save1")), "saveToolStripMenuItem");
    loadToolStripMenuItem =
        named(configMenu->addAction(QStringLiteral("Load1")), "loadToolStripMenuItem");
    save2ToolStripMenuItem =
        named(configMenu->addAction(QStringLiteral("Save2")), "save2ToolStripMenuItem");
    load2ToolStripMenuItem =
        named(configMenu->addAction(QStringLiteral("Load2")), "load2ToolStripMenuItem");

    helpMenu = makeMenu(menuStrip1, "referenceToolStripMenuItem", QStringLiteral("Help"), menuFont);
    menuStrip1->addMenu(helpMenu);
    referenceToolStripMenuItem = helpMenu->menuAction();
    descriptionToolStripMenuItem =
        named(helpMenu->addAction(QStringLiteral("Description")), "descriptionToolStripMenuItem");
    aboutTheProgramToolStripMenuItem =
        named(helpMenu->addAction(QStringLiteral("About the program")),
              "aboutTheProgramToolStripMenuItem");
}

void Form1::wireEvents() {
    connect(button1, &QPushButton::clicked, this, &Form1::button1_Click);
    connect(checkedListBox1, &QListWidget::itemSelectionChanged, this,
            &Form1::checkedListBox1_SelectedIndexChanged);
    connect(checkedListBox1, &CheckedListBox::mouseDoubleClicked, this,
            &Form1::checkedListBox1_MouseDoubleClick);

    const std::pair<QAction*, void (Form1::*)()> commands[] = {
        {viewToolStripMenuItem, &Form1::viewToolStripMenuItem_Click},
        {generateToolStripMenuItem, &Form1::generateToolStripMenuItem_Click},
        {wthoutFirstDurationToolStripMenuItem, &Form1::wthoutFirstDurationToolStripMenuItem_Click},
        {generateAllInOneToolStripMenuItem, &Form1::generateAllInOneToolStripMenuItem_Click},
        {toolStripMenuItem2, &Form1::toolStripMenuItem2_Click},
        {MenuItem3, &Form1::toolStripMenuItem3_Click},
        {MenuItem4, &Form1::toolStripMenuItem4_Click},
        {MenuItem5, &Form1::toolStripMenuItem5_Click},
        {deleteSelectedToolStripMenuItem, &Form1::deleteSelectedToolStripMenuItem_Click},
        {MenuItem6, &Form1::toolStripMenuItem6_Click},
        {descriptionToolStripMenuItem, &Form1::descriptionToolStripMenuItem_Click},
        {aboutTheProgramToolStripMenuItem, &Form1::aboutTheProgramToolStripMenuItem_Click},
        {saveToolStripMenuItem, &Form1::saveToolStripMenuItem_Click},
        {loadToolStripMenuItem, &Form1::loadToolStripMenuItem_Click},
        {save2ToolStripMenuItem, &Form1::save2ToolStripMenuItem_Click},
        {load2ToolStripMenuItem, &Form1::load2ToolStripMenuItem_Click},
    };
    for (const auto& [action, handler] : commands)
        connect(action, &QAction::triggered, this, handler);

    const std::pair<QLineEdit*, void (Form1::*)()> boxes[] = {
        {textBox1, &Form1::textBox1_TextChanged}, {textBox2, &Form1::textBox2_TextChanged},
        {textBox3, &Form1::textBox3_TextChanged}, {textBox4, &Form1::textBox4_TextChanged},
        {textBox5, &Form1::textBox5_TextChanged}, {textBox6, &Form1::textBox6_TextChanged},
    };
    for (const auto& [box, handler] : boxes) connect(box, &QLineEdit::textChanged, this, handler);

    const std::pair<QPushButton*, void (Form1::*)()> buttons[] = {
        {button2, &Form1::button2_Click},   {button3, &Form1::button3_Click},
        {button4, &Form1::button4_Click},   {button5, &Form1::button5_Click},
        {button7, &Form1::button7_Click},   {button8, &Form1::button8_Click},
        {button9, &Form1::button9_Click},   {button10, &Form1::button10_Click},
        {button11, &Form1::button11_Click}, {button12, &Form1::button12_Click},
        {button13, &Form1::button13_Click}, {button15, &Form1::button15_Click},
    };
    for (const auto& [button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, handler);

    const std::pair<QRadioButton*, void (Form1::*)()> radios[] = {
        {radioButton1, &Form1::radioButton1_CheckedChanged},
        {radioButton2, &Form1::radioButton2_CheckedChanged},
        {radioButton3, &Form1::radioButton3_CheckedChanged},
        {radioButton4, &Form1::radioButton4_CheckedChanged},
    };
    for (const auto& [radio, handler] : radios)
        connect(radio, &QRadioButton::toggled, this, handler);
}

QWidget* Form1::place(QWidget* w, int x, int y, int width, int height, int anchors) {
    placements_.push_back({w, QRect(x, y, width, height), anchors});
    return w;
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
        if (p.widget->parentWidget() == this) {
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

bool Form1::focusNextPrevChild(bool next) {
    // Qt stops Tab only at the selected button of a group of radio buttons (the
    // arrow keys move within the group), and the frame's pair lost even that
    // stop. Here every control with a tab index is a stop of its own, in
    // tab-index order.
    const auto at = std::find(tabOrder_.begin(), tabOrder_.end(), focusWidget());
    if (at == tabOrder_.end()) return QWidget::focusNextPrevChild(next);
    const int count = int(tabOrder_.size());
    const int from = int(at - tabOrder_.begin());
    for (int k = 1; k < count; ++k) {
        QWidget* w = tabOrder_[size_t((from + (next ? k : count - k)) % count)];
        if (w->isEnabled() && w->isVisible()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

void Form1::closeEvent(QCloseEvent* event) {
    // A running command holds the window until it ends.
    if (busy_)
        event->ignore();
    else
        event->accept();
}

void Form1::run(const std::function<void()>& work) {
    if (busy_) return;
    QString message;
    try {
        work();
        return;
    } catch (const KemdraError& e) {
        message = QString::fromUtf8(e.what());
    } catch (const std::bad_alloc&) {
        message = QStringLiteral("There was not enough memory to finish the command.");
    } catch (const std::exception& e) {
        message = QStringLiteral("The command stopped on an unexpected failure: %1")
                      .arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        message = QStringLiteral("The command stopped on an unexpected failure.");
    }
    recoverAfterFailure();
    sink_.message(message, QStringLiteral("Kemdra"), MessageIcon::Warning);
}

void Form1::recoverAfterFailure() {
    // A command that failed part-way never reached its last steps: give back
    // what its first steps took, so that the operator can go on.
    checkedListBox1->setEnabled(true);
    pictureBox1->setEnabled(true);
    pictureToolStripMenuItem->setEnabled(flin);
    // A Generate that let go of the focus with the list takes it back here too.
    if (!focusWidget()) checkedListBox1->setFocus(Qt::OtherFocusReason);
}

void Form1::runLong(const std::function<void()>& work) {
    BusyScope busy(*this);
    work();
}

void Form1::progress(ProgressStage stage, int done, int total) {
    // A long command reports thousands of times a second. The bar is touched
    // only every 50 ms (and at the end), showing the latest count: setting its
    // value repaints it at once while its text shows the count, and drawing it
    // would otherwise take more time than the command itself.
    if (progressClock_.isValid() && progressClock_.elapsed() < 50 && done < total &&
        stage == progressStage_)
        return;
    progressClock_.restart();
    progressStage_ = stage;
    const QString format = stage == ProgressStage::ReadingPositions
                               ? QStringLiteral("Positions read: %v of %m")
                               : QStringLiteral("Channels drawn: %v of %m");
    if (progressBar1->format() != format) progressBar1->setFormat(format);
    progressBar1->setRange(0, std::max(total, 1));
    // A new value repaints the bar at once (its text shows the value); the
    // event loop then paints whatever else changed, once.
    progressBar1->setValue(std::clamp(done, 0, std::max(total, 1)));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
