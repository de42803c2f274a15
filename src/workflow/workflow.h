#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "fs/kemdra_error.h"
#include "processor/processor.h"
#include "records/control_record.h"
#include "records/merge_selection.h"
#include "records/number_format.h"
#include "records/outside_services.h"
#include "records/presets.h"
#include "workflow/availability.h"
#include "workflow/generate_mode.h"
#include "workflow/navigation.h"
#include "workflow/parameter_panel.h"
#include "workflow/picture_read_out.h"
#include "workflow/shown.h"
#include "workflow/survey_commands.h"
#include "workflow/workflow_commands.h"
#include "workflow/workflow_state.h"

// The operator's workflow: the window's flags and record copies, and every
// command the window offers, with no widget in sight. The window shows what
// shown() and availability() make of the state; a test drives the same
// functions. What the commands do to the work root is SurveyCommands' own,
// which kemdra-batch calls as well.
//
// Its three parts each keep to their own: the navigation (where the operator
// is and what a double-click does), the parameter panel, and the commands.
// This class holds the state they share and passes each call on.
//
// Each command throws KemdraError where it fails; the steps taken before stay
// taken, as the window's commands always have, and show.
class Workflow {
  public:
    // workRoot: the root of the work folders; picturesFolder: the operator's own
    // picture folder, which the list shows at start-up. progress hears how far a
    // long command has got, and when its processing begins and ends.
    Workflow(const QString& workRoot, const QString& picturesFolder, const NumberFormat& format,
             MessageSink& sink, Launcher& launcher, ProgressSink* progress = nullptr);
    // Its parts keep references into it.
    Workflow(const Workflow&) = delete;
    Workflow& operator=(const Workflow&) = delete;

    const WorkflowState& state() const { return s_; }
    const WorkPaths& paths() const { return survey_.paths(); }
    const NumberFormat& format() const { return fmt_; }
    // For tests and the benchmark that probe a named step of the processing
    // side alone.
    Processor& processor() { return survey_.processor(); }
    // The picture command's drawing of the last Generate, which a merge draws from.
    const std::optional<DrawingResult>& lastDrawing() const { return survey_.lastDrawing(); }
    bool isRunning() const { return s_.running != Running::None; }

    // What the list and the picture view show now, and the picture to show for
    // the selected entry (see previewed()).
    Shown shown() const { return ::shown(s_); }
    std::optional<QString> preview(const QString& entry) const { return previewed(s_, entry); }
    // The picture of the entry read back by what it was drawn with: a traced
    // picture or the merged picture of this run's last Generate or merge, or
    // an archived picture (known by its content, whatever number a deletion
    // has given it since): one that a merge of this run drew, from the prepared
    // blocks, else from the record "Move to archive" kept of it
    // (Out/{p}.drawn); nothing for any other.
    std::shared_ptr<PictureReadOut> readOut(const QString& entry) const;

    // The list filled with the pictures ("*.bmp") of a folder, the first
    // selected: FillcheckedListBox, and what start-up shows with aPath.
    void listPictures(const QString& folder) { nav_.listPictures(folder); }

    // "Profile": the project numbers are added to the list.
    void profile() { commands_.profile(); }
    // A double-click on an entry: opens the project, chooses the position file
    // or opens the merged picture, by the step the operator is at.
    void doubleClick(const QString& entry) { nav_.doubleClick(entry); }
    void openProject(const QString& entry, const ControlRecord* settings = nullptr) {
        nav_.openProject(entry, settings);
    }
    void choosePositionFile(const QString& entry) { nav_.choosePositionFile(entry); }
    void openMergedPicture() { nav_.openMergedPicture(); }
    // "View input file": the position files of the open project.
    void listInputFiles() { commands_.listInputFiles(); }
    // The four Generate entries: the prepared files and the 36 traced pictures.
    void generate(GenerateMode mode) { commands_.generate(mode); }
    // "Edit": the traced pictures. show is called once they are listed (the
    // window shows them and previews the first picture, which may fail), before
    // the viewing folder is emptied, the command's last step. Returns what is
    // shown then.
    Shown edit(const std::function<void()>& show = {});
    // "Merge": ticked holds the ticks of the list's entries in list order;
    // entry i stands for channel code i.
    void merge(const std::vector<bool>& ticked) { commands_.merge(ticked); }
    // "Exit": closes the open project (not the window).
    void exitProject() { nav_.exitProject(); }
    // "Move to archive" and "Delete selected" (the ticked archive names).
    void moveToArchive();
    void deleteSelected(const QStringList& ticked) { commands_.deleteSelected(ticked); }

    // What the operator is to be told besides a command's own result: the
    // repairs of what an earlier run left half done, and a merge that was in
    // the archive already. Taken once.
    QStringList takeNotices() { return commands_.takeNotices(); }

    // Start-up: what a kill or a power cut of an earlier run left half done is
    // tidied (temporary files removed, an interrupted archiving or archive
    // deletion finished); the notices say what was done.
    void recoverInterrupted() { commands_.recoverInterrupted(); }

    // The parameter panel (see ParameterPanel).
    static constexpr int kBoxes = ParameterPanel::kBoxes;
    static constexpr int kRadios = ParameterPanel::kRadios;
    static Slot boxSlot(int box) { return ParameterPanel::boxSlot(box); }
    void setSlot(Slot slot, std::int32_t value) { panel_.setSlot(slot, value); }
    QString typeBox(int box, const QString& text) { return panel_.typeBox(box, text); }
    QString stepBox(int box, int direction, const QString& text) {
        return panel_.stepBox(box, direction, text);
    }
    void radioToggled(int radio, const std::array<bool, kRadios>& checked) {
        panel_.radioToggled(radio, checked);
    }
    void savePreset(int preset, const std::array<QString, kBoxes>& texts) {
        panel_.savePreset(preset, texts);
    }
    std::array<QString, kBoxes> loadPreset(int preset) { return panel_.loadPreset(preset); }

  private:
    std::shared_ptr<PictureReadOut> mergedReadOut() const;

    NumberFormat fmt_;
    SurveyCommands survey_;
    WorkflowState s_;
    Navigation nav_;
    ParameterPanel panel_;
    WorkflowCommands commands_;
    // The read-outs of the merges this run archived, by the SHA-256 of the
    // picture: its prepared blocks are read when it is archived, before a
    // later pass replaces them.
    std::map<QByteArray, std::shared_ptr<PictureReadOut>> archivedReadOuts_;
};
