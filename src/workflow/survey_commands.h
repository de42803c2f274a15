#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fs/folder_ops.h"
#include "pictures/drawn_pictures.h"
#include "processor/processor.h"
#include "records/control_record.h"
#include "records/merge_selection.h"
#include "records/number_format.h"
#include "records/outside_services.h"
#include "workflow/generate_mode.h"

class SurveyTrack;
class DrawnSurvey;

// The message for the operator of a failure that ended a command: a
// KemdraError's own, or a plain word for anything else.
QString operatorMessage(std::exception_ptr failure);

// The operator's commands as what they do to the work root: one function per
// command, a request in and a result out. The window (through Workflow, which
// adds the list, the flags and what is offered) and kemdra-batch (which adds
// the command line) both call these and nothing below them, so that the two
// leave the same files behind.
//
// A failure is a KemdraError thrown where it happens; the steps taken before
// stay taken, as they do in the window.

// Opening a project: its folders made, its control file written whole with
// these settings (slot 0 set to the project), the other projects' control
// files removed after.
struct OpenRequest {
    std::int32_t project = 0;
    ControlRecord settings = kControlDefaults;
};

// One of the four Generate entries, with the settings the control file is to
// hold for it (slots 9 and 10 are set by the mode).
struct GenerateRequest {
    GenerateMode mode = GenerateMode::Apart;
    ControlRecord settings = kControlDefaults;
};
struct GenerateResult {
    // The channels were drawn apart by a pass and a drawing that both came to
    // their end: a merge may draw from them.
    bool mergeable = false;
    // What the pass found (its settings, counters, first and last point,
    // track) and what the drawing drew (its settings, scale, layers).
    std::shared_ptr<const PassResult> pass;
    DrawingResult drawing;
    // What the pictures were drawn with, when the pass and the drawing came to
    // their end: the window reads the pictures back by it.
    std::optional<DrawnPictures> drawn;
};

// The listing of position file `positionFile` of the open project.
struct ListingRequest {
    std::int32_t positionFile = 0;
    ControlRecord settings = kControlDefaults;
};

// A merge of the channels the selection ticks, drawn from the last Generate.
struct MergeRequest {
    std::int32_t project = 0;
    MergeSelection selection = {};
};
struct MergeResult {
    int chosen = 0;  // channels merged; none leaves nothing to archive
    // The merged picture, its corner CSV, the track and the drawing (with the
    // pass it was drawn from); the identity its record names (empty when no
    // channel was chosen, which records nothing).
    MergedPicture merged;
    QByteArray identity;
    // What the merged picture was drawn with, when one was drawn.
    std::optional<DrawnPictures> drawn;
};

// "Move to archive" of the project's last merge.
struct ArchiveRequest {
    std::int32_t project = 0;
};
struct ArchiveResult {
    QString name;                            // the archived picture's name
    bool alreadyThere = false;               // the merge was in the archive; nothing added
    std::vector<folders::ListedFile> shown;  // the archive as it now stands
};

// "Delete selected": the names chosen and, when the operator chose them from a
// list, the pictures that list showed (a picture is deleted by its file,
// whatever name it bears by then). A request from outside the window (numbers
// on a command line) is taken with takeDeletion() before the start-up repair,
// which may renumber the archive.
struct DeleteRequest {
    std::int32_t project = 0;
    QStringList names;
    std::vector<folders::ListedFile> shown;
    // Set by takeDeletion():
    bool fromOutside = false;
    bool interrupted = false;     // a deletion of the project stands half done
    bool repeatsPending = false;  // ... and it is this one
    bool repeatsDone = false;     // this one got through already, the archive unchanged since
};
struct DeleteResult {
    // Nothing was deleted by this request: what stood half done was finished,
    // or the same deletion had been made already, or no picture had the
    // content asked for.
    bool nothingMore = false;
    // The same deletion by numbers had been made already (repeatsDone): the
    // SHA-256 of the pictures that bear the numbers now, in their order, by
    // which the operator can delete those.
    QStringList nowNumbered;
};

class SurveyCommands {
  public:
    SurveyCommands(const QString& workRoot, const NumberFormat& format, MessageSink& sink,
                   Launcher& launcher, ProgressSink* progress = nullptr);
    SurveyCommands(const SurveyCommands&) = delete;
    SurveyCommands& operator=(const SurveyCommands&) = delete;

    const WorkPaths& paths() const { return proc_.paths(); }
    const NumberFormat& format() const { return proc_.format(); }
    // The processing object, for tests and the benchmark that time or probe
    // one of its named steps alone. The front-ends never touch it.
    Processor& processor() { return proc_; }

    // Start-up: what a kill or a power cut of an earlier run left half done
    // is tidied (temporary files, an archiving or a deletion).
    void recover();

    // What the operator is to be told besides a command's own result: the
    // repairs of what an earlier run left half done, a merge that was in the
    // archive already, a deletion settled without deleting. Kept as they come,
    // so that they are told also when the command then fails; taken once.
    QStringList takeNotes() { return std::exchange(notes_, {}); }

    // The settings the project last ran with: its own control file, when it
    // was the last project opened, otherwise the defaults.
    ControlRecord storedSettings(std::int32_t project) const;

    void open(const OpenRequest& request);
    // The control file from the settings, when a project has been opened on
    // this root (before that there is no control folder, and the settings
    // wait for the opening).
    void saveSettings(const ControlRecord& settings, bool projectOpen);

    void listing(const ListingRequest& request);
    GenerateResult generate(const GenerateRequest& request);
    // The viewing folder emptied, as "Edit" leaves it.
    void emptyViewingFolder();
    MergeResult merge(const MergeRequest& request);
    // The picture command's drawing of the last Generate of this run, which a
    // merge draws from (none before a Generate, or after one that failed).
    const std::optional<DrawingResult>& lastDrawing() const { return lastDrawing_; }
    ArchiveResult archive(const ArchiveRequest& request);

    // A deletion named from outside the window, taken as the archive stands
    // now: before the start-up repair. Numbers that name no picture are
    // refused, unless a deletion stands half done or this one was made already.
    //
    // The same numbers given again while the archive stands as that deletion
    // left it are always its repeat, and delete nothing: whoever gives them
    // cannot tell a run that got through from one killed before it could say
    // so. The pictures that bear those numbers by then are deleted by their
    // content (takeDeletionByContent), or once the archive has changed.
    DeleteRequest takeDeletion(std::int32_t project, const std::vector<std::int32_t>& numbers);
    // A deletion of the archived pictures whose content has these SHA-256
    // digests (lower-case hex), taken as the archive stands after the
    // start-up repair: a digest names the same picture whatever its number,
    // so the same request is safe to give any number of times. A digest that
    // no picture has is said in the notes and passed over; none found leaves
    // a request that deletes nothing.
    DeleteRequest takeDeletionByContent(std::int32_t project, const QStringList& digests);
    DeleteResult deleteArchived(const DeleteRequest& request);

    // The survey track, read from the position files (progress heard), each
    // point with its column in the pictures drawn with the stored settings.
    SurveyTrack track(std::int32_t project, ProgressSink* progress = nullptr) const;

    // Every echo the pictures of the project draw with these settings, of the
    // channels given (code indices; none: all), and where it is drawn; read
    // from the position files, nothing written.
    DrawnSurvey soundings(std::int32_t project, const ControlRecord& settings,
                          const std::vector<int>& channels, ProgressSink* progress = nullptr) const;

    // The project's archive exported into the folder, from the archive alone
    // and put in place whole (archive/ ArchiveExport); uninterrupted runs the
    // swap of the folders with the front-end's signals held back.
    using Uninterrupted = std::function<void(const std::function<void()>& step)>;
    void exportArchive(std::int32_t project, const QString& folder,
                       const Uninterrupted& uninterrupted = {}) const;

  private:
    // What the drawing just run drew with.
    DrawnPictures drawnNow(const DrawingResult& drawing, bool merged,
                           const MergeSelection& channels) const;

    Processor proc_;
    std::optional<DrawingResult> lastDrawing_;
    QStringList notes_;
    // The merges (by identity) this run archived, per project: archiving one
    // of them again is the operator's wish, not the repeat of a stopped run.
    QHash<int, QSet<QByteArray>> archivedHere_;
};
