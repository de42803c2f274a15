#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "processor/processor.h"
#include "records/control_record.h"
#include "records/kemdra_error.h"
#include "records/merge_selection.h"
#include "records/number_format.h"
#include "records/outside_services.h"
#include "records/presets.h"
#include "workflow/availability.h"
#include "workflow/generate_mode.h"
#include "workflow/workflow_state.h"

// What a command leaves in the list and the picture view.
struct Listing {
    enum class List {
        Keep,     // the list stays as it is
        Replace,  // the list is emptied and then holds `entries`
        Append,   // `entries` are added to what the list holds
    };
    List list = List::Keep;
    QStringList entries;
    // The first entry becomes selected, which previews it (FillcheckedListBox).
    bool selectFirst = false;
    // The view is emptied first, releasing its picture.
    bool clearPicture = false;
};

// A number box of the parameter panel whose text gives no usable setting.
class BoxValueError : public KemdraError {
  public:
    BoxValueError(int box, const QString& message) : KemdraError(message), box_(box) {}
    int box() const { return box_; }

  private:
    int box_;
};

// The message for the operator of a failure that ended a command: a
// KemdraError's own, or a plain word for anything else.
QString operatorMessage(std::exception_ptr failure);

// The operator's workflow: the window's flags and record copies, and every
// command the window offers, with no widget in sight. The window shows what the
// commands return and what availability() makes of the state; a command-line
// tool or a test drives the same functions.
//
// Each command throws KemdraError where it fails; the steps taken before stay
// taken, as the window's commands always have.
class Workflow {
  public:
    // workRoot: the root of the work folders; picturesFolder: the operator's own
    // picture folder, which the list shows at start-up. progress hears how far a
    // long command has got, and when its processing begins and ends.
    Workflow(const QString& workRoot, const QString& picturesFolder, const NumberFormat& format,
             MessageSink& sink, Launcher& launcher, ProgressSink* progress = nullptr);

    const WorkflowState& state() const { return s_; }
    const WorkPaths& paths() const { return proc_.paths(); }
    const NumberFormat& format() const { return fmt_; }
    Processor& processor() { return proc_; }
    bool isRunning() const { return s_.running != Running::None; }

    // The pictures ("*.bmp") of a folder, the first selected: FillcheckedListBox.
    Listing pictureList(const QString& folder) const;
    // What start-up shows: the operator's own pictures.
    Listing start() const { return pictureList(s_.aPath); }

    // The picture to show for the selected entry: nothing when no picture may be
    // previewed now, "" to empty the view, or the file to load.
    std::optional<QString> preview(const QString& entry) const;

    // "Profile": the project numbers are added to the list.
    Listing profile();
    // A double-click on an entry: opens the project, chooses the position file
    // or opens the merged picture, by the step the operator is at.
    Listing doubleClick(const QString& entry);
    Listing openProject(const QString& entry);
    Listing choosePositionFile(const QString& entry);
    Listing openMergedPicture();
    // "View input file": the position files of the open project.
    Listing listInputFiles();
    // The four Generate entries: the prepared files and the 36 traced pictures.
    Listing generate(GenerateMode mode);
    // "Edit": the traced pictures. With show, the list is handed to it (the
    // window shows it and previews the first picture, which may fail) before
    // the viewing folder is emptied, the command's last step; what is left to
    // show is returned.
    Listing edit(const std::function<void(const Listing&)>& show = {});
    // "Merge": ticked holds the ticks of the list's entries in list order;
    // entry i stands for channel code i.
    Listing merge(const std::vector<bool>& ticked);
    // "Exit": closes the open project (not the window).
    Listing exitProject();
    // "Move to archive" and "Delete selected" (the ticked archive names).
    Listing moveToArchive();
    Listing deleteSelected(const QStringList& ticked);

    // What the last command changed in the list and the view and has not
    // returned yet: when it fails part-way, its first steps still show; a long
    // command's first steps show when its processing begins.
    Listing takeShown();

    // What the operator is to be told besides a command's own result: the
    // repairs of what an earlier run left half done, and a merge that was in
    // the archive already. Taken once.
    QStringList takeNotices() { return std::exchange(notices_, {}); }

    // Start-up: what a kill or a power cut of an earlier run left half done is
    // tidied (temporary files removed, an interrupted archiving or archive
    // deletion finished); the notices say what was done.
    void recoverInterrupted();

    // A setting changed: the slot takes the value and the control file is written.
    void setSlot(Slot slot, std::int32_t value);

    // The parameter panel's six number boxes, in panel order.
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
    // "Save1"/"Save2" (preset 0 or 1): the boxes' values into the presets file.
    void savePreset(int preset, const std::array<QString, kBoxes>& texts);
    // "Load1"/"Load2": reads the presets file; returns the texts for the boxes,
    // which the window sets one by one as if typed.
    std::array<QString, kBoxes> loadPreset(int preset);

  private:
    class LongRun;

    double boxValue(int box, const QString& text) const;
    // A box's value truncated into its slot; BoxValueError beyond 32 bits.
    std::int32_t boxSlotValue(int box, double value) const;
    void saveVar();
    // Empties a working folder of the files matching the pattern.
    void emptyFolder(const QString& folder, const QString& pattern);

    NumberFormat fmt_;
    Processor proc_;
    Launcher& launcher_;
    ProgressSink* progress_;
    WorkflowState s_;
    Listing shown_;
    QStringList notices_;
    // The merges (by identity) this run archived, per project: archiving one
    // of them again is the operator's wish, not the repeat of a stopped run.
    QHash<int, QSet<QByteArray>> archivedHere_;
};
