#pragma once

#include <QElapsedTimer>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "number_format.h"
#include "outside_services.h"
#include "processor.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QRadioButton;
class CheckedListBox;
class PictureBox;

// The one window: the list, the picture view, the menus and the parameter panel.
// Every control and menu entry is a member under its own name, which is also its
// object name. The handlers keep the window's decisions and call the processing
// commands of the Processor that the window owns for the run.
class Form1 : public QWidget, public ProgressSink {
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

    Processor& processor() { return proc_; }
    const WorkPaths& paths() const { return proc_.paths(); }
    // True while a Generate command or "Merge" runs.
    bool isBusy() const { return busy_; }

    // The folder whose pictures the list shows.
    QString aPath;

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

    QLineEdit* textBox1 = nullptr;
    QLineEdit* textBox2 = nullptr;
    QLineEdit* textBox3 = nullptr;
    QLineEdit* textBox4 = nullptr;
    QLineEdit* textBox5 = nullptr;
    QLineEdit* textBox6 = nullptr;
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
    QProgressBar* progressBar1 = nullptr;

    // The menus that the entries open.
    QMenu* pictureMenu = nullptr;
    QMenu* generateMenu = nullptr;
    QMenu* generateApartMenu = nullptr;
    QMenu* generateAllInOneMenu = nullptr;
    QMenu* configMenu = nullptr;
    QMenu* helpMenu = nullptr;

    // ProgressSink: a long command reports how far it has got.
    void progress(ProgressStage stage, int done, int total) override;

  public slots:
    // Navigation and commands.
    void button1_Click();
    void checkedListBox1_SelectedIndexChanged();
    void checkedListBox1_MouseDoubleClick();
    void viewToolStripMenuItem_Click();
    void generateToolStripMenuItem_Click();
    void wthoutFirstDurationToolStripMenuItem_Click();
    void generateAllInOneToolStripMenuItem_Click();
    void toolStripMenuItem2_Click();
    void toolStripMenuItem3_Click();
    void toolStripMenuItem4_Click();
    void toolStripMenuItem5_Click();
    void deleteSelectedToolStripMenuItem_Click();
    void toolStripMenuItem6_Click();
    void descriptionToolStripMenuItem_Click();
    void aboutTheProgramToolStripMenuItem_Click();

    // Parameter panel.
    void textBox1_TextChanged();
    void textBox2_TextChanged();
    void textBox3_TextChanged();
    void textBox4_TextChanged();
    void textBox5_TextChanged();
    void textBox6_TextChanged();
    void button2_Click();
    void button3_Click();
    void button4_Click();
    void button5_Click();
    void button7_Click();
    void button8_Click();
    void button9_Click();
    void button10_Click();
    void button11_Click();
    void button12_Click();
    void button13_Click();
    void button15_Click();
    void radioButton1_CheckedChanged();
    void radioButton2_CheckedChanged();
    void radioButton3_CheckedChanged();
    void radioButton4_CheckedChanged();
    void saveToolStripMenuItem_Click();
    void loadToolStripMenuItem_Click();
    void save2ToolStripMenuItem_Click();
    void load2ToolStripMenuItem_Click();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    class BusyScope;

    // Edges of the window whose distance a control keeps on resize.
    enum Anchor { Top = 1, Bottom = 2, Left = 4, Right = 8 };
    struct Placement {
        QWidget* widget;
        QRect design;  // in layout units (a font cell of 8 x 16)
        int anchors;
    };

    void InitializeComponent();
    void buildMenus();
    void wireEvents();
    QWidget* place(QWidget* w, int x, int y, int width, int height, int anchors);
    QRect scaled(const QRect& r) const;
    void applyLayout();

    // Runs a handler's work: a failure reaches the operator through the sink
    // and the window is made usable again. Nothing escapes to the toolkit.
    void run(const std::function<void()>& work);
    void recoverAfterFailure();
    // Runs a long processing command behind a wait cursor and the progress bar.
    void runLong(const std::function<void()>& work);

    // Navigation (the work of the handlers above; they throw KemdraError).
    void preview();
    void profile();
    void openProject();
    void choosePositionFile();
    void openMergedPicture();
    void viewInputFile();
    void generate(bool apart, std::int32_t slot9, std::int32_t slot10);
    void edit();
    void merge();
    void exitProject();
    void openHelp(const QString& document);
    void setBoxesEnabled(bool enabled);
    // Empties a working folder of the files matching the pattern; a folder
    // reached through a symbolic link is refused, so nothing outside the work
    // root is ever deleted.
    void emptyFolder(const QString& folder, const QString& pattern);

    // Archive commands ("Move to archive", "Delete selected").
    void moveToArchive();
    void deleteSelected();

    // Parameter panel.
    void saveVar();
    void boxTyped(int box);
    void applyBox(int box);
    void setBoxText(int box, const QString& text);
    void step(int box, int direction);
    void radioChanged(QRadioButton* self, QRadioButton* partner, int slot, std::int32_t selfValue,
                      std::int32_t partnerValue);
    void savePreset(int first);
    void loadPreset(int first);
    double boxValue(int box);
    void markProblem(int box, const QString& message);
    void clearProblem(int box);

    NumberFormat fmt_;
    MessageSink& sink_;
    Launcher& launcher_;
    Processor proc_;

    std::array<QLineEdit*, 6> boxes_{};
    std::vector<Placement> placements_;
    // The controls that take the keyboard focus, in tab-index order.
    std::vector<QWidget*> tabOrder_;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
    QSize designClient_;

    bool busy_ = false;
    QElapsedTimer progressClock_;
    ProgressStage progressStage_ = ProgressStage::ReadingPositions;
};
