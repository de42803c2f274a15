#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "fs/folder_ops.h"
#include "records/outside_services.h"
#include "workflow/generate_mode.h"

class Navigation;
class SurveyCommands;
class WorkPaths;
struct WorkflowState;

// The commands of the "Picture" menu, "Profile" and the archive as the window
// gives them: what each takes from the window's state, the flags and what is
// offered after it, also when it stops part-way. What they do to the work
// folders is SurveyCommands' own; the list they fill goes through the
// navigation.
class WorkflowCommands {
  public:
    // progress hears how far a long command has got, and when its processing
    // begins and ends.
    WorkflowCommands(WorkflowState& state, SurveyCommands& commands, Navigation& nav,
                     ProgressSink* progress);

    // "Profile": the project numbers are added to the list.
    void profile();
    // "View input file": the position files of the open project.
    void listInputFiles();
    // The four Generate entries: the prepared files and the 36 traced pictures.
    void generate(GenerateMode mode);
    // "Edit": the traced pictures. show is called once they are listed, before
    // the viewing folder is emptied, the command's last step.
    void edit(const std::function<void()>& show);
    // "Merge": ticked holds the ticks of the list's entries in list order;
    // entry i stands for channel code i.
    void merge(const std::vector<bool>& ticked);
    // "Move to archive" and "Delete selected" (the ticked archive names).
    void moveToArchive();
    void deleteSelected(const QStringList& ticked);

    // Start-up: what a kill or a power cut of an earlier run left half done.
    void recoverInterrupted();
    QStringList takeNotices();

  private:
    class LongRun;

    const WorkPaths& paths() const;
    // The merge selection from the list's ticks.
    void takeTicks(const std::vector<bool>& ticked);

    WorkflowState& s_;
    SurveyCommands& commands_;
    Navigation& nav_;
    ProgressSink* progress_;
    // The archive as the list last showed it: the names and the pictures behind
    // them, which "Delete selected" deletes whatever names they bear by then.
    std::vector<folders::ListedFile> shownArchive_;
};
