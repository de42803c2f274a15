// What each operator command does to the work root, whichever front-end asked:
// the folders it empties and fills, the records it hands to the processing
// side, the repairs it makes first, and what it tells the operator.

#include "workflow/survey_commands.h"

#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <future>
#include <new>

#include "archive/archive_export.h"
#include "archive/archive_files.h"
#include "archive/archive_store.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "pictures/trace_place.h"
#include "positions/survey_track.h"
#include "records/operator_messages.h"
#include "records/work_paths.h"
#include "workflow/drawn_survey.h"
#include "workflow/workflow_files.h"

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

SurveyCommands::SurveyCommands(const QString& workRoot, const NumberFormat& format,
                               MessageSink& sink, Launcher& launcher, ProgressSink* progress)
    : proc_(workRoot, format, sink, launcher, progress) {}

void SurveyCommands::recover() {
    // A folder the clean-up cannot look into is the operator's to know of, never a
    // reason for every command to fail.
    notes_ << removeStaleTemporaries(paths());
    notes_ << archive::finishInterrupted(paths());
}

ControlRecord SurveyCommands::storedSettings(std::int32_t project) const {
    // A run stopped while opening another project may have left that one's
    // control file beside this one's: the project's own is the one that counts.
    const QString own = paths().controlFile(project);
    if (!folders::entryStatus(own).regular) return kControlDefaults;
    ControlRecord stored = kControlDefaults;
    readControlFile(own, stored);
    return stored;
}

void SurveyCommands::open(const OpenRequest& request) {
    ControlRecord record = request.settings;
    record[Slot::Project] = request.project;
    for (const QString& folder :
         {paths().picture(), paths().cntr(), paths().conf(), paths().prepare(), paths().pictout()})
        folders::create(folder);
    // The project's control file is replaced whole first, and only then do the
    // others go: a failure or a kill in between leaves the project's settings
    // as they were or as they are now, never the defaults, and never a folder
    // without a control file.
    folders::refuseLinks(paths().root(), paths().cntr());
    SaveVar(paths(), record);
    const QString own = QFileInfo(paths().controlFile(request.project)).fileName();
    QStringList others = folders::files(paths().cntr(), QStringLiteral("*.txt"));
    others.removeAll(own);
    folders::removeEntries(paths().cntr(), others);
}

void SurveyCommands::saveSettings(const ControlRecord& settings, bool projectOpen) {
    if (!projectOpen && !QFileInfo(paths().cntr()).isDir()) return;
    SaveVar(paths(), settings);
}

void SurveyCommands::listing(const ListingRequest& request) {
    ControlRecord settings = request.settings;
    settings[Slot::PositionFile] = request.positionFile;
    folders::create(paths().view());
    workfiles::emptyFolder(paths(), paths().view(), QStringLiteral("*.txt"));
    saveSettings(settings, true);
    proc_.ListFile();
}

GenerateResult SurveyCommands::generate(const GenerateRequest& request) {
    const GenerateSettings& mode = generateSettings(request.mode);
    ControlRecord settings = request.settings;
    settings[Slot::AllInOne] = mode.allInOne;
    settings[Slot::FirstDuration] = mode.firstDuration;
    saveSettings(settings, true);
    // The drawing saves into the picture folder, which must not lead out of the
    // work root; the preparation pass appends to the prepared files, which go
    // first.
    folders::refuseLinks(paths().root(), paths().picture());
    // The pass writes the prepared files anew without flushing them (they are
    // made again from the position files by every Generate), so flushing
    // their deletion first would keep nothing safe. The old ones are set
    // aside at once and deleted while the pass and the drawing run: deleting
    // a large file waits for the disk to free its blocks.
    folders::refuseLinks(paths().root(), paths().prepare());
    const folders::EmptyingAside emptying(paths().prepare());
    // Until this Generate has come to its end, nothing is there to merge from.
    lastDrawing_.reset();
    GenerateResult result;
    PassResult found = proc_.GenFile();
    // The blocks as numbers serve the drawing right after the pass alone: they
    // are not kept with the pass for the merge.
    std::shared_ptr<PreparedSeries> series = std::exchange(found.series, {});
    result.pass = std::make_shared<const PassResult>(std::move(found));
    result.drawing = proc_.GenPicture(result.pass, std::move(series));
    lastDrawing_ = result.drawing;
    // A drawing that reported a failure of its own leaves nothing to merge.
    result.mergeable = mode.flmer && result.drawing.mergeable();
    if (result.drawing.pass && result.drawing.pass->whole)
        result.drawn = drawnNow(result.drawing, false, {});
    return result;
}

DrawnPictures SurveyCommands::drawnNow(const DrawingResult& drawing, bool merged,
                                       const MergeSelection& channels) const {
    // The canvas's own size: a merge draws on the canvas the last Generate left,
    // whatever slots 5 and 6 say since.
    const QSize canvas = QImageReader(paths().canvas()).size();
    const PassCounters& counters = drawing.pass->counters;
    return {drawing.settings, canvas.width(), canvas.height(), counters.numFiles,
            counters.nowpoz,  merged,         channels};
}

void SurveyCommands::emptyViewingFolder() {
    workfiles::emptyFolder(paths(), paths().pictout(), QStringLiteral("*"));
}

MergeResult SurveyCommands::merge(const MergeRequest& request) {
    // Without a Generate that came to its end in this run there is nothing to
    // merge from: an empty frame must never reach the archive.
    if (!lastDrawing_ || !lastDrawing_->mergeable()) throw KemdraError(messages::nothingToMerge());
    MergeResult result;
    const QString mergeFolder = paths().merge();
    // An archiving of this project that a failure left unfinished draws on the
    // merge folder, which is about to be emptied: it is finished first.
    notes_ << archive::finishArchiving(paths(), request.project);
    folders::create(mergeFolder);
    // The record of the last merge goes first: until this one comes to its
    // end, nothing in the folder may be archived.
    workfiles::emptyFolder(paths(), paths().mergeRecords(), QStringLiteral("*"));
    workfiles::emptyFolder(paths(), mergeFolder, QStringLiteral("*"));
    for (std::int32_t tick : request.selection) result.chosen += tick != 0;
    SaveMer(paths(), request.selection);
    // The merge is recorded with the track of the survey it was drawn from:
    // the positions with a place on earth, as every track Kemdra writes holds
    // them, each with the column of channel 000 at the scale this merge draws
    // at. The track is measured and its columns read beside the drawing,
    // which waits on the disk for most of its time; the columns at the scale
    // the picture command drew at, kept if the merge drew at that scale too.
    const std::shared_ptr<const PassResult> pass = lastDrawing_->pass;
    const trace::TracePlacement generated =
        trace::placementOf(lastDrawing_->settings, lastDrawing_->scale);
    const auto columnsAt = [&](const trace::TracePlacement& place) {
        const std::int32_t numFiles = pass->counters.numFiles;
        return numFiles > 0 ? trace::columnsOf(paths().preparedFile(Namearr[0]), numFiles, place,
                                               proc_.format())
                            : std::vector<std::int32_t>{};
    };
    struct Ahead {
        std::vector<double> along;                         // the track's distances
        std::optional<std::vector<std::int32_t>> columns;  // none when they could not be read
    };
    std::future<Ahead> ahead;
    if (result.chosen > 0)
        ahead = std::async(std::launch::async | std::launch::deferred, [&] {
            Ahead made{SurveyTrack::distancesOf(pass->track), {}};
            // A failure to read them is told where the columns are read
            // again, after the drawing, as it always was.
            try {
                made.columns = columnsAt(generated);
            } catch (...) {
            }
            return made;
        });
    result.merged = proc_.MergePicture(*lastDrawing_);
    // Only a merge that came to its end is recorded, and only a recorded merge
    // can be archived.
    if (result.chosen > 0) {
        Ahead made = ahead.get();
        const DrawingResult& drawing = result.merged.drawing;
        const trace::TracePlacement place = trace::placementOf(drawing.settings, drawing.scale);
        const std::vector<std::int32_t> drawn =
            made.columns && place == generated ? *std::move(made.columns) : columnsAt(place);
        SurveyTrack track(request.project, pass->track, pass->trackLeftOut);
        track.measured(std::move(made.along));
        track.setColumns({drawn.begin(), drawn.end()});
        // What the picture was drawn with, for "Move to archive" to keep
        // beside it: the read-out of an archived picture in a later run.
        result.identity = archive::recordMerge(
            paths(), request.project, track,
            {drawnNow(result.merged.drawing, true, request.selection), track.points()});
    }
    if (result.chosen > 0 && QFileInfo::exists(paths().mergedPicture(request.project)))
        result.drawn = drawnNow(result.merged.drawing, true, request.selection);
    return result;
}

ArchiveResult SurveyCommands::archive(const ArchiveRequest& request) {
    const std::int32_t p = request.project;
    // The merged picture goes into Out/{p}/ under the next number, its corner CSV
    // to Out/{p}.csv, and every archived picture into the viewing folder.
    const archive::Archived archived =
        archive::archiveMergedPicture(paths(), p, archivedHere_.value(p));
    ArchiveResult result;
    result.name = archived.name;
    result.alreadyThere = archived.alreadyThere;
    notes_ << archived.notes;
    if (archived.alreadyThere)
        notes_ << QStringLiteral(
                      "This merge is in the archive already, as %1 in %2: nothing "
                      "was added.")
                      .arg(archived.name, displayPath(paths().archiveDir(p)));
    else
        archivedHere_[p].insert(archived.identity);
    // What "Delete selected" will delete is what the list shows now, whatever
    // happens to the names before.
    result.shown = archive::listArchive(paths(), p);
    return result;
}

DeleteRequest SurveyCommands::takeDeletion(std::int32_t project,
                                           const std::vector<std::int32_t>& numbers) {
    DeleteRequest request;
    request.project = project;
    request.fromOutside = true;
    for (std::int32_t n : numbers) request.names << WorkPaths::archiveName(project, n);
    // With a deletion left half done, the numbers may have been meant before
    // or after it: the repair is made, and nothing more.
    request.interrupted = archive::deletionInterrupted(paths(), project);
    // The same deletion given again after a run stopped part-way: its plan
    // names the pictures chosen then, and finishing it is all there is to do.
    request.repeatsPending =
        request.interrupted && archive::interruptedDeletion(paths(), project) == request.names;
    // The same deletion given again after a run that got through but could
    // not say so: its numbers may name nothing now, or other pictures.
    request.repeatsDone =
        !request.interrupted && archive::repeatsLastDeletion(paths(), project, request.names);
    if (request.interrupted || request.repeatsDone) return request;
    // The numbers mean the pictures that bear them now: a link or a pipe among
    // the pictures is refused by the listing, as every command of the archive
    // refuses it.
    const std::vector<folders::ListedFile> listed = archive::listArchive(paths(), project);
    for (std::int32_t n : numbers) {
        const QString name = WorkPaths::archiveName(project, n);
        const auto it = std::find_if(listed.begin(), listed.end(),
                                     [&](const folders::ListedFile& f) { return f.name == name; });
        if (it == listed.end())
            throw KemdraError(QStringLiteral("%1 is not in the archive of project %2")
                                  .arg(displayPath(paths().archivedPicture(project, n)))
                                  .arg(project));
        request.shown.push_back(*it);
    }
    return request;
}

DeleteRequest SurveyCommands::takeDeletionByContent(std::int32_t project,
                                                    const QStringList& digests) {
    DeleteRequest request;
    request.project = project;
    request.fromOutside = true;
    const QString folder = paths().archiveDir(project);
    const std::vector<folders::ListedFile> listed = QFileInfo(folder).isDir()
                                                        ? archive::listArchive(paths(), project)
                                                        : std::vector<folders::ListedFile>{};
    QSet<QString> found;
    for (const folders::ListedFile& f : listed) {
        const QString digest = QString::fromLatin1(archive::files::digestOf(folder + '/' + f.name));
        if (!digests.contains(digest)) continue;
        found.insert(digest);
        request.names << f.name;
        request.shown.push_back(f);
    }
    for (const QString& digest : digests)
        if (!found.contains(digest))
            notes_ << QStringLiteral(
                          "No picture of the archive %1 has the SHA-256 %2: nothing was "
                          "deleted for it (deleted already, or never archived).")
                          .arg(displayPath(folder), digest);
    return request;
}

DeleteResult SurveyCommands::deleteArchived(const DeleteRequest& request) {
    const std::int32_t p = request.project;
    DeleteResult result;
    if (request.repeatsPending) {
        result.nothingMore = true;
        notes_ << QStringLiteral(
                      "The deletion of %1 had been stopped part-way and is now finished; "
                      "nothing more was deleted.")
                      .arg(request.names.join(QStringLiteral(", ")));
        return result;
    }
    if (request.interrupted) {
        // A plan that could not be finished at start-up says why, here.
        archive::heal(paths(), p);
        throw KemdraError(
            QStringLiteral("An interrupted \"Delete selected\" of project %1 was finished "
                           "first, which renumbered the archive %2. Nothing more was "
                           "deleted: the numbers given may name other pictures now. Look "
                           "at the archive and give the numbers it shows.")
                .arg(p)
                .arg(displayPath(paths().archiveDir(p))));
    }
    if (request.repeatsDone) {
        // Given again after a run that may have been killed once it had
        // deleted them: the numbers now name other pictures, which stay. The
        // record of the deletion stays too, so that every further repeat is
        // told the same, however often the script runs.
        result.nothingMore = true;
        const QString folder = paths().archiveDir(p);
        const std::vector<folders::ListedFile> listed = archive::listArchive(paths(), p);
        for (const QString& name : request.names)
            for (const folders::ListedFile& f : listed)
                if (f.name == name)
                    result.nowNumbered
                        << QString::fromLatin1(archive::files::digestOf(folder + '/' + f.name));
        notes_ << QStringLiteral(
                      "The archive %1 is as the last deletion of %2 left it: nothing "
                      "more was deleted, as these numbers name other pictures now.")
                      .arg(displayPath(folder), request.names.join(QStringLiteral(", ")));
        return result;
    }
    if (request.fromOutside && request.names.isEmpty()) {
        result.nothingMore = true;
        return result;
    }
    // The chosen names travel to the processing side through the check list
    // file; the pictures shown behind them say which files they are.
    archive::writeCheckList(paths(), request.names);
    notes_ << archive::deleteListed(paths(), p, request.shown);
    return result;
}

SurveyTrack SurveyCommands::track(std::int32_t project, ProgressSink* progress) const {
    // The columns are those of the project's pictures drawn with its stored
    // settings; no sounding is wanted but channel 000's track.
    return DrawnSurvey::read(paths(), project, storedSettings(project), proc_.format(), {0},
                             progress)
        .track();
}

DrawnSurvey SurveyCommands::soundings(std::int32_t project, const ControlRecord& settings,
                                      const std::vector<int>& channels,
                                      ProgressSink* progress) const {
    return DrawnSurvey::read(paths(), project, settings, proc_.format(), channels, progress);
}

void SurveyCommands::exportArchive(std::int32_t project, const QString& folder,
                                   const Uninterrupted& uninterrupted) const {
    archive::ArchiveExport(paths(), project).writeTo(folder, uninterrupted);
}
