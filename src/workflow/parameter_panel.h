#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "fs/kemdra_error.h"
#include "records/control_record.h"

class NumberFormat;
class WorkPaths;
struct WorkflowState;

// A number box of the parameter panel whose text gives no usable setting.
class BoxValueError : public KemdraError {
  public:
    BoxValueError(int box, const QString& message) : KemdraError(message), box_(box) {}
    int box() const { return box_; }

  private:
    int box_;
};

// The parameter panel: the six number boxes with their slots and steps, the
// two radio-button pairs, and the two presets. Every change goes into arrVar
// and the control file at once, so that the next processing command reads it.
class ParameterPanel {
  public:
    ParameterPanel(WorkflowState& state, const WorkPaths& paths, const NumberFormat& format);

    // A setting changed: the slot takes the value and the control file is written.
    void setSlot(Slot slot, std::int32_t value);

    // The six number boxes, in panel order.
    static constexpr int kBoxes = 6;
    static Slot boxSlot(int box);
    // A box's text as the operator typed it: its slot follows and the control
    // file is written. Returns the text the box is to show ("Y*" shows its value
    // in general form at once). Throws BoxValueError for a text that is no number.
    QString typeBox(int box, const QString& text);
    // A step button: the box's value up (+1) or down (-1) by the box's step,
    // its slot set and the control file written once. Returns the text the box
    // is to show; when the control file cannot be written the slot keeps its
    // value, as the box does, and the failure is thrown.
    QString stepBox(int box, int direction, const QString& text);

    // The radio buttons "Poz", "NoPoz" and the two of "Scale Track", in that
    // order, in pairs of which one holds the check.
    static constexpr int kRadios = 4;
    // A radio button reported a change of its check; checked holds the checks
    // of all four as they stand now.
    void radioToggled(int radio, const std::array<bool, kRadios>& checked);

    // "Save1"/"Save2" (preset 0 or 1): the boxes' values into the presets file.
    void savePreset(int preset, const std::array<QString, kBoxes>& texts);
    // "Load1"/"Load2": reads the presets file; returns the texts for the boxes,
    // which the window sets one by one as if typed.
    std::array<QString, kBoxes> loadPreset(int preset);

  private:
    double boxValue(int box, const QString& text) const;
    // A box's value truncated into its slot; BoxValueError beyond 32 bits.
    std::int32_t boxSlotValue(int box, double value) const;

    WorkflowState& s_;
    const WorkPaths& paths_;
    const NumberFormat& fmt_;
};
