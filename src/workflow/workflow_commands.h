#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "records/outside_services.h"
#include "workflow/generate_mode.h"

class Navigation;
class Processor;
class WorkPaths;
struct WorkflowState;

// The commands of the "Picture" menu, "Profile" and the archive: what each
// does to the work folders before it hands the work to the processing side,
// and the flags it leaves. The list they fill goes through the navigation.
class WorkflowCommands {
  public:
    // progress hears how far a long command has got, and when its processing
    // begins and ends.
    WorkflowCommands(WorkflowState& state, Processor& proc, Navigation& nav,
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
    QStringList takeNotices() { return std::exchange(notices_, {}); }

  private:
    class LongRun;

    const WorkPaths& paths() const;
    // The merge selection from the list's ticks; returns how many are chosen.
    int takeTicks(const std::vector<bool>& ticked);

    WorkflowState& s_;
    Processor& proc_;
    Navigation& nav_;
    ProgressSink* progress_;
    QStringList notices_;
    // The merges (by identity) this run archived, per project: archiving one
    // of them again is the operator's wish, not the repeat of a stopped run.
    QHash<int, QSet<QByteArray>> archivedHere_;
};
