// How the window runs a handler and then shows the workflow's state: the
// controls it makes available, the list and the picture view it makes shown;
// the start of a long command; and the parameter panel's boxes.

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <utility>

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

// The radio buttons, in the parameter panel's order of them.
QRadioButton* Form1::*const kRadios[Workflow::kRadios] = {
    &Form1::radioButton1, &Form1::radioButton2, &Form1::radioButton3, &Form1::radioButton4};

}  // namespace

void Form1::run(const std::function<void()>& work) {
    if (isBusy()) return;
    std::exception_ptr failure;
    try {
        work();
    } catch (...) {
        failure = std::current_exception();
    }
    conclude(failure);
}

void Form1::runLong(std::function<void()> work) {
    if (isBusy()) return;
    progress_.startAfresh();
    holdControls(true);
    worker_.run(std::move(work), [this](std::exception_ptr failure) {
        holdControls(false);
        conclude(failure);
        emit commandFinished();
    });
}

void Form1::conclude(std::exception_ptr failure) {
    QString message;
    if (failure) message = operatorMessage(failure);
    // What a command changed before it failed shows as well.
    try {
        showState();
    } catch (...) {
        if (message.isEmpty()) message = operatorMessage(std::current_exception());
    }
    // The keyboard goes back where it was before a long command, if it can;
    // a Generate that let go of the focus with the list gives it back to the list.
    if (!focusWidget()) {
        QWidget* const before = std::exchange(focusBefore_, nullptr);
        if (before && before->isEnabled() && before->isVisible())
            before->setFocus(Qt::OtherFocusReason);
        else
            checkedListBox1->setFocus(Qt::OtherFocusReason);
    }
    if (!message.isEmpty()) sink_.message(message, QStringLiteral("Kemdra"), MessageIcon::Warning);
    // What had to be repaired on the way (an earlier run stopped part-way), or
    // a merge found in the archive already: one message, after the command's own.
    const QStringList notices = wf_.takeNotices();
    if (!notices.isEmpty())
        sink_.message(notices.join(QStringLiteral("\n\n")), QStringLiteral("Kemdra"),
                      MessageIcon::None);
}

// --- the list, the view and availability ---

bool Form1::FillcheckedListBox(const QString& folder) {
    wf_.listPictures(folder);
    showState();
    return !onScreen_.entries.isEmpty();
}

void Form1::showState() {
    showAvailability();
    showList();
}

void Form1::showList() {
    const Shown now = wf_.shown();
    // Taken as shown before the preview, which may fail: the next showing does
    // not try it again.
    const Shown before = std::exchange(onScreen_, now);
    if (now.viewEmptied != before.viewEmptied) pictureBox1->clear();
    if (now.filling == before.filling) {
        // Entries added to the list ("Profile") join what the operator sees.
        for (qsizetype i = before.entries.size(); i < now.entries.size(); ++i)
            checkedListBox1->addEntry(now.entries[i]);
        return;
    }
    // A new list starts from the size rule; within one list the zoom stays.
    pictureBox1->resetZoom();
    if (now.emptiesView) pictureBox1->clear();
    checkedListBox1->clearEntries();
    // A project's position files can be tens of thousands: added at once, sorted once.
    checkedListBox1->addEntries(now.entries);
    if (now.selectFirst) {
        // Selecting from here raises no selection event: the preview follows
        // by hand.
        checkedListBox1->selectRow(0);
        showPreview();
    }
}

void Form1::showPreview() {
    const std::optional<QString> picture = wf_.preview(checkedListBox1->selectedText());
    if (!picture) return;
    pictureBox1->clear();
    if (picture->isEmpty()) return;
    pictureBox1->load(*picture);
    // A picture this run drew is read back by what it was drawn with.
    std::shared_ptr<PictureReadOut> reading = wf_.readOut(checkedListBox1->selectedText());
    if (!reading) return;
    PictureBox::Overlay overlay;
    overlay.depthLabels = reading->depthLabels();
    for (const PictureReadOut::LegendEntry& e : reading->legend())
        overlay.legend.push_back({e.colour, e.text});
    pictureBox1->setOverlay(std::move(overlay));
    pictureBox1->setReader([reading](QPoint pixel) { return reading->describe(pixel); });
}

void Form1::commandBegins() {
    // A focused list that is switched off would hand the focus on to a number
    // box, where the next key would replace its value: the list lets go of it
    // first, and run() gives it back to the list at the end.
    if (checkedListBox1->hasFocus()) checkedListBox1->clearFocus();
    showState();
    offerCancel(true);
}

void Form1::offerCancel(bool offer) {
    buttonCancel->setVisible(offer);
    buttonCancel->setEnabled(offer);
    if (offer) buttonCancel->raise();
    escape_->setEnabled(offer);
}

void Form1::openHelp(const QString& document) {
    installHelpDocuments(paths());
    launcher_.start(OutsideProgram::WordProcessor,
                    displayPath(QFileInfo(document).absoluteFilePath()));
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

void Form1::radioChanged(int radio) {
    std::array<bool, Workflow::kRadios> checked{};
    for (size_t r = 0; r < checked.size(); ++r) checked[r] = (this->*kRadios[r])->isChecked();
    wf_.radioToggled(radio, checked);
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
