// How the window runs a handler and shows what the workflow answers: the list,
// the picture view, availability, progress, and the parameter panel's boxes.

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "window/checked_list_box.h"
#include "window/form1.h"
#include "window/help/help_documents.h"
#include "window/number_box.h"
#include "window/picture_box.h"

namespace {

// The step buttons: the box each one steps, and which way.
const struct {
    QPushButton* Form1::*button;
    int box;
    int direction;
} kSteps[] = {
    {&Form1::button2, 0, +1},  {&Form1::button3, 0, -1},  {&Form1::button4, 1, +1},
    {&Form1::button5, 1, -1},  {&Form1::button8, 2, +1},  {&Form1::button7, 2, -1},
    {&Form1::button11, 3, +1}, {&Form1::button9, 3, -1},  {&Form1::button12, 4, +1},
    {&Form1::button10, 4, -1}, {&Form1::button15, 5, +1}, {&Form1::button13, 5, -1},
};

// The radio pairs: each button, its partner, the slot and the button's value.
const struct {
    QRadioButton* Form1::*button;
    QRadioButton* Form1::*partner;
    Slot slot;
    std::int32_t value;
} kRadios[] = {
    {&Form1::radioButton1, &Form1::radioButton2, Slot::Placement, 0},
    {&Form1::radioButton2, &Form1::radioButton1, Slot::Placement, 1},
    {&Form1::radioButton3, &Form1::radioButton4, Slot::TrackScale, 1},
    {&Form1::radioButton4, &Form1::radioButton3, Slot::TrackScale, 0},
};

}  // namespace

void Form1::run(const std::function<void()>& work) {
    if (isBusy()) return;
    QString message;
    try {
        work();
    } catch (...) {
        message = operatorMessage(std::current_exception());
    }
    // What a command changed before it failed shows as well.
    try {
        showListing(wf_.takeShown());
    } catch (...) {
        if (message.isEmpty()) message = operatorMessage(std::current_exception());
    }
    showState();
    // A Generate that let go of the focus with the list gives it back to the list.
    if (!focusWidget()) checkedListBox1->setFocus(Qt::OtherFocusReason);
    if (!message.isEmpty()) sink_.message(message, QStringLiteral("Kemdra"), MessageIcon::Warning);
    // What had to be repaired on the way (an earlier run stopped part-way), or
    // a merge found in the archive already: one message, after the command's own.
    const QStringList notices = wf_.takeNotices();
    if (!notices.isEmpty())
        sink_.message(notices.join(QStringLiteral("\n\n")), QStringLiteral("Kemdra"),
                      MessageIcon::None);
}

void Form1::command(const std::function<Listing()>& work) {
    run([&] { showListing(work()); });
}

// --- the list, the view and availability ---

bool Form1::FillcheckedListBox(const QString& folder) {
    Listing shown = wf_.pictureList(folder);
    shown.clearPicture = false;
    showListing(shown);
    return !shown.entries.isEmpty();
}

void Form1::showListing(const Listing& shown) {
    if (shown.clearPicture) pictureBox1->clear();
    if (shown.list == Listing::List::Replace) checkedListBox1->clearEntries();
    // A project's position files can be tens of thousands: added at once, sorted once.
    if (shown.list == Listing::List::Replace)
        checkedListBox1->addEntries(shown.entries);
    else
        for (const QString& entry : shown.entries) checkedListBox1->addEntry(entry);
    if (shown.selectFirst) {
        // Selecting raises the selection event, which previews the entry.
        checkedListBox1->selectRow(0);
        showPreview();
    }
}

void Form1::showPreview() {
    const std::optional<QString> picture = wf_.preview(checkedListBox1->selectedText());
    if (!picture) return;
    pictureBox1->clear();
    if (!picture->isEmpty()) pictureBox1->load(*picture);
}

void Form1::openHelp(const QString& document) {
    installHelpDocuments(paths());
    launcher_.start(OutsideProgram::WordProcessor,
                    displayPath(QFileInfo(document).absoluteFilePath()));
}

// --- a long command: a wait cursor, the progress bar, and no other command ---

void Form1::started() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A focused list that is switched off would hand the focus on to a number
    // box, where the next key would replace its value: the list lets go of it
    // first, and run() gives it back to the list at the end.
    if (checkedListBox1->hasFocus()) checkedListBox1->clearFocus();
    showListing(wf_.takeShown());
    showState();
    progressBar1->begin();
}

void Form1::finished() {
    progressBar1->hide();
    QApplication::restoreOverrideCursor();
}

void Form1::progress(ProgressStage stage, int done, int total) {
    progressBar1->report(stage, done, total);
}

// --- the parameter panel ---

void Form1::boxTyped(int box) {
    NumberBox* const edit = boxes_[size_t(box)];
    try {
        // "Y*" shows its value in general form at once.
        edit->setTextQuietly(wf_.typeBox(box, edit->text()));
        edit->clearProblem();
    } catch (const BoxValueError& e) {
        // Shown beside the box: a message box on every keystroke would take the
        // keyboard away from the operator in the middle of typing.
        edit->showProblem(QString::fromUtf8(e.what()));
    }
}

void Form1::setBoxText(int box, const QString& text) {
    NumberBox* const edit = boxes_[size_t(box)];
    // Setting the same text is no change and raises nothing.
    if (edit->text() == text) return;
    edit->setTextQuietly(text);
    try {
        wf_.typeBox(box, text);
        edit->clearProblem();
    } catch (const BoxValueError& e) {
        edit->showProblem(QString::fromUtf8(e.what()));
        throw;
    }
}

void Form1::step(QPushButton* button) {
    for (const auto& s : kSteps) {
        if (this->*s.button != button) continue;
        NumberBox* const edit = boxes_[size_t(s.box)];
        try {
            edit->setTextQuietly(wf_.stepBox(s.box, s.direction, edit->text()));
            edit->clearProblem();
        } catch (const BoxValueError& e) {
            edit->showProblem(QString::fromUtf8(e.what()));
            throw;
        }
    }
}

void Form1::radioChanged(QRadioButton* button) {
    // The slot follows whichever button of the pair holds the check now, in
    // whatever order the two buttons report the move.
    for (const auto& r : kRadios) {
        if (this->*r.button != button) continue;
        if (button->isChecked())
            wf_.setSlot(r.slot, r.value);
        else if ((this->*r.partner)->isChecked())
            wf_.setSlot(r.slot, 1 - r.value);
    }
}

void Form1::savePreset(int preset) {
    std::array<QString, Workflow::kBoxes> texts;
    for (size_t box = 0; box < texts.size(); ++box) texts[box] = boxes_[box]->text();
    try {
        wf_.savePreset(preset, texts);
    } catch (const BoxValueError& e) {
        boxes_[size_t(e.box())]->showProblem(QString::fromUtf8(e.what()));
        throw;
    }
}

void Form1::loadPreset(int preset) {
    const auto texts = wf_.loadPreset(preset);
    for (int box = 0; box < Workflow::kBoxes; ++box) setBoxText(box, texts[size_t(box)]);
}
