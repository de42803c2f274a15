#include "batch/batch_runner.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <string>

#include "archive/archive_export.h"
#include "archive/archive_store.h"
#include "batch/output_file.h"
#include "batch/terminal_progress.h"
#include "pictures/canvas_writer.h"
#include "records/channel_codes.h"
#include "records/control_record.h"
#include "records/durable_file.h"
#include "records/folder_ops.h"
#include "records/kemdra_error.h"
#include "records/text_file.h"
#include "records/work_root_lock.h"
#include "workflow/workflow.h"

namespace {

using Command = BatchRequest::Command;

// The trace drawing's two message boxes. Without a window they go to standard
// error, and the run stops there: the operator would have seen the box before
// going on.
struct ErrorStreamSink : MessageSink {
    explicit ErrorStreamSink(std::FILE* err) : err(err) {}
    void message(const QString& text, const QString& caption, MessageIcon) override {
        std::fprintf(err, "kemdra-batch: %s: %s\n", qPrintable(caption),
                     qPrintable(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        ++count;
    }
    std::FILE* err;
    int count = 0;
};

// The listing opens in the text editor in the window; here it goes to
// standard output. No other program is ever started by a batch command.
struct StandardOutputLauncher : Launcher {
    explicit StandardOutputLauncher(std::FILE* out) : out(out) {}
    void start(OutsideProgram program, const QString& path) override {
        if (program != OutsideProgram::TextEditor)
            throw KemdraError(QStringLiteral("kemdra-batch starts no outside program (asked to "
                                             "open %1)")
                                  .arg(path));
        const std::string text = textfile::readAll(QDir::fromNativeSeparators(path));
        std::fwrite(text.data(), 1, text.size(), out);
        std::fflush(out);
    }
    std::FILE* out;
};

// The record a run starts from: the project's own control file, when the
// project was the last one opened (a run stopped while opening another may
// have left that one beside it), otherwise the defaults.
ControlRecord storedRecord(const WorkPaths& paths, std::int32_t project) {
    const QString own = paths.controlFile(project);
    if (!folders::entryStatus(own).regular) return kControlDefaults;
    ControlRecord stored = kControlDefaults;
    readControlFile(own, stored);
    return stored;
}

// Thrown after a drawing message: the message has been shown already.
struct StoppedByMessage {};

void writeStandardOutput(std::FILE* out, const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0)
        throw KemdraError("Cannot write to standard output");
}

// A note on standard error for the positions the track leaves out, so that a
// GIS user learns why the track has fewer points than the survey has files.
void noteLeftOut(std::FILE* err, const SurveyTrack& track) {
    const auto& out = track.leftOut();
    if (out.empty()) return;
    QString files;
    for (size_t i = 0; i < out.size() && i < 5; ++i)
        files += (i ? QStringLiteral(", ") : QString()) + QStringLiteral("%1.txt").arg(out[i]);
    if (out.size() > 5) files += QStringLiteral(", ...");
    std::fprintf(err,
                 "kemdra-batch: note: %zu of %zu positions have no valid latitude and longitude "
                 "and are left out of the track (%s)\n",
                 out.size(), out.size() + track.points().size(), qPrintable(files));
}

// The archive's export into the folder the user chose, made from the archive
// alone and put in place whole. The signals that end a run are held back
// across the swap of the folders, so that an interrupt never falls between
// its two renames.
void exportProject(const WorkPaths& paths, std::int32_t p, const QString& dir) {
    archive::ArchiveExport exported(paths, p);
    exported.writeTo(dir, [](const std::function<void()>& step) {
        const outputfile::HeldSignals held;
        step();
    });
}

// The archived pictures numbered in a deletion, as they stand: each name with
// the file behind it. A number that names no picture is refused; a link or a
// pipe among the pictures is refused by the listing, as every command of the
// archive refuses it.
std::vector<folders::ListedFile> archivedPictures(const WorkPaths& paths, const BatchRequest& r) {
    const std::vector<folders::ListedFile> listed = archive::listArchive(paths, r.project);
    std::vector<folders::ListedFile> named;
    for (std::int32_t n : r.numbers) {
        const QString name = WorkPaths::archiveName(r.project, n);
        const auto it = std::find_if(listed.begin(), listed.end(),
                                     [&](const folders::ListedFile& f) { return f.name == name; });
        if (it == listed.end())
            throw KemdraError(QStringLiteral("%1 is not in the archive of project %2")
                                  .arg(displayPath(paths.archivedPicture(r.project, n)))
                                  .arg(r.project));
        named.push_back(*it);
    }
    return named;
}

}  // namespace

BatchRunner::BatchRunner(std::FILE* out, std::FILE* err, bool errIsTerminal, bool dumbTerminal)
    : out_(out), err_(err), errIsTerminal_(errIsTerminal), dumbTerminal_(dumbTerminal) {}

int BatchRunner::run(const BatchRequest& r) {
    // A terminal gets a bar; a log gets one line as each stage ends, and a
    // line each tenth of the way only when asked (-v), so that a scheduler's
    // output stays short and holds the messages that matter.
    using Style = TerminalProgress::Style;
    const Style style = r.talk == BatchRequest::Talk::Quiet ? Style::Silent
                        : errIsTerminal_ ? (dumbTerminal_ ? Style::PlainBar : Style::Bar)
                        : r.talk == BatchRequest::Talk::Verbose ? Style::Lines
                                                                : Style::Ends;
    TerminalProgress progress(err_, style);
    ErrorStreamSink sink(err_);
    StandardOutputLauncher launcher(out_);
    // Two runs on one work root would share its working folders (and a window
    // open on it, too): the second one leaves before touching anything. The
    // track and the export only read the survey and the archive, whose files
    // are only ever replaced whole: they read beside a running Kemdra, and on a
    // root they may not write to (a survey on a read-only medium).
    const bool readsOnly = r.command == Command::Track || r.command == Command::Export;
    WorkRootLock lock(r.root);
    if (!readsOnly && !lock.tryLock()) {
        std::fprintf(err_, "kemdra-batch: %s\n", qPrintable(lock.refusal()));
        return 1;
    }
    QString message;
    try {
        Workflow window(r.root, QString(), NumberFormat::system(), sink, launcher, &progress);
        const WorkPaths& paths = window.paths();
        // Said on standard error as they come: repairs, a merge archived already.
        struct Notices {
            Workflow& w;
            std::FILE* err;
            void say() {
                for (const QString& n : w.takeNotices())
                    std::fprintf(err, "kemdra-batch: note: %s\n", qPrintable(n));
            }
            ~Notices() { say(); }
        } notices{window, err_};
        // The archived pictures a deletion names, taken before anything is
        // repaired: finishing an interrupted run may renumber the archive, and
        // the numbers given mean the pictures that bore them when the run began.
        // With a deletion left half done, the numbers may have been meant before
        // or after it: the repair is made, and nothing more.
        std::vector<folders::ListedFile> named;
        QStringList givenNames;
        for (std::int32_t n : r.numbers) givenNames << WorkPaths::archiveName(r.project, n);
        const bool deletionPending =
            r.command == Command::Delete && archive::deletionInterrupted(paths, r.project);
        // The same deletion given again after a run stopped part-way: its plan
        // names the pictures chosen then, and finishing it is all there is to do.
        const bool repeatsPending =
            deletionPending && archive::interruptedDeletion(paths, r.project) == givenNames;
        // The same deletion given again after a run that got through but could
        // not say so: its numbers may name nothing now, or other pictures.
        const bool repeatsDone = r.command == Command::Delete && !deletionPending &&
                                 archive::repeatsLastDeletion(paths, r.project, givenNames);
        if (r.command == Command::Delete && !deletionPending && !repeatsDone)
            named = archivedPictures(paths, r);
        // What a kill of an earlier run (the window's or a batch run's) left
        // half done is tidied first, under the lock, as the window does.
        if (!readsOnly) window.recoverInterrupted();
        notices.say();
        // A step after which the window would have shown a drawing message.
        auto checked = [&](auto step) {
            step();
            if (sink.count > 0) throw StoppedByMessage{};
        };
        const bool drawing = r.command == Command::Generate || r.command == Command::Merge;
        // The project's stored settings, put back when a drawing run fails: the
        // options of a run that came to nothing are not kept for the next one.
        std::optional<ControlRecord> restore;
        // A double-click on the project's number, then the project's stored
        // settings and the options, each as the panel sets it.
        auto open = [&] {
            const ControlRecord stored = storedRecord(paths, r.project);
            ControlRecord wanted = stored;
            for (const auto& [slot, value] : r.slotValues) wanted[size_t(slot)] = value;
            // A size the canvas cannot take fails here, before anything is
            // stored: the next run of the project must not inherit it.
            if (drawing && !canvas::sizeAllowed(wanted[Slot::Width], wanted[Slot::Height]))
                throw KemdraError(
                    QStringLiteral("Project %1 cannot be drawn %2 by %3 pixels: X and Y must "
                                   "each lie between 1 and %4, and X times Y must not exceed %5 "
                                   "pixels (give --x and --y)")
                        .arg(r.project)
                        .arg(wanted[Slot::Width])
                        .arg(wanted[Slot::Height])
                        .arg(canvas::kMaxSide)
                        .arg(canvas::kMaxPixels));
            if (QFileInfo(paths.controlFile(r.project)).isFile()) restore = stored;
            // The stored settings and the options in one write of the control
            // file: a stop at any step leaves the old settings or the new.
            window.openProject(QString::number(r.project), &wanted);
        };

        // The stored settings back in place after a failed drawing run; a
        // failure of that write adds nothing to the message already on its way.
        auto putBack = [&] {
            if (!drawing || !restore) return;
            try {
                SaveVar(paths, *restore);
            } catch (const KemdraError&) {
            }
        };
        try {
            switch (r.command) {
                case Command::Generate: {
                    const GenerateMode mode =
                        r.allInOne ? (r.withoutFirst ? GenerateMode::AllInOneWithoutFirstDuration
                                                     : GenerateMode::AllInOne)
                                   : (r.withoutFirst ? GenerateMode::ApartWithoutFirstDuration
                                                     : GenerateMode::Apart);
                    open();
                    checked([&] { window.generate(mode); });
                    break;
                }
                case Command::Merge: {
                    open();
                    // A merge draws from the state of a Generate of the same run:
                    // the channels are drawn apart first, as they were last drawn.
                    const bool withoutFirst =
                        r.withoutFirst || window.state().arrVar[Slot::FirstDuration] == 0;
                    checked([&] {
                        window.generate(withoutFirst ? GenerateMode::ApartWithoutFirstDuration
                                                     : GenerateMode::Apart);
                    });
                    // The operator ticks the entries that "Edit" lists by their names.
                    const QStringList entries = window.edit().entries;
                    std::vector<bool> ticked(size_t(entries.size()), false);
                    for (int i : r.channels) {
                        const qsizetype at = entries.indexOf(QLatin1String(Namearr[size_t(i)]) +
                                                             QStringLiteral(".bmp"));
                        if (at < 0)
                            throw KemdraError(QStringLiteral("%1 holds no picture of channel %2")
                                                  .arg(displayPath(paths.picture()),
                                                       QLatin1String(Namearr[size_t(i)])));
                        ticked[size_t(at)] = true;
                    }
                    checked([&] { window.merge(ticked); });
                    if (r.archiveAfterMerge) window.moveToArchive();
                    break;
                }
                case Command::Archive:
                    // Only a merge that came to its end is archived, and only once:
                    // the same merge again (a run stopped before it could say it
                    // had archived it) adds nothing. The viewing folder is emptied
                    // first, as the "Edit" before every merge of the window does.
                    open();
                    folders::refuseLinks(paths.root(), paths.pictout());
                    folders::deleteFiles(paths.pictout());
                    window.moveToArchive();
                    break;
                case Command::Delete: {
                    // A plan that could not be finished says why, here.
                    if (repeatsPending) {
                        std::fprintf(
                            err_, "kemdra-batch: note: %s\n",
                            qPrintable(
                                QStringLiteral("The deletion of %1 had been stopped part-way "
                                               "and is now finished; nothing more was deleted.")
                                    .arg(givenNames.join(QStringLiteral(", ")))));
                        break;
                    }
                    if (deletionPending) archive::heal(paths, r.project);
                    if (deletionPending)
                        throw KemdraError(
                            QStringLiteral(
                                "An interrupted \"Delete selected\" of project %1 was finished "
                                "first, which renumbered the archive %2. Nothing more was "
                                "deleted: the numbers given may name other pictures now. Look "
                                "at the archive and give the numbers it shows.")
                                .arg(r.project)
                                .arg(displayPath(paths.archiveDir(r.project))));
                    const QStringList& names = givenNames;
                    if (repeatsDone) {
                        // Given again after a run that may have been killed once it
                        // had deleted them: the numbers now name other pictures.
                        archive::forgetLastDeletion(paths, r.project);
                        std::fprintf(
                            err_, "kemdra-batch: note: %s\n",
                            qPrintable(QStringLiteral(
                                           "The archive %1 is as the last deletion of %2 left "
                                           "it: nothing more was deleted, as these numbers name "
                                           "other pictures now. Give the command once more to "
                                           "delete those.")
                                           .arg(displayPath(paths.archiveDir(r.project)),
                                                names.join(QStringLiteral(", ")))));
                        break;
                    }
                    open();
                    // DeleteFile works on the project of the last control file read,
                    // which in the window is the merge's.
                    window.processor().ReadVar();
                    window.processor().shownArchive = named;
                    window.deleteSelected(names);
                    break;
                }
                case Command::Listing:
                    open();
                    window.choosePositionFile(QStringLiteral("%1.txt").arg(r.numbers.front()));
                    break;
                case Command::Track: {
                    const SurveyTrack track = SurveyTrack::read(paths, r.project, &progress);
                    progress.finish();
                    noteLeftOut(err_, track);
                    if (r.output.isEmpty()) {
                        writeStandardOutput(out_, track.text(r.format));
                    } else {
                        const QString file = QFileInfo(r.output).absoluteFilePath();
                        outputfile::removeLeftovers(QFileInfo(file).absolutePath());
                        outputfile::write(file, track.text(r.format));
                    }
                    break;
                }
                case Command::Export:
                    exportProject(paths, r.project, QFileInfo(r.exportDir).absoluteFilePath());
                    break;
            }
        } catch (...) {
            putBack();
            throw;
        }
        return 0;
    } catch (const StoppedByMessage&) {
        progress.finish();
        return 1;
    } catch (const Cancelled& e) {
        // Stopped by Ctrl+C: the status a shell gives a program an interrupt ended.
        progress.finish();
        std::fprintf(err_, "kemdra-batch: %s\n", e.what());
        return 130;
    } catch (const std::exception&) {
        message = operatorMessage(std::current_exception());
    }
    progress.finish();
    std::fprintf(err_, "kemdra-batch: %s\n", qPrintable(message));
    return 1;
}
