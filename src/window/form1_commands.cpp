// The handlers: each one a call of the workflow, whose answer the window shows.

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolTip>

#include "checked_list_box.h"
#include "form1.h"
#include "help_documents.h"
#include "picture_box.h"

void Form1::button1_Click() {
    command([&] { return wf_.profile(); });
}
void Form1::checkedListBox1_SelectedIndexChanged() {
    run([&] { showPreview(); });
}
void Form1::checkedListBox1_MouseDoubleClick() {
    command([&] { return wf_.doubleClick(selectedEntry()); });
}
void Form1::viewToolStripMenuItem_Click() {
    command([&] { return wf_.listInputFiles(); });
}
void Form1::generateToolStripMenuItem_Click() {
    command([&] { return wf_.generate(GenerateMode::Apart); });
}
void Form1::wthoutFirstDurationToolStripMenuItem_Click() {
    command([&] { return wf_.generate(GenerateMode::ApartWithoutFirstDuration); });
}
void Form1::generateAllInOneToolStripMenuItem_Click() {
    command([&] { return wf_.generate(GenerateMode::AllInOne); });
}
void Form1::toolStripMenuItem2_Click() {
    command([&] { return wf_.generate(GenerateMode::AllInOneWithoutFirstDuration); });
}
void Form1::toolStripMenuItem3_Click() {
    command([&] { return wf_.edit(); });
}
void Form1::toolStripMenuItem4_Click() {
    command([&] { return wf_.merge(ticks()); });
}
void Form1::toolStripMenuItem5_Click() {
    command([&] { return wf_.moveToArchive(); });
}
void Form1::deleteSelectedToolStripMenuItem_Click() {
    command([&] { return wf_.deleteSelected(checkedListBox1->tickedTexts()); });
}
void Form1::toolStripMenuItem6_Click() {
    command([&] { return wf_.exitProject(); });
}
void Form1::descriptionToolStripMenuItem_Click() {
    run([&] { openHelp(paths().description()); });
}
void Form1::aboutTheProgramToolStripMenuItem_Click() {
    run([&] { openHelp(paths().about()); });
}

void Form1::textBox1_TextChanged() {
    run([&] { boxTyped(0); });
}
void Form1::textBox2_TextChanged() {
    run([&] { boxTyped(1); });
}
void Form1::textBox3_TextChanged() {
    run([&] { boxTyped(2); });
}
void Form1::textBox4_TextChanged() {
    run([&] { boxTyped(3); });
}
void Form1::textBox5_TextChanged() {
    run([&] { boxTyped(4); });
}
void Form1::textBox6_TextChanged() {
    run([&] { boxTyped(5); });
}
void Form1::button2_Click() {
    run([&] { step(0, +1); });
}
void Form1::button3_Click() {
    run([&] { step(0, -1); });
}
void Form1::button4_Click() {
    run([&] { step(1, +1); });
}
void Form1::button5_Click() {
    run([&] { step(1, -1); });
}
void Form1::button7_Click() {
    run([&] { step(2, -1); });
}
void Form1::button8_Click() {
    run([&] { step(2, +1); });
}
void Form1::button9_Click() {
    run([&] { step(3, -1); });
}
void Form1::button11_Click() {
    run([&] { step(3, +1); });
}
void Form1::button10_Click() {
    run([&] { step(4, -1); });
}
void Form1::button12_Click() {
    run([&] { step(4, +1); });
}
void Form1::button13_Click() {
    run([&] { step(5, -1); });
}
void Form1::button15_Click() {
    run([&] { step(5, +1); });
}
void Form1::radioButton1_CheckedChanged() {
    run([&] { radioChanged(radioButton1, radioButton2, Slot::Placement, 0, 1); });
}
void Form1::radioButton2_CheckedChanged() {
    run([&] { radioChanged(radioButton2, radioButton1, Slot::Placement, 1, 0); });
}
void Form1::radioButton3_CheckedChanged() {
    run([&] { radioChanged(radioButton3, radioButton4, Slot::TrackScale, 1, 0); });
}
void Form1::radioButton4_CheckedChanged() {
    run([&] { radioChanged(radioButton4, radioButton3, Slot::TrackScale, 0, 1); });
}
void Form1::saveToolStripMenuItem_Click() {
    run([&] { savePreset(0); });
}
void Form1::loadToolStripMenuItem_Click() {
    run([&] { loadPreset(0); });
}
void Form1::save2ToolStripMenuItem_Click() {
    run([&] { savePreset(1); });
}
void Form1::load2ToolStripMenuItem_Click() {
    run([&] { loadPreset(1); });
}

// --- showing what the workflow says ---

void Form1::command(const std::function<Listing()>& work) {
    run([&] { showListing(work()); });
}

bool Form1::FillcheckedListBox(const QString& folder) {
    Listing shown = wf_.pictureList(folder);
    shown.clearPicture = false;
    showListing(shown);
    return !shown.entries.isEmpty();
}

void Form1::showListing(const Listing& shown) {
    if (shown.clearPicture) pictureBox1->clear();
    if (shown.list == Listing::List::Replace) checkedListBox1->clearEntries();
    for (const QString& entry : shown.entries) checkedListBox1->addEntry(entry);
    if (shown.selectFirst) {
        // Selecting raises the selection event, which previews the entry.
        checkedListBox1->selectRow(0);
        showPreview();
    }
}

void Form1::showState() {
    const Availability a = availability(wf_.state());
    button1->setEnabled(a.profile);
    checkedListBox1->setEnabled(a.list);
    pictureBox1->setEnabled(a.view);
    pictureToolStripMenuItem->setEnabled(a.picture);
    for (QAction* entry : {MenuItem2, viewToolStripMenuItem, generateToolStripMenuItem,
                           wthoutFirstDurationToolStripMenuItem, generateAllInOneToolStripMenuItem,
                           toolStripMenuItem2})
        entry->setEnabled(a.generate);
    MenuItem3->setEnabled(a.edit);
    MenuItem4->setEnabled(a.merge);
    MenuItem5->setEnabled(a.moveToArchive);
    deleteSelectedToolStripMenuItem->setEnabled(a.deleteSelected);
    MenuItem6->setEnabled(a.exit);
    configToolStripMenuItem->setEnabled(a.config);
    for (QLineEdit* box : boxes_) box->setEnabled(a.boxes);
    for (QWidget* control : std::initializer_list<QWidget*>{
             button2, button3, button4, button5, button7, button8, button9, button10, button11,
             button12, button13, button15, radioButton1, radioButton2, radioButton3, radioButton4})
        control->setEnabled(a.panelButtons);
    referenceToolStripMenuItem->setEnabled(a.help);
    label1->setText(wf_.state().label1);
}

void Form1::showPreview() {
    const std::optional<QString> picture = wf_.preview(selectedEntry());
    if (!picture) return;
    pictureBox1->clear();
    if (!picture->isEmpty()) pictureBox1->load(*picture);
}

QString Form1::selectedEntry() const {
    const int row = checkedListBox1->selectedRow();
    return row < 0 ? QString() : checkedListBox1->entryText(row);
}

std::vector<bool> Form1::ticks() const {
    std::vector<bool> out;
    for (int row = 0; row < checkedListBox1->count(); ++row)
        out.push_back(checkedListBox1->isTicked(row));
    return out;
}

void Form1::openHelp(const QString& document) {
    installHelpDocuments(paths());
    launcher_.start(OutsideProgram::WordProcessor,
                    displayPath(QFileInfo(document).absoluteFilePath()));
}

// --- the parameter panel ---

void Form1::boxTyped(int box) {
    QLineEdit* const edit = boxes_[size_t(box)];
    try {
        const QString shown = wf_.typeBox(box, edit->text());
        clearProblem(box);
        if (shown != edit->text()) {
            // The cursor keeps its distance from the end, where the operator types.
            const int fromEnd = int(edit->text().size()) - edit->cursorPosition();
            const QSignalBlocker quiet(edit);
            edit->setText(shown);
            edit->setCursorPosition(std::clamp(int(shown.size()) - fromEnd, 0, int(shown.size())));
        }
    } catch (const BoxValueError& e) {
        // Shown beside the box: a message box on every keystroke would take the
        // keyboard away from the operator in the middle of typing.
        markProblem(box, QString::fromUtf8(e.what()));
    }
}

void Form1::setBoxText(int box, const QString& text) {
    QLineEdit* const edit = boxes_[size_t(box)];
    // Setting the same text is no change and raises nothing.
    if (edit->text() == text) return;
    {
        const QSignalBlocker quiet(edit);
        edit->setText(text);
    }
    try {
        wf_.typeBox(box, text);
        clearProblem(box);
    } catch (const BoxValueError& e) {
        markProblem(box, QString::fromUtf8(e.what()));
        throw;
    }
}

void Form1::step(int box, int direction) {
    QLineEdit* const edit = boxes_[size_t(box)];
    try {
        const QString shown = wf_.stepBox(box, direction, edit->text());
        const QSignalBlocker quiet(edit);
        edit->setText(shown);
        clearProblem(box);
    } catch (const BoxValueError& e) {
        markProblem(box, QString::fromUtf8(e.what()));
        throw;
    }
}

void Form1::radioChanged(QRadioButton* self, QRadioButton* partner, Slot slot,
                         std::int32_t selfValue, std::int32_t partnerValue) {
    // The slot follows whichever button of the pair holds the check now, in
    // whatever order the two buttons report the move.
    if (self->isChecked())
        wf_.setSlot(slot, selfValue);
    else if (partner->isChecked())
        wf_.setSlot(slot, partnerValue);
}

void Form1::savePreset(int preset) {
    std::array<QString, Workflow::kBoxes> texts;
    for (int box = 0; box < Workflow::kBoxes; ++box)
        texts[size_t(box)] = boxes_[size_t(box)]->text();
    try {
        wf_.savePreset(preset, texts);
    } catch (const BoxValueError& e) {
        markProblem(e.box(), QString::fromUtf8(e.what()));
        throw;
    }
}

void Form1::loadPreset(int preset) {
    const auto texts = wf_.loadPreset(preset);
    for (int box = 0; box < Workflow::kBoxes; ++box) setBoxText(box, texts[size_t(box)]);
}

void Form1::markProblem(int box, const QString& message) {
    QLineEdit* const edit = boxes_[size_t(box)];
    edit->setProperty("invalid", true);
    edit->setToolTip(message);
    edit->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #d00000; }"));
    if (edit->isVisible())
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), message, edit);
}

void Form1::clearProblem(int box) {
    QLineEdit* const edit = boxes_[size_t(box)];
    if (!edit->property("invalid").toBool()) return;
    edit->setProperty("invalid", false);
    edit->setToolTip(QString());
    edit->setStyleSheet(QString());
    QToolTip::hideText();
}
