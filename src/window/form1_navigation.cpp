// The list, the picture view, "Profile" and the commands of the "Picture" and
// "Help" menus: which step the operator is at, and what each command does to
// the work folders before it hands the work to the processing side.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "checked_list_box.h"
#include "folder_ops.h"
#include "form1.h"
#include "help_documents.h"
#include "kemdra_error.h"
#include "picture_box.h"
#include "window_state.h"

namespace {
QString absoluteNative(const QString& path) {
    return displayPath(QFileInfo(path).absoluteFilePath());
}
}  // namespace

bool Form1::FillcheckedListBox(const QString& folder) {
    const QStringList pictures = folders::files(folder, QStringLiteral("*.bmp"));
    checkedListBox1->clearEntries();
    for (const QString& name : pictures) checkedListBox1->addEntry(name);
    if (pictures.isEmpty()) return false;
    checkedListBox1->selectRow(0);
    preview();
    return true;
}

// --- handlers ---

void Form1::button1_Click() {
    run([&] { profile(); });
}
void Form1::checkedListBox1_SelectedIndexChanged() {
    run([&] { preview(); });
}
void Form1::checkedListBox1_MouseDoubleClick() {
    run([&] {
        if (!flin)
            openProject();
        else if (!flist)
            choosePositionFile();
        else if (fldraw)
            openMergedPicture();
    });
}
void Form1::viewToolStripMenuItem_Click() {
    run([&] { viewInputFile(); });
}
void Form1::generateToolStripMenuItem_Click() {
    run([&] { generate(true, 0, 1); });
}
void Form1::wthoutFirstDurationToolStripMenuItem_Click() {
    run([&] { generate(true, 0, 0); });
}
void Form1::generateAllInOneToolStripMenuItem_Click() {
    run([&] { generate(false, 1, 1); });
}
void Form1::toolStripMenuItem2_Click() {
    run([&] { generate(false, 1, 0); });
}
void Form1::toolStripMenuItem3_Click() {
    run([&] { edit(); });
}
void Form1::toolStripMenuItem4_Click() {
    run([&] { merge(); });
}
void Form1::toolStripMenuItem5_Click() {
    run([&] { moveToArchive(); });
}
void Form1::deleteSelectedToolStripMenuItem_Click() {
    run([&] { deleteSelected(); });
}
void Form1::toolStripMenuItem6_Click() {
    run([&] { exitProject(); });
}
void Form1::descriptionToolStripMenuItem_Click() {
    run([&] { openHelp(paths().description()); });
}
void Form1::aboutTheProgramToolStripMenuItem_Click() {
    run([&] { openHelp(paths().about()); });
}

// --- the work ---

void Form1::preview() {
    // Pictures are shown only while a project is open and the list holds them.
    if (!flin || !flist) return;
    pictureBox1->clear();
    const int row = checkedListBox1->selectedRow();
    if (row < 0) return;
    pictureBox1->load(QDir(aPath).filePath(checkedListBox1->entryText(row)));
}

void Form1::profile() {
    // Checked before anything changes: with nothing to open, "Profile" would
    // otherwise lock itself away with no project to choose.
    const QString in = paths().in();
    if (!QFileInfo(in).isDir())
        throw KemdraError(
            QStringLiteral("The folder %1 does not exist. Create it and put each survey "
                           "project there as a folder named by its number (such as 7), "
                           "holding the position files 0.txt, 1.txt, ...")
                .arg(absoluteNative(in)));
    const QStringList projects = folders::subfolders(in);
    if (projects.isEmpty())
        throw KemdraError(
            QStringLiteral("The folder %1 holds no project. Put each survey project there "
                           "as a folder named by its number (such as 7), holding the "
                           "position files 0.txt, 1.txt, ...")
                .arg(absoluteNative(in)));
    flin = false;
    fldraw = false;
    MenuItem4->setEnabled(false);
    MenuItem5->setEnabled(false);
    button1->setEnabled(false);
    for (const QString& name : projects) checkedListBox1->addEntry(name);
}

void Form1::openProject() {
    const int row = checkedListBox1->selectedRow();
    if (row < 0) return;
    const QString text = checkedListBox1->entryText(row);
    std::int32_t project = 0;
    // Only a project number opens a project; any other entry is passed over.
    if (!NumberFormat::parseInt(text.toStdString(), project)) return;

    // The folders and the control file come first: when they cannot be made
    // (an unwritable home, say) the label, the "Config" menu and the boxes stay
    // as they were, and so does the project number.
    ControlRecord record = arrVar;
    record[0] = project;
    for (const QString& folder :
         {paths().picture(), paths().cntr(), paths().conf(), paths().prepare(), paths().pictout()})
        folders::create(folder);
    emptyFolder(paths().cntr(), QStringLiteral("*.txt"));
    SaveVar(paths(), record);

    configToolStripMenuItem->setEnabled(true);
    setBoxesEnabled(true);
    label1->setText(text);
    prcat = project;
    arrVar[0] = prcat;
    aPath = paths().picture();
    checkedListBox1->clearEntries();
    pictureToolStripMenuItem->setEnabled(true);
    flin = true;
}

void Form1::choosePositionFile() {
    const int row = checkedListBox1->selectedRow();
    if (row < 0) return;
    const QString text = checkedListBox1->entryText(row);
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    std::int32_t number = 0;
    // A name without a number before its last "." names no position file.
    if (dot < 0 || !NumberFormat::parseInt(text.left(dot).toStdString(), number)) return;

    prlist = number;
    arrVar[4] = prlist;
    folders::create(paths().view());
    emptyFolder(paths().view(), QStringLiteral("*.txt"));
    saveVar();
    checkedListBox1->clearEntries();
    proc_.ListFile();
    flist = true;
}

void Form1::openMergedPicture() {
    if (checkedListBox1->selectedRow() < 0) return;
    // The paint program may change the picture: the view lets go of it first.
    pictureBox1->clear();
    launcher_.start(OutsideProgram::PaintProgram, absoluteNative(paths().mergedPicture(prcat)));
    pictureBox1->repaint();
}

void Form1::viewInputFile() {
    flist = false;
    fldraw = false;
    pictureBox1->clear();
    checkedListBox1->clearEntries();
    MenuItem4->setEnabled(false);
    MenuItem5->setEnabled(false);
    const QString folder = paths().inProject(prcat);
    if (!QFileInfo(folder).isDir())
        throw KemdraError(
            QStringLiteral("The project folder %1 does not exist: put the position files "
                           "0.txt, 1.txt, ... of project %2 there")
                .arg(absoluteNative(folder))
                .arg(prcat));
    // Tens of thousands of names take a moment to list and show.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    checkedListBox1->addEntries(folders::files(folder, QStringLiteral("*.txt")));
}

void Form1::generate(bool apart, std::int32_t slot9, std::int32_t slot10) {
    fldraw = false;
    // "Merge" relies on the pass this command makes: it is offered again only
    // once the command has come to its end.
    flmer = false;
    arrVar[9] = slot9;
    arrVar[10] = slot10;
    saveVar();
    MenuItem4->setEnabled(false);
    checkedListBox1->clearEntries();
    // A focused list that is switched off hands the keyboard focus to the next
    // control, the "V, m/s" box, with its text selected: the next key would
    // replace the velocity. The list lets go of the focus first and takes it
    // back when the pictures are drawn.
    const bool listHadFocus = checkedListBox1->hasFocus();
    if (listHadFocus) checkedListBox1->clearFocus();
    checkedListBox1->setEnabled(false);
    pictureBox1->clear();
    pictureBox1->setEnabled(false);
    pictureToolStripMenuItem->setEnabled(false);
    // The preparation pass appends to the prepared files.
    folders::refuseLinks(paths().root(), paths().picture());
    emptyFolder(paths().prepare(), QStringLiteral("*"));
    runLong([&] {
        proc_.GenFile();
        proc_.GenPicture();
    });
    // A drawing that reported a failure of its own leaves nothing to merge.
    flmer = apart && proc_.passComplete();
    pictureBox1->setEnabled(true);
    checkedListBox1->setEnabled(true);
    pictureToolStripMenuItem->setEnabled(true);
    if (listHadFocus) checkedListBox1->setFocus(Qt::OtherFocusReason);
}

void Form1::edit() {
    fldraw = false;
    if (flmer) MenuItem4->setEnabled(true);
    deleteSelectedToolStripMenuItem->setEnabled(false);
    MenuItem5->setEnabled(false);
    aPath = paths().picture();
    checkedListBox1->clearEntries();
    if (!FillcheckedListBox(aPath)) pictureBox1->clear();
    emptyFolder(paths().pictout(), QStringLiteral("*"));
}

void Form1::merge() {
    // Pictures drawn all in one hold every channel already: nothing to merge.
    if (arrVar[9] != 0) return;
    // Without a Generate that came to its end in this run there is nothing to
    // merge from: an empty frame must never reach the archive.
    if (!flmer || !proc_.passComplete())
        throw KemdraError(QStringLiteral(
            "Nothing to merge: the channel pictures of this run are not complete. Run "
            "\"Generate apart\" and let it finish, then \"Edit\" and \"Merge\"."));
    pictureToolStripMenuItem->setEnabled(false);
    const QString mergeFolder = paths().merge();
    folders::create(mergeFolder);
    emptyFolder(mergeFolder, QStringLiteral("*"));
    // Entry i of the list is channel code i; entries the list lacks count as unticked.
    int ticked = 0;
    for (int i = 0; i < int(arrMerge.size()); ++i) {
        arrMerge[size_t(i)] = i < checkedListBox1->count() && checkedListBox1->isTicked(i) ? 1 : 0;
        ticked += arrMerge[size_t(i)];
    }
    // "Move to archive" waits for the merge to be made: a merge that failed
    // part-way must not be archived.
    MenuItem5->setEnabled(false);
    SaveMer(paths(), arrMerge);
    runLong([&] { proc_.MergePicture(); });
    MenuItem5->setEnabled(ticked > 0);
    // The list follows the merge folder only once the merge has been made, so
    // that a failed merge leaves the list and its folder in step.
    aPath = mergeFolder;
    checkedListBox1->clearEntries();
    if (!FillcheckedListBox(aPath)) pictureBox1->clear();
    MenuItem4->setEnabled(false);
    pictureToolStripMenuItem->setEnabled(true);
    fldraw = true;
}

void Form1::exitProject() {
    configToolStripMenuItem->setEnabled(false);
    deleteSelectedToolStripMenuItem->setEnabled(false);
    setBoxesEnabled(false);
    if (!flin) return;
    MenuItem3->setEnabled(true);
    MenuItem4->setEnabled(false);
    MenuItem5->setEnabled(false);
    checkedListBox1->clearEntries();
    pictureBox1->clear();
    button1->setEnabled(true);
    label1->setText(QStringLiteral("000"));
    flin = false;
    fldraw = false;
    pictureToolStripMenuItem->setEnabled(false);
}

void Form1::openHelp(const QString& document) {
    installHelpDocuments(paths());
    launcher_.start(OutsideProgram::WordProcessor, absoluteNative(document));
}

void Form1::emptyFolder(const QString& folder, const QString& pattern) {
    folders::refuseLinks(paths().root(), folder);
    folders::deleteFiles(folder, pattern);
}

void Form1::setBoxesEnabled(bool enabled) {
    for (QLineEdit* box : boxes_) box->setEnabled(enabled);
}
