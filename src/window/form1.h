#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "records/number_format.h"
#include "records/outside_services.h"
#include "window/checked_list_box.h"
#include "window/command_progress.h"
#include "window/command_worker.h"
#include "window/number_box.h"
#include "window/progress_bar.h"
#include "window/window_look.h"
#include "workflow/workflow.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QShortcut;

class PictureBox;

// The one window: the list, the picture view, the menus and the parameter panel.
// Every control and menu entry is a member under its own name, which is also its
// object name. The window decides nothing itself: each handler calls a command of
// its Workflow and then shows what the workflow's state makes shown and available.
class Form1 : public QWidget {
    Q_OBJECT
  public:
    // workRoot: the root of the work folders; picturesFolder: the operator's own
    // picture folder, listed at start-up; sink: where failures and the drawing's
    // messages reach the operator.
    Form1(const QString& workRoot, const QString& picturesFolder, Launcher& launcher,
          MessageSink& sink, const NumberFormat& format, QWidget* parent = nullptr);
    ~Form1() override;

    // Lists the folder's "*.bmp" files, selects the first (which previews it when
    // a picture may be previewed) and tells whether there was any.
    bool FillcheckedListBox(const QString& folder);

    const Workflow& workflow() const { return wf_; }
    Processor& processor() { return wf_.processor(); }
    const WorkPaths& paths() const { return wf_.paths(); }
    // True while a long command runs on the worker thread (the four Generate
    // entries, "Edit", "Merge", "Move to archive", "Delete selected"): no
    // other handler runs then, and the window reads nothing of the workflow.
    bool isBusy() const { return worker_.running(); }

    QPushButton* button1 = nullptr;
    QLabel* label1 = nullptr;
    CheckedListBox* checkedListBox1 = nullptr;
    PictureBox* pictureBox1 = nullptr;
    QMenuBar* menuStrip1 = nullptr;

    QAction* toolStripMenuItem1 = nullptr;
    QAction* pictureToolStripMenuItem = nullptr;
    QAction* MenuItem2 = nullptr;
    QAction* viewToolStripMenuItem = nullptr;
    QAction* generateToolStripMenuItem = nullptr;
    QAction* wthoutFirstDurationToolStripMenuItem = nullptr;
    QAction* generateAllInOneToolStripMenuItem = nullptr;
    QAction* toolStripMenuItem2 = nullptr;
    QAction* MenuItem3 = nullptr;
    QAction* MenuItem4 = nullptr;
    QAction* MenuItem5 = nullptr;
    QAction* deleteSelectedToolStripMenuItem = nullptr;
    QAction* MenuItem6 = nullptr;
    QAction* configToolStripMenuItem = nullptr;
    QAction* saveToolStripMenuItem = nullptr;
    QAction* loadToolStripMenuItem = nullptr;
    QAction* save2ToolStripMenuItem = nullptr;
    QAction* load2ToolStripMenuItem = nullptr;
    QAction* referenceToolStripMenuItem = nullptr;
    QAction* descriptionToolStripMenuItem = nullptr;
    QAction* aboutTheProgramToolStripMenuItem = nullptr;

    NumberBox* textBox1 = nullptr;
    NumberBox* textBox2 = nullptr;
    NumberBox* textBox3 = nullptr;
    NumberBox* textBox4 = nullptr;
    NumberBox* textBox5 = nullptr;
    NumberBox* textBox6 = nullptr;
    QLabel* label2 = nullptr;
    QLabel* label3 = nullptr;
    QLabel* label4 = nullptr;
    QLabel* label5 = nullptr;
    QLabel* label6 = nullptr;
    QLabel* label7 = nullptr;
    QLabel* label8 = nullptr;
    QPushButton* button2 = nullptr;
    QPushButton* button3 = nullptr;
    QPushButton* button4 = nullptr;
    QPushButton* button5 = nullptr;
    QPushButton* button7 = nullptr;
    QPushButton* button8 = nullptr;
    QPushButton* button9 = nullptr;
    QPushButton* button10 = nullptr;
    QPushButton* button11 = nullptr;
    QPushButton* button12 = nullptr;
    QPushButton* button13 = nullptr;
    QPushButton* button15 = nullptr;
    QRadioButton* radioButton1 = nullptr;
    QRadioButton* radioButton2 = nullptr;
    QRadioButton* radioButton3 = nullptr;
    QRadioButton* radioButton4 = nullptr;
    QGroupBox* groupBox1 = nullptr;
    ProgressBar* progressBar1 = nullptr;
    // Beside the progress bar while a Generate or "Merge" runs: stops it at the
    // next position file or picture (so does Esc).
    QPushButton* buttonCancel = nullptr;

    // The menus that the entries open.
    QMenu* pictureMenu = nullptr;
    QMenu* generateMenu = nullptr;
    QMenu* generateApartMenu = nullptr;
    QMenu* generateAllInOneMenu = nullptr;
    QMenu* configMenu = nullptr;
    QMenu* helpMenu = nullptr;

    // F10: opens the first menu of the bar that is available, its first entry active.
    void openMenuBar();

    // A long command's count, as the processing side hands it to the window's
    // CommandProgress (which throttles it and lets the window paint).
    void progress(ProgressStage stage, int done, int total) {
        progress_.progress(stage, done, total);
    }

  signals:
    // A long command has come to its end (or failed, or was cancelled) and the
    // window shows the state it left.
    void commandFinished();

  public slots:
    // Navigation and commands: each one call of the workflow, whose answer the window shows.
    void button1_Click() {
        run([&] { wf_.profile(); });
    }
    void checkedListBox1_SelectedIndexChanged() {
        run([&] { showPreview(); });
    }
    void checkedListBox1_MouseDoubleClick() {
        run([&] { wf_.doubleClick(checkedListBox1->selectedText()); });
    }
    void viewToolStripMenuItem_Click() {
        // Tens of thousands of names take a moment to list and show.
        const WaitCursor wait;
        run([&] { wf_.listInputFiles(); });
    }
    void generateToolStripMenuItem_Click() { generate(GenerateMode::Apart); }
    void wthoutFirstDurationToolStripMenuItem_Click() {
        generate(GenerateMode::ApartWithoutFirstDuration);
    }
    void generateAllInOneToolStripMenuItem_Click() { generate(GenerateMode::AllInOne); }
    void toolStripMenuItem2_Click() { generate(GenerateMode::AllInOneWithoutFirstDuration); }
    void toolStripMenuItem3_Click() {
        // The pictures show before the viewing folder is emptied: the worker
        // waits while the window shows them.
        runLong([this] { wf_.edit([this] { worker_.onWindow([this] { showState(); }); }); });
    }
    void toolStripMenuItem4_Click() {
        if (isBusy()) return;
        runLong([this, ticks = checkedListBox1->ticks()] { wf_.merge(ticks); });
    }
    void toolStripMenuItem5_Click() {
        runLong([this] { wf_.moveToArchive(); });
    }
    void deleteSelectedToolStripMenuItem_Click() {
        if (isBusy()) return;
        runLong([this, ticked = checkedListBox1->tickedTexts()] { wf_.deleteSelected(ticked); });
    }
    // Cancel and Esc: the running Generate or "Merge" stops at its next
    // position file or picture.
    void buttonCancel_Click() { progress_.cancel(); }
    void toolStripMenuItem6_Click() {
        run([&] { wf_.exitProject(); });
    }
    void descriptionToolStripMenuItem_Click() {
        run([&] { openHelp(paths().description()); });
    }
    void aboutTheProgramToolStripMenuItem_Click() {
        run([&] { openHelp(paths().about()); });
    }

    // Parameter panel: the boxes in panel order, the step buttons by their table.
    void textBox1_TextChanged() {
        run([&] { boxTyped(0); });
    }
    void textBox2_TextChanged() {
        run([&] { boxTyped(1); });
    }
    void textBox3_TextChanged() {
        run([&] { boxTyped(2); });
    }
    void textBox4_TextChanged() {
        run([&] { boxTyped(3); });
    }
    void textBox5_TextChanged() {
        run([&] { boxTyped(4); });
    }
    void textBox6_TextChanged() {
        run([&] { boxTyped(5); });
    }
    void button2_Click() {
        run([&] { step(button2); });
    }
    void button3_Click() {
        run([&] { step(button3); });
    }
    void button4_Click() {
        run([&] { step(button4); });
    }
    void button5_Click() {
        run([&] { step(button5); });
    }
    void button7_Click() {
        run([&] { step(button7); });
    }
    void button8_Click() {
        run([&] { step(button8); });
    }
    void button9_Click() {
        run([&] { step(button9); });
    }
    void button10_Click() {
        run([&] { step(button10); });
    }
    void button11_Click() {
        run([&] { step(button11); });
    }
    void button12_Click() {
        run([&] { step(button12); });
    }
    void button13_Click() {
        run([&] { step(button13); });
    }
    void button15_Click() {
        run([&] { step(button15); });
    }
    void radioButton1_CheckedChanged() {
        run([&] { radioChanged(0); });
    }
    void radioButton2_CheckedChanged() {
        run([&] { radioChanged(1); });
    }
    void radioButton3_CheckedChanged() {
        run([&] { radioChanged(2); });
    }
    void radioButton4_CheckedChanged() {
        run([&] { radioChanged(3); });
    }
    void saveToolStripMenuItem_Click() {
        run([&] { savePreset(0); });
    }
    void loadToolStripMenuItem_Click() {
        run([&] { loadPreset(0); });
    }
    void save2ToolStripMenuItem_Click() {
        run([&] { savePreset(1); });
    }
    void load2ToolStripMenuItem_Click() {
        run([&] { loadPreset(1); });
    }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override {
        return focusInTabOrder(tabOrder_, focusWidget(), next) || QWidget::focusNextPrevChild(next);
    }

  private:
    struct Placement {
        QWidget* widget;
        QRect design;  // in layout units (a font cell of 8 x 16)
        int anchors;   // edges whose distance the control keeps on resize
    };

    void InitializeComponent();
    // The font cell against the layout's 8 x 16, and the window's size from it.
    void measureCell();
    void buildMenuBar();
    void buildMenus();
    void buildControls();
    // What a screen reader is told of each control, and the boxes' labels.
    void describeControls();
    // The picture view's zoom keys, from anywhere in the window.
    void buildViewKeys();
    void wireEvents();
    QRect scaled(const QRect& r) const;
    void applyLayout();

    // Runs a handler's work: a failure reaches the operator through the sink.
    // Either way the window then shows the workflow's state, with what the work
    // changed before it failed. Nothing escapes to the toolkit, and no handler
    // runs while a command is running.
    void run(const std::function<void()>& work);
    // The same for a long command, whose work runs on the worker thread: the
    // window holds the controls meanwhile; the rest of run() follows on the
    // window's thread once the work has ended.
    void runLong(std::function<void()> work);
    // What run() does after the work: the state shown, the failure and the
    // notices told.
    void conclude(std::exception_ptr failure);
    // While a long command runs every control that would start or change a
    // command is switched off, whatever the state makes available.
    void holdControls(bool hold);
    void disableHeldControls();
    // Cancel is offered while a Generate or "Merge" processes.
    void offerCancel(bool offer);
    // Brings the controls, the list and the view to what the workflow's state
    // makes available and shown. Throws when the picture to preview cannot be
    // shown; the controls are set by then.
    void showState();
    void showAvailability();
    void showList();
    void showPreview();
    // A long command's processing begins: the list lets go of the focus and
    // the window shows the state the command begins from.
    void commandBegins();
    void generate(GenerateMode mode) {
        runLong([this, mode] { wf_.generate(mode); });
    }
    void openHelp(const QString& document);

    // Parameter panel.
    void boxTyped(int box);
    void setBoxText(int box, const QString& text);
    void step(QPushButton* button);
    void radioChanged(int radio);
    void savePreset(int preset);
    void loadPreset(int preset);

    MessageSink& sink_;
    Launcher& launcher_;
    // Before the workflow, which reaches the sink and the launcher through the
    // worker and reports to the progress.
    CommandWorker worker_;
    CommandProgress progress_;
    Workflow wf_;
    QShortcut* escape_ = nullptr;
    bool held_ = false;
    // The control with the keyboard focus when the controls were held.
    QPointer<QWidget> focusBefore_;
    // What the list and the view show: the state's Shown they were last brought to.
    Shown onScreen_;

    std::array<NumberBox*, 6> boxes_{};
    std::vector<Placement> placements_;
    // The controls that take the keyboard focus, in tab-index order.
    std::vector<QWidget*> tabOrder_;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
    QSize designClient_;
};
