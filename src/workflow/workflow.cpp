// The window's commands without the window: which step the operator is at, and
// what each command does to the work folders before it hands the work to the
// processing side.

#include "workflow/workflow.h"

#include <QDir>
#include <QFileInfo>
#include <new>
#include <utility>

#include "archive/archive_store.h"
#include "positions/survey_track.h"
#include "records/folder_ops.h"
#include "records/operator_messages.h"

namespace {

QString absoluteNative(const QString& path) {
    return displayPath(QFileInfo(path).absoluteFilePath());
}

Listing emptied() {
    Listing shown;
    shown.list = Listing::List::Replace;
    shown.clearPicture = true;
    return shown;
}

}  // namespace

QString operatorMessage(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const KemdraError& e) {
        return QString::fromUtf8(e.what());
    } catch (const std::bad_alloc&) {
        return QStringLiteral("There was not enough memory to finish the command.");
    } catch (const std::exception& e) {
        return QStringLiteral("The command stopped on an unexpected failure: %1")
            .arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return QStringLiteral("The command stopped on an unexpected failure.");
    }
}

// While a command's long part runs: the state says so, and whoever shows the
// workflow hears when it begins and ends, also when it ends in a failure.
class Workflow::LongRun {
  public:
    LongRun(Workflow& w, Running what)
        // Archiving is quick and reports no progress: nothing to show meanwhile.
        : w_(w), heard_(w.progress_ && what != Running::Archive) {
        w_.s_.running = what;
        if (!heard_) return;
        try {
            w_.progress_->started();
        } catch (...) {
            w_.s_.running = Running::None;
            throw;
        }
    }
    ~LongRun() {
        w_.s_.running = Running::None;
        if (heard_) w_.progress_->finished();
    }
    LongRun(const LongRun&) = delete;
    LongRun& operator=(const LongRun&) = delete;

  private:
    Workflow& w_;
    bool heard_;
};

Workflow::Workflow(const QString& workRoot, const QString& picturesFolder,
                   const NumberFormat& format, MessageSink& sink, Launcher& launcher,
                   ProgressSink* progress)
    : fmt_(format),
      proc_(workRoot, format, sink, launcher, progress),
      launcher_(launcher),
      progress_(progress) {
    s_.aPath = picturesFolder;
}

Listing Workflow::takeShown() {
    return std::exchange(shown_, Listing{});
}

Listing Workflow::pictureList(const QString& folder) const {
    Listing shown;
    shown.list = Listing::List::Replace;
    shown.entries = folders::files(folder, QStringLiteral("*.bmp"));
    shown.selectFirst = !shown.entries.isEmpty();
    shown.clearPicture = shown.entries.isEmpty();
    return shown;
}

std::optional<QString> Workflow::preview(const QString& entry) const {
    // Pictures are shown only while a project is open and the list holds them.
    if (!s_.flin || !s_.flist) return std::nullopt;
    if (entry.isEmpty()) return QString();
    return QDir(s_.aPath).filePath(entry);
}

Listing Workflow::profile() {
    shown_ = {};
    // Checked before anything changes: with nothing to open, "Profile" would
    // otherwise lock itself away with no project to choose.
    const QString in = paths().in();
    if (!QFileInfo(in).isDir())
        throw KemdraError(
            QStringLiteral("The folder %1 does not exist. Create it and put each survey "
                           "project there as a folder named by its number (such as 7), "
                           "holding the position files 0.txt, 1.txt, ...")
                .arg(absoluteNative(in)));
    const QStringList projects = folders::subfolders(in);
    if (projects.isEmpty())
        throw KemdraError(
            QStringLiteral("The folder %1 holds no project. Put each survey project there "
                           "as a folder named by its number (such as 7), holding the "
                           "position files 0.txt, 1.txt, ...")
                .arg(absoluteNative(in)));
    s_.flin = false;
    s_.fldraw = false;
    s_.mergeOffered = false;
    s_.archiveOffered = false;
    s_.profileOffered = false;
    shown_.list = Listing::List::Append;
    shown_.entries = projects;
    return takeShown();
}

Listing Workflow::doubleClick(const QString& entry) {
    if (entry.isEmpty()) return {};
    if (!s_.flin) return openProject(entry);
    if (!s_.flist) return choosePositionFile(entry);
    if (s_.fldraw) return openMergedPicture();
    return {};
}

Listing Workflow::openProject(const QString& entry) {
    shown_ = {};
    std::int32_t project = 0;
    // Only a project number opens a project; any other entry is passed over.
    if (!NumberFormat::parseInt(entry.toStdString(), project)) return {};

    // The folders and the control file come first: when they cannot be made
    // (an unwritable home, say) the label, the "Config" menu and the boxes stay
    // as they were, and so does the project number.
    ControlRecord record = s_.arrVar;
    record[Slot::Project] = project;
    for (const QString& folder :
         {paths().picture(), paths().cntr(), paths().conf(), paths().prepare(), paths().pictout()})
        folders::create(folder);
    emptyFolder(paths().cntr(), QStringLiteral("*.txt"));
    SaveVar(paths(), record);

    s_.prcat = project;
    s_.arrVar[Slot::Project] = project;
    s_.aPath = paths().picture();
    // The project counts as open, with its label, once its folders are ready.
    s_.label1 = entry;
    s_.flin = true;
    shown_.list = Listing::List::Replace;
    return takeShown();
}

Listing Workflow::choosePositionFile(const QString& entry) {
    shown_ = {};
    const qsizetype dot = entry.lastIndexOf(QLatin1Char('.'));
    std::int32_t number = 0;
    // A name without a number before its last "." names no position file.
    if (dot < 0 || !NumberFormat::parseInt(entry.left(dot).toStdString(), number)) return {};

    s_.prlist = number;
    s_.arrVar[Slot::PositionFile] = number;
    folders::create(paths().view());
    emptyFolder(paths().view(), QStringLiteral("*.txt"));
    saveVar();
    shown_.list = Listing::List::Replace;
    proc_.ListFile();
    s_.flist = true;
    return takeShown();
}

Listing Workflow::openMergedPicture() {
    // The paint program may change the picture: the view lets go of it first.
    shown_ = {};
    shown_.clearPicture = true;
    launcher_.start(OutsideProgram::PaintProgram, absoluteNative(paths().mergedPicture(s_.prcat)));
    return takeShown();
}

Listing Workflow::listInputFiles() {
    s_.flist = false;
    s_.fldraw = false;
    s_.mergeOffered = false;
    s_.archiveOffered = false;
    shown_ = emptied();
    const QString folder = paths().inProject(s_.prcat);
    if (!QFileInfo(folder).isDir())
        throw KemdraError(
            messages::missingProjectFolder(QFileInfo(folder).absoluteFilePath(), s_.prcat));
    shown_.entries = folders::files(folder, QStringLiteral("*.txt"));
    return takeShown();
}

Listing Workflow::generate(GenerateMode mode) {
    shown_ = {};
    const GenerateSettings& settings = generateSettings(mode);
    s_.fldraw = false;
    // "Merge" relies on the pass this command makes: it is offered again only
    // once the command has come to its end.
    s_.flmer = false;
    s_.arrVar[Slot::AllInOne] = settings.allInOne;
    s_.arrVar[Slot::FirstDuration] = settings.firstDuration;
    saveVar();
    s_.mergeOffered = false;
    shown_ = emptied();
    LongRun run(*this, Running::Generate);
    // The preparation pass appends to the prepared files.
    folders::refuseLinks(paths().root(), paths().picture());
    emptyFolder(paths().prepare(), QStringLiteral("*"));
    proc_.GenFile();
    proc_.GenPicture();
    // A drawing that reported a failure of its own leaves nothing to merge.
    s_.flmer = settings.flmer && proc_.passComplete();
    // The list stays empty; "Edit" shows the new pictures.
    return takeShown();
}

Listing Workflow::edit(const std::function<void(const Listing&)>& show) {
    shown_ = {};
    s_.fldraw = false;
    if (s_.flmer) s_.mergeOffered = true;
    s_.deleteOffered = false;
    s_.archiveOffered = false;
    s_.aPath = paths().picture();
    shown_ = pictureList(s_.aPath);
    // The list and the preview of its first picture come first: a picture that
    // cannot be shown ends the command there, with the viewing copies of the
    // archive still in place.
    if (show) show(takeShown());
    emptyFolder(paths().pictout(), QStringLiteral("*"));
    return takeShown();
}

Listing Workflow::merge(const std::vector<bool>& ticked) {
    // Pictures drawn all in one hold every channel already: nothing to merge.
    shown_ = {};
    if (s_.arrVar[Slot::AllInOne] != 0) return {};
    // Without a Generate that came to its end in this run there is nothing to
    // merge from: an empty frame must never reach the archive.
    if (!s_.flmer || !proc_.passComplete()) throw KemdraError(messages::nothingToMerge());
    LongRun run(*this, Running::Merge);
    const QString mergeFolder = paths().merge();
    // An archiving of this project that a failure left unfinished draws on the
    // merge folder, which is about to be emptied: it is finished first.
    notices_ << archive::finishArchiving(paths(), s_.prcat);
    folders::create(mergeFolder);
    // The record of the last merge goes first: until this one comes to its
    // end, nothing in the folder may be archived.
    emptyFolder(paths().mergeRecords(), QStringLiteral("*"));
    emptyFolder(mergeFolder, QStringLiteral("*"));
    // Entry i of the list is channel code i; entries the list lacks count as unticked.
    int chosen = 0;
    for (size_t i = 0; i < s_.arrMerge.size(); ++i) {
        s_.arrMerge[i] = i < ticked.size() && ticked[i] ? 1 : 0;
        chosen += s_.arrMerge[i];
    }
    // "Move to archive" waits for the merge to be made: a merge that failed
    // part-way must not be archived.
    s_.archiveOffered = false;
    SaveMer(paths(), s_.arrMerge);
    proc_.MergePicture();
    // Only a merge that came to its end is recorded, and only a recorded merge
    // can be archived, with the track of the survey it was drawn from.
    if (chosen > 0) archive::recordMerge(paths(), s_.prcat, SurveyTrack(s_.prcat, proc_.track()));
    s_.archiveOffered = chosen > 0;
    // The list follows the merge folder only once the merge has been made, so
    // that a failed merge leaves the list and its folder in step.
    s_.aPath = mergeFolder;
    shown_ = pictureList(s_.aPath);
    s_.mergeOffered = false;
    s_.fldraw = true;
    return takeShown();
}

Listing Workflow::exitProject() {
    shown_ = {};
    s_.deleteOffered = false;
    if (!s_.flin) return {};
    s_.mergeOffered = false;
    s_.archiveOffered = false;
    s_.profileOffered = true;
    s_.label1 = QStringLiteral("000");
    s_.flin = false;
    s_.fldraw = false;
    shown_ = emptied();
    return takeShown();
}

Listing Workflow::moveToArchive() {
    shown_ = {};
    s_.fldraw = false;
    LongRun run(*this, Running::Archive);
    // The merged picture goes into Out/{p}/ under the next number, its corner CSV
    // to Out/{p}.csv, and every archived picture into the viewing folder.
    const archive::Archived archived =
        archive::archiveMergedPicture(paths(), s_.prcat, archivedHere_.value(s_.prcat));
    notices_ << archived.notes;
    if (archived.alreadyThere)
        notices_ << QStringLiteral(
                        "This merge is in the archive already, as %1 in %2: nothing "
                        "was added.")
                        .arg(archived.name, displayPath(paths().archiveDir(s_.prcat)));
    else
        archivedHere_[s_.prcat].insert(archived.identity);
    // What "Delete selected" will delete is what the list shows now, whatever
    // happens to the names before.
    proc_.shownArchive = archive::listArchive(paths(), s_.prcat);
    s_.aPath = paths().pictout();
    shown_ = pictureList(s_.aPath);
    s_.deleteOffered = true;
    s_.archiveOffered = false;
    return takeShown();
}

Listing Workflow::deleteSelected(const QStringList& ticked) {
    shown_ = {};
    // The ticked names travel to the processing side through the check list file.
    archive::writeCheckList(paths(), ticked);
    struct TakeNotes {
        Workflow& w;
        ~TakeNotes() { w.notices_ << w.proc_.takeArchiveNotes(); }
    } takeNotes{*this};
    proc_.DeleteFile();
    s_.aPath = paths().archiveDir(s_.prcat);
    shown_ = pictureList(s_.aPath);
    s_.deleteOffered = false;
    return takeShown();
}

void Workflow::recoverInterrupted() {
    removeStaleTemporaries(paths());
    notices_ << archive::finishInterrupted(paths());
}

void Workflow::emptyFolder(const QString& folder, const QString& pattern) {
    // A folder reached through a symbolic link is refused, so nothing outside
    // the work root is ever deleted.
    folders::refuseLinks(paths().root(), folder);
    folders::deleteFiles(folder, pattern);
}

void Workflow::saveVar() {
    // Before any project has been opened on this work root there is no control
    // folder. The setting stays in arrVar; opening a project writes the file.
    if (!s_.flin && !QFileInfo(paths().cntr()).isDir()) return;
    SaveVar(paths(), s_.arrVar);
}

void Workflow::setSlot(Slot slot, std::int32_t value) {
    s_.arrVar[slot] = value;
    saveVar();
}
