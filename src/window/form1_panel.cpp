// The parameter panel: six number boxes with their step buttons, two radio
// pairs and the presets of the "Config" menu. Every change goes into arrVar and
// the control file at once, so that the next processing command reads it.

#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolTip>
#include <cmath>

#include "form1.h"
#include "kemdra_error.h"
#include "window_state.h"

namespace {

// Box by box, in panel order: its label, its control slot and its step.
constexpr const char* kBoxLabel[6] = {"V, m/s", "Step, cm", "X", "Y", "Y0", "Y*"};
constexpr int kBoxSlot[6] = {1, 2, 5, 6, 7, 8};
constexpr double kBoxStep[6] = {100, 5, 50, 50, 50, 1};
constexpr int kExaggerationBox = 5;

// A box whose text gives no usable setting. While typing, the operator is told
// beside the box; from a button or a load command, the command fails with it.
class BoxValueError : public KemdraError {
  public:
    using KemdraError::KemdraError;
};

QString boxName(int box) {
    return QStringLiteral("\"%1\"").arg(QLatin1String(kBoxLabel[box]));
}

}  // namespace

// --- handlers ---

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
    run([&] { radioChanged(radioButton1, radioButton2, 3, 0, 1); });
}
void Form1::radioButton2_CheckedChanged() {
    run([&] { radioChanged(radioButton2, radioButton1, 3, 1, 0); });
}
void Form1::radioButton3_CheckedChanged() {
    run([&] { radioChanged(radioButton3, radioButton4, 11, 1, 0); });
}
void Form1::radioButton4_CheckedChanged() {
    run([&] { radioChanged(radioButton4, radioButton3, 11, 0, 1); });
}
void Form1::saveToolStripMenuItem_Click() {
    run([&] { savePreset(0); });
}
void Form1::loadToolStripMenuItem_Click() {
    run([&] { loadPreset(0); });
}
void Form1::save2ToolStripMenuItem_Click() {
    run([&] { savePreset(6); });
}
void Form1::load2ToolStripMenuItem_Click() {
    run([&] { loadPreset(6); });
}

// --- the work ---

void Form1::saveVar() {
    // Before any project has been opened on this work root there is no control
    // folder. The setting stays in arrVar; opening a project writes the file.
    if (!flin && !QFileInfo(paths().cntr()).isDir()) return;
    SaveVar(paths(), arrVar);
}

double Form1::boxValue(int box) {
    double value = 0;
    const QString text = boxes_[size_t(box)]->text();
    if (!fmt_.parseReal(text, value))
        throw BoxValueError(QStringLiteral("%1: \"%2\" is not a number").arg(boxName(box), text));
    return value;
}

void Form1::boxTyped(int box) {
    try {
        applyBox(box);
    } catch (const BoxValueError&) {
        // Already shown beside the box; a message box on every keystroke would
        // take the keyboard away from the operator in the middle of typing.
    }
}

void Form1::applyBox(int box) {
    QLineEdit* const edit = boxes_[size_t(box)];
    try {
        const double value = boxValue(box);
        std::int32_t slot = 0;
        try {
            slot = NumberFormat::truncToSlot(value);
        } catch (const KemdraError& e) {
            throw BoxValueError(
                QStringLiteral("%1: %2").arg(boxName(box), QString::fromUtf8(e.what())));
        }
        if (box == kExaggerationBox) {
            // "Y*" shows its value in general form at once: a leading zero, a "+"
            // or a trailing decimal separator vanishes as it is typed.
            const QString general = fmt_.formatRealQ(value);
            if (general != edit->text()) {
                const int fromEnd = int(edit->text().size()) - edit->cursorPosition();
                const QSignalBlocker quiet(edit);
                edit->setText(general);
                edit->setCursorPosition(
                    std::clamp(int(general.size()) - fromEnd, 0, int(general.size())));
            }
        }
        clearProblem(box);
        arrVar[size_t(kBoxSlot[box])] = slot;
    } catch (const BoxValueError& e) {
        markProblem(box, QString::fromUtf8(e.what()));
        throw;
    }
    saveVar();
}

void Form1::setBoxText(int box, const QString& text) {
    QLineEdit* const edit = boxes_[size_t(box)];
    // Setting the same text is no change and raises nothing.
    if (edit->text() == text) return;
    {
        const QSignalBlocker quiet(edit);
        edit->setText(text);
    }
    applyBox(box);
}

void Form1::step(int box, int direction) {
    double result = 0;
    try {
        result = boxValue(box) + direction * kBoxStep[box];
    } catch (const BoxValueError& e) {
        markProblem(box, QString::fromUtf8(e.what()));
        throw;
    }
    // Stepping "Y*" down never lands on 0.
    if (box == kExaggerationBox && direction < 0 && result == 0) result = 1;
    setBoxText(box, fmt_.formatRealQ(result));
    arrVar[size_t(kBoxSlot[box])] = NumberFormat::truncToSlot(result);
    saveVar();
}

void Form1::radioChanged(QRadioButton* self, QRadioButton* partner, int slot,
                         std::int32_t selfValue, std::int32_t partnerValue) {
    // The slot follows whichever button of the pair holds the check now, in
    // whatever order the two buttons report the move.
    if (self->isChecked())
        arrVar[size_t(slot)] = selfValue;
    else if (partner->isChecked())
        arrVar[size_t(slot)] = partnerValue;
    else
        return;
    saveVar();
}

void Form1::savePreset(int first) {
    std::array<double, 6> values{};
    for (int box = 0; box < 6; ++box) {
        try {
            values[size_t(box)] = boxValue(box);
        } catch (const BoxValueError& e) {
            markProblem(box, QString::fromUtf8(e.what()));
            throw;
        }
    }
    // The other preset is kept as the file holds it: a save early in a run
    // would otherwise replace a preset stored in an earlier run by the defaults.
    if (QFileInfo(paths().presetsFile()).isFile()) {
        Presets stored = arrConf;
        try {
            ReadConf(paths(), fmt_, stored);
            const int other = first == 0 ? 6 : 0;
            for (int i = 0; i < 6; ++i) arrConf[size_t(other + i)] = stored[size_t(other + i)];
        } catch (const KemdraError&) {
            // An unreadable file is replaced whole from memory.
        }
    }
    for (int box = 0; box < 6; ++box) arrConf[size_t(first + box)] = values[size_t(box)];
    SaveConf(paths(), fmt_, arrConf);
}

void Form1::loadPreset(int first) {
    ReadConf(paths(), fmt_, arrConf);
    for (int box = 0; box < 6; ++box)
        setBoxText(box, fmt_.formatRealQ(arrConf[size_t(first + box)]));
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
