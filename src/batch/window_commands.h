#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "control_record.h"
#include "merge_selection.h"
#include "number_format.h"
#include "outside_services.h"
#include "processor.h"

// The window's commands as far as they reach the work folders, for a run
// without the window: what the handlers of the "Picture" menu, the project
// list and the parameter panel do before they hand the work to the
// processing side, in the same order, so that the same files come out.
//
// This is a stand-in: it keeps only what kemdra-batch needs and leaves the
// window's own state (list, view, menus) out. It goes once the window's
// commands are shared by the window and kemdra-batch alike.
class WindowCommands {
  public:
    WindowCommands(const QString& workRoot, const NumberFormat& format, MessageSink& sink,
                   Launcher& launcher, ProgressSink* progress);

    const WorkPaths& paths() const { return proc_.paths(); }
    Processor& processor() { return proc_; }
    const ControlRecord& record() const { return arrVar_; }

    // The window's record at the start of the run: the control file that the
    // project left (the one file of the control folder, when it is the
    // project's), otherwise the defaults.
    void restoreRecord(std::int32_t project);

    // A double-click on the project's number in the project list.
    void openProject(std::int32_t project);
    // A change on the parameter panel: the slot, then the control file.
    void setSlot(int slot, std::int32_t value);
    // A double-click on a position file: the listing opens in the text editor.
    void choosePositionFile(std::int32_t file);
    // The four Generate entries.
    void generate(bool allInOne, bool withoutFirst);
    // "Edit": the traced pictures are shown, the viewing folder emptied.
    void edit();
    // "Merge" with the ticked channels; nothing when the pictures were drawn
    // all in one.
    void merge(const MergeSelection& ticked);
    // "Move to archive".
    void moveToArchive();
    // "Delete selected" with the ticked names of the list.
    void deleteSelected(const QStringList& ticked);

  private:
    Processor proc_;
    ControlRecord arrVar_ = kControlDefaults;
    std::int32_t prcat_ = 0;
};
