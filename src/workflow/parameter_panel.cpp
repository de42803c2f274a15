// The parameter panel's settings: the six boxes with their slots and steps,
// the radio-button pairs, and the two presets. Every change goes into arrVar
// and the control file at once, so that the next processing command reads it.

#include "workflow/parameter_panel.h"

#include <QFileInfo>

#include "records/number_format.h"
#include "records/presets.h"
#include "records/work_paths.h"
#include "workflow/workflow_files.h"
#include "workflow/workflow_state.h"

namespace {

// Box by box, in panel order: its label, its control slot and its step.
struct Box {
    const char* label;
    Slot slot;
    double step;
};
constexpr Box kBox[ParameterPanel::kBoxes] = {
    {"V, m/s", Slot::Velocity, 100}, {"Step, cm", Slot::Step, 5},     {"X", Slot::Width, 50},
    {"Y", Slot::Height, 50},         {"Y0", Slot::ReferenceLine, 50}, {"Y*", Slot::Exaggeration, 1},
};
constexpr int kExaggerationBox = 5;

// Radio button by radio button: the slot of its pair, the value it stands for,
// and its partner.
struct Radio {
    Slot slot;
    std::int32_t value;
    int partner;
};
constexpr Radio kRadio[ParameterPanel::kRadios] = {
    {Slot::Placement, 0, 1},   // "Poz"
    {Slot::Placement, 1, 0},   // "NoPoz"
    {Slot::TrackScale, 1, 3},  // "Scale Track" off
    {Slot::TrackScale, 0, 2},  // "Scale Track" on
};

QString boxName(int box) {
    return QStringLiteral("\"%1\"").arg(QLatin1String(kBox[box].label));
}

}  // namespace

ParameterPanel::ParameterPanel(WorkflowState& state, const WorkPaths& paths,
                               const NumberFormat& format)
    : s_(state), paths_(paths), fmt_(format) {}

void ParameterPanel::setSlot(Slot slot, std::int32_t value) {
    s_.arrVar[slot] = value;
    workfiles::saveVar(paths_, s_);
}

Slot ParameterPanel::boxSlot(int box) {
    return kBox[box].slot;
}

double ParameterPanel::boxValue(int box, const QString& text) const {
    double value = 0;
    if (!fmt_.parseReal(text, value))
        throw BoxValueError(box,
                            QStringLiteral("%1: \"%2\" is not a number").arg(boxName(box), text));
    return value;
}

std::int32_t ParameterPanel::boxSlotValue(int box, double value) const {
    try {
        return NumberFormat::truncToSlot(value);
    } catch (const KemdraError& e) {
        throw BoxValueError(
            box, QStringLiteral("%1: %2").arg(boxName(box), QString::fromUtf8(e.what())));
    }
}

QString ParameterPanel::typeBox(int box, const QString& text) {
    const double value = boxValue(box, text);
    // The box already shows what was typed: the slot follows it even when the
    // control file cannot be written, so that the two agree (the next command
    // writes the file again before it reads it).
    s_.arrVar[kBox[box].slot] = boxSlotValue(box, value);
    workfiles::saveVar(paths_, s_);
    // "Y*" shows its value in general form at once: a leading zero, a "+" or a
    // trailing decimal separator vanishes as it is typed.
    return box == kExaggerationBox ? fmt_.formatRealQ(value) : text;
}

QString ParameterPanel::stepBox(int box, int direction, const QString& text) {
    double result = boxValue(box, text) + direction * kBox[box].step;
    // Stepping "Y*" down never lands on 0.
    if (box == kExaggerationBox && direction < 0 && result == 0) result = 1;
    const QString shown = fmt_.formatRealQ(result);
    // The box shows the new text only when this returns: a control file that
    // cannot be written leaves the slot at the value the box still shows. The
    // file is written once, with the stepped value.
    const Slot slot = kBox[box].slot;
    const std::int32_t before = s_.arrVar[slot];
    s_.arrVar[slot] = boxSlotValue(box, result);
    try {
        workfiles::saveVar(paths_, s_);
    } catch (...) {
        s_.arrVar[slot] = before;
        throw;
    }
    return shown;
}

void ParameterPanel::radioToggled(int radio, const std::array<bool, kRadios>& checked) {
    // The slot follows whichever button of the pair holds the check now, in
    // whatever order the two buttons report the move.
    const Radio& r = kRadio[radio];
    if (checked[size_t(radio)])
        setSlot(r.slot, r.value);
    else if (checked[size_t(r.partner)])
        setSlot(r.slot, kRadio[r.partner].value);
}

void ParameterPanel::savePreset(int preset, const std::array<QString, kBoxes>& texts) {
    std::array<double, kBoxes> values{};
    for (int box = 0; box < kBoxes; ++box) values[size_t(box)] = boxValue(box, texts[size_t(box)]);
    const size_t first = preset == 0 ? 0 : kBoxes;
    // The other preset is kept as the file holds it: a save early in a run
    // would otherwise replace a preset stored in an earlier run by the defaults.
    if (QFileInfo(paths_.presetsFile()).isFile()) {
        Presets stored = s_.arrConf;
        try {
            ReadConf(paths_, fmt_, stored);
            const size_t other = preset == 0 ? kBoxes : 0;
            for (size_t i = 0; i < kBoxes; ++i) s_.arrConf[other + i] = stored[other + i];
        } catch (const KemdraError&) {
            // An unreadable file is replaced whole from memory.
        }
    }
    for (size_t box = 0; box < kBoxes; ++box) s_.arrConf[first + box] = values[box];
    SaveConf(paths_, fmt_, s_.arrConf);
}

std::array<QString, ParameterPanel::kBoxes> ParameterPanel::loadPreset(int preset) {
    ReadConf(paths_, fmt_, s_.arrConf);
    const size_t first = preset == 0 ? 0 : kBoxes;
    std::array<QString, kBoxes> texts;
    for (size_t box = 0; box < kBoxes; ++box)
        texts[box] = fmt_.formatRealQ(s_.arrConf[first + box]);
    return texts;
}
