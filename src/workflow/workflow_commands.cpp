// The commands of the "Picture" menu, "Profile" and the archive: which work
// folders each empties or fills, which processing commands it calls, and the
// flags and the list it leaves, also when it stops part-way.

#include "workflow/workflow_commands.h"

#include <QFileInfo>

#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "records/operator_messages.h"
#include "workflow/navigation.h"
#include "workflow/survey_commands.h"
#include "workflow/workflow_files.h"
#include "workflow/workflow_state.h"

// While a command's long part runs: the state says so, and whoever shows the
// workflow hears when it begins and ends, also when it ends in a failure.
class WorkflowCommands::LongRun {
  public:
    LongRun(WorkflowCommands& c, Running what)
        // Archiving is quick and reports no progress: nothing to show meanwhile.
        : c_(c), heard_(c.progress_ && what != Running::Archive) {
        c_.s_.running = what;
        if (!heard_) return;
        try {
            c_.progress_->started();
        } catch (...) {
            c_.s_.running = Running::None;
            throw;
        }
    }
    ~LongRun() {
        c_.s_.running = Running::None;
        if (heard_) c_.progress_->finished();
    }
    LongRun(const LongRun&) = delete;
    LongRun& operator=(const LongRun&) = delete;

  private:
    WorkflowCommands& c_;
    bool heard_;
};

WorkflowCommands::WorkflowCommands(WorkflowState& state, SurveyCommands& commands, Navigation& nav,
                                   ProgressSink* progress)
    : s_(state), commands_(commands), nav_(nav), progress_(progress) {}

const WorkPaths& WorkflowCommands::paths() const {
    return commands_.paths();
}

void WorkflowCommands::profile() {
    // Checked before anything changes: with nothing to open, "Profile" would
    // otherwise lock itself away with no project to choose.
    const QString in = paths().in();
    if (!QFileInfo(in).isDir())
        throw KemdraError(
            QStringLiteral("The folder %1 does not exist. Create it and put each survey "
                           "project there as a folder named by its number (such as 7), "
                           "holding the position files 0.txt, 1.txt, ...")
                .arg(workfiles::absoluteNative(in)));
    const QStringList projects = folders::subfolders(in);
    if (projects.isEmpty())
        throw KemdraError(
            QStringLiteral("The folder %1 holds no project. Put each survey project there "
                           "as a folder named by its number (such as 7), holding the "
                           "position files 0.txt, 1.txt, ...")
                .arg(workfiles::absoluteNative(in)));
    s_.flin = false;
    s_.fldraw = false;
    s_.mergeOffered = false;
    s_.archiveOffered = false;
    s_.profileOffered = false;
    nav_.addNames(projects);
}

void WorkflowCommands::listInputFiles() {
    s_.flist = false;
    s_.fldraw = false;
    s_.mergeOffered = false;
    s_.archiveOffered = false;
    nav_.emptyView();
    nav_.listNames();
    const QString folder = paths().inProject(s_.prcat);
    if (!QFileInfo(folder).isDir())
        throw KemdraError(
            messages::missingProjectFolder(QFileInfo(folder).absoluteFilePath(), s_.prcat));
    nav_.listNames(folders::files(folder, QStringLiteral("*.txt")));
}

void WorkflowCommands::generate(GenerateMode mode) {
    const GenerateSettings& settings = generateSettings(mode);
    s_.fldraw = false;
    // "Merge" relies on the pass this command makes: it is offered again only
    // once the command has come to its end.
    s_.flmer = false;
    s_.arrVar[Slot::AllInOne] = settings.allInOne;
    s_.arrVar[Slot::FirstDuration] = settings.firstDuration;
    commands_.saveSettings(s_.arrVar, s_.flin);
    s_.mergeOffered = false;
    // The list and the view are emptied as the drawing begins; "Edit" shows
    // the new pictures.
    nav_.emptyView();
    nav_.listNames();
    LongRun run(*this, Running::Generate);
    s_.tracedWith.reset();
    s_.mergedWith.reset();
    const GenerateResult generated = commands_.generate({mode, s_.arrVar});
    s_.flmer = generated.mergeable;
    s_.tracedWith = generated.drawn;
}

void WorkflowCommands::edit(const std::function<void()>& show) {
    s_.fldraw = false;
    if (s_.flmer) s_.mergeOffered = true;
    s_.deleteOffered = false;
    s_.archiveOffered = false;
    nav_.listPictures(paths().picture());
    // The list and the preview of its first picture come first: a picture that
    // cannot be shown ends the command there, with the viewing copies of the
    // archive still in place.
    if (show) show();
    commands_.emptyViewingFolder();
}

void WorkflowCommands::merge(const std::vector<bool>& ticked) {
    // Pictures drawn all in one hold every channel already: nothing to merge.
    if (s_.arrVar[Slot::AllInOne] != 0) return;
    // Without a Generate that came to its end in this run there is nothing to
    // merge from: an empty frame must never reach the archive.
    if (!s_.flmer) throw KemdraError(messages::nothingToMerge());
    LongRun run(*this, Running::Merge);
    takeTicks(ticked);
    // "Move to archive" waits for the merge to be made: a merge that failed
    // part-way must not be archived.
    s_.archiveOffered = false;
    s_.mergedWith.reset();
    const MergeResult merged = commands_.merge({s_.prcat, s_.arrMerge});
    s_.mergedWith = merged.drawn;
    s_.archiveOffered = merged.chosen > 0;
    // The list follows the merge folder only once the merge has been made, so
    // that a failed merge leaves the list and its folder in step.
    nav_.listPictures(paths().merge());
    s_.mergeOffered = false;
    s_.fldraw = true;
}

void WorkflowCommands::takeTicks(const std::vector<bool>& ticked) {
    // Entry i of the list is channel code i; entries the list lacks count as unticked.
    for (size_t i = 0; i < s_.arrMerge.size(); ++i)
        s_.arrMerge[i] = i < ticked.size() && ticked[i] ? 1 : 0;
}

void WorkflowCommands::moveToArchive() {
    s_.fldraw = false;
    LongRun run(*this, Running::Archive);
    ArchiveResult archived = commands_.archive({s_.prcat});
    // What "Delete selected" will delete is what the list shows now, whatever
    // happens to the names before.
    shownArchive_ = std::move(archived.shown);
    nav_.listPictures(paths().pictout());
    s_.deleteOffered = true;
    s_.archiveOffered = false;
}

void WorkflowCommands::deleteSelected(const QStringList& ticked) {
    DeleteRequest request;
    request.project = s_.prcat;
    request.names = ticked;
    request.shown = shownArchive_;
    commands_.deleteArchived(request);
    nav_.listPictures(paths().archiveDir(s_.prcat));
    s_.deleteOffered = false;
}

void WorkflowCommands::recoverInterrupted() {
    commands_.recover();
}

QStringList WorkflowCommands::takeNotices() {
    return commands_.takeNotes();
}
