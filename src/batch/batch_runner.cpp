#include "batch/batch_runner.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "batch/output_file.h"
#include "batch/terminal_progress.h"
#include "fs/console.h"
#include "fs/durable_file.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "fs/plain_file.h"
#include "fs/work_root_lock.h"
#include "pictures/canvas_writer.h"
#include "records/channel_codes.h"
#include "records/control_record.h"
#include "workflow/drawn_survey.h"
#include "workflow/survey_commands.h"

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

// One request carried out over the commands: the project opened as a
// double-click on its number and the parameter panel leave it, then the
// command's own steps, each as the window takes it.
class CommandRun {
  public:
    CommandRun(const BatchRequest& r, SurveyCommands& commands, const ErrorStreamSink& sink,
               TerminalProgress& progress, std::FILE* out, std::FILE* err)
        : r_(r), commands_(commands), sink_(sink), progress_(progress), out_(out), err_(err) {}
    // What the commands have to tell is said as it comes, and when the run
    // ends, also in a failure: before the failure's message.
    ~CommandRun() { sayNotes(); }
    CommandRun(const CommandRun&) = delete;
    CommandRun& operator=(const CommandRun&) = delete;

    // The run's status: done, or a deletion that deleted nothing.
    int carryOut() {
        const bool readsOnly = r_.command == Command::Track || r_.command == Command::Export ||
                               r_.command == Command::Soundings;
        // The archived pictures a deletion names, taken before anything is
        // repaired: finishing an interrupted run may renumber the archive, and
        // the numbers given mean the pictures that bore them when the run began.
        if (r_.command == Command::Delete && r_.digests.isEmpty())
            deletion_ = commands_.takeDeletion(r_.project, r_.numbers);
        // What a kill of an earlier run (the window's or a batch run's) left
        // half done is tidied first, under the lock, as the window does.
        if (!readsOnly) commands_.recover();
        sayNotes();
        try {
            switch (r_.command) {
                case Command::Generate:
                    generate();
                    break;
                case Command::Merge:
                    merge();
                    break;
                case Command::Archive:
                    archive();
                    break;
                case Command::Delete:
                    return deleteArchived();
                case Command::Listing:
                    open();
                    commands_.listing({r_.numbers.front(), wanted_});
                    break;
                case Command::Track:
                    track();
                    break;
                case Command::Export:
                    exportArchive();
                    break;
                case Command::Soundings:
                    soundings();
                    break;
            }
        } catch (...) {
            putBack();
            throw;
        }
        return BatchRunner::kDone;
    }

  private:
    bool drawing() const { return r_.command == Command::Generate || r_.command == Command::Merge; }

    void sayNotes() {
        for (const QString& n : commands_.takeNotes())
            std::fprintf(err_, "kemdra-batch: note: %s\n", qPrintable(n));
    }

    // The project opened with its stored settings and the options, in one
    // write of its control file: a stop at any step leaves the old settings
    // or the new.
    void open() {
        const ControlRecord stored = commands_.storedSettings(r_.project);
        wanted_ = stored;
        for (const auto& [slot, value] : r_.slotValues) wanted_[size_t(slot)] = value;
        wanted_[Slot::Project] = r_.project;
        // A size the canvas cannot take fails here, before anything is
        // stored: the next run of the project must not inherit it.
        if (drawing() && !canvas::sizeAllowed(wanted_[Slot::Width], wanted_[Slot::Height]))
            throw KemdraError(
                QStringLiteral("Project %1 cannot be drawn %2 by %3 pixels: X and Y must "
                               "each lie between 1 and %4, and X times Y must not exceed %5 "
                               "pixels (give --x and --y)")
                    .arg(r_.project)
                    .arg(wanted_[Slot::Width])
                    .arg(wanted_[Slot::Height])
                    .arg(canvas::kMaxSide)
                    .arg(canvas::kMaxPixels));
        // The project's stored settings, put back when a drawing run fails:
        // the options of a run that came to nothing are not kept for the next.
        const bool hadStored = QFileInfo(commands_.paths().controlFile(r_.project)).isFile();
        if (hadStored) restore_ = stored;
        commands_.open({r_.project, wanted_});
        if (drawing() && r_.talk == BatchRequest::Talk::Verbose) saySettings(hadStored);
    }

    // -v: the settings this run draws with, as the options that give them,
    // and where they came from: a script learns that a stored value is gone
    // (another project was opened in between) before it wonders why.
    void saySettings(bool hadStored) const {
        std::set<int> fromFile;
        for (const auto& [slot, value] : r_.slotValues)
            if (!r_.givenSlots.count(slot)) fromFile.insert(slot);
        QStringList sources;
        if (!r_.givenSlots.empty())
            sources << QStringLiteral("%1 given")
                           .arg(BatchCommandLine::settingsAsOptions(wanted_, r_.givenSlots));
        if (!r_.settingsFile.isEmpty())
            sources << QStringLiteral("%1 from %2")
                           .arg(BatchCommandLine::settingsAsOptions(wanted_, fromFile),
                                displayPath(r_.settingsFile));
        if (r_.slotValues.size() < BatchCommandLine::drawingSlotCount())
            sources << (hadStored ? QStringLiteral("the others as stored for project %1")
                                  : QStringLiteral("the others the defaults, as no settings "
                                                   "are stored for project %1 (another project "
                                                   "was opened since it last ran, or it never "
                                                   "ran)"))
                           .arg(r_.project);
        std::fprintf(err_, "kemdra-batch: project %d is drawn with %s: %s\n", r_.project,
                     qPrintable(BatchCommandLine::settingsAsOptions(wanted_)),
                     qPrintable(sources.join(QStringLiteral("; "))));
    }

    // The stored settings back in place after a failed drawing run; a failure
    // of that write adds nothing to the message already on its way.
    void putBack() {
        if (!drawing() || !restore_) return;
        try {
            commands_.saveSettings(*restore_, true);
        } catch (const KemdraError&) {
        }
    }

    // A drawing step, after which the window would have shown a drawing
    // message: the run stops there, as the operator would have.
    template <class Step>
    auto drawn(Step step) {
        const auto result = step();
        progress_.finish();
        if (sink_.count > 0) throw StoppedByMessage{};
        return result;
    }

    void generate() {
        const GenerateMode mode =
            r_.allInOne
                ? (r_.withoutFirst ? GenerateMode::AllInOneWithoutFirstDuration
                                   : GenerateMode::AllInOne)
                : (r_.withoutFirst ? GenerateMode::ApartWithoutFirstDuration : GenerateMode::Apart);
        open();
        drawn([&] { return commands_.generate({mode, wanted_}); });
    }

    void merge() {
        open();
        // A merge draws from the state of a Generate of the same run: the
        // channels are drawn apart first, as they were last drawn.
        const bool withoutFirst = r_.withoutFirst || wanted_[Slot::FirstDuration] == 0;
        drawn([&] {
            return commands_.generate(
                {withoutFirst ? GenerateMode::ApartWithoutFirstDuration : GenerateMode::Apart,
                 wanted_});
        });
        // The channels chosen by their codes among the pictures the drawing
        // made, as the operator ticks them in the list "Edit" shows.
        const WorkPaths& paths = commands_.paths();
        const QStringList pictures = folders::files(paths.picture(), QStringLiteral("*.bmp"));
        commands_.emptyViewingFolder();
        MergeRequest merge{r_.project, {}};
        for (int i : r_.channels) {
            const QLatin1String code(Namearr[size_t(i)]);
            if (!pictures.contains(code + QStringLiteral(".bmp")))
                throw KemdraError(QStringLiteral("%1 holds no picture of channel %2")
                                      .arg(displayPath(paths.picture()), code));
            merge.selection[size_t(i)] = 1;
        }
        drawn([&] { return commands_.merge(merge); });
        sayNotes();
        if (r_.archiveAfterMerge) commands_.archive({r_.project});
    }

    // Only a merge that came to its end is archived, and only once: the same
    // merge again (a run stopped before it could say it had archived it) adds
    // nothing. The viewing folder is emptied first, as the "Edit" before every
    // merge of the window does.
    void archive() {
        open();
        commands_.emptyViewingFolder();
        commands_.archive({r_.project});
    }

    // Opened only for a deletion that deletes: one stopped part-way or made
    // already is settled without the project.
    //
    // By content, the pictures are found as the archive stands after the
    // repair: a digest means the same picture whatever its number.
    int deleteArchived() {
        if (!r_.digests.isEmpty()) {
            deletion_ = commands_.takeDeletionByContent(r_.project, r_.digests);
            sayNotes();
            if (deletion_->names.isEmpty()) return BatchRunner::kDone;
        }
        if (!deletion_->interrupted && !deletion_->repeatsDone) open();
        const DeleteResult result = commands_.deleteArchived(*deletion_);
        if (!deletion_->repeatsDone) return BatchRunner::kDone;
        sayNotes();
        if (!result.nowNumbered.isEmpty()) {
            // The command as it can be pasted into a shell.
            QString root = QDir::toNativeSeparators(r_.root);
            if (root.contains(QLatin1Char(' ')) || root.contains(QLatin1Char('\'')))
                root = QLatin1Char('"') + root + QLatin1Char('"');
            std::fprintf(err_,
                         "kemdra-batch: to delete the pictures that bear these numbers now: "
                         "kemdra-batch --root %s delete %d --sha256 %s\n",
                         qPrintable(root), r_.project,
                         qPrintable(result.nowNumbered.join(QLatin1Char(' '))));
        }
        return BatchRunner::kNothingDeleted;
    }

    void track() {
        const SurveyTrack track = commands_.track(r_.project, &progress_);
        progress_.finish();
        noteLeftOut(err_, track);
        writeOutput(track.text(r_.format), SurveyTrack::csvTypes());
    }

    // The soundings drawn with the project's stored settings and the drawing
    // options of the command line, which are not stored: nothing is written
    // in the work root.
    void soundings() {
        ControlRecord settings = commands_.storedSettings(r_.project);
        for (const auto& [slot, value] : r_.slotValues) settings[size_t(slot)] = value;
        settings[Slot::Project] = r_.project;
        if (r_.withoutFirst) settings[Slot::FirstDuration] = 0;
        const DrawnSurvey drawn =
            commands_.soundings(r_.project, settings, r_.channels, &progress_);
        progress_.finish();
        writeOutput(r_.format == SurveyTrack::Format::GeoPackage ? drawn.geoPackage() : drawn.csv(),
                    DrawnSurvey::csvTypes());
    }

    // To standard output, or to the file -o names; a CSV file gets the column
    // types (csvTypes) and the coordinate system beside it, under its own
    // name with .csvt and .prj, where GDAL and QGIS look for them.
    void writeOutput(const std::string& content, const std::string& csvTypes) {
        if (r_.output.isEmpty()) return writeStandardOutput(out_, content);
        const QString file = QFileInfo(r_.output).absoluteFilePath();
        outputfile::removeLeftovers(QFileInfo(file).absolutePath());
        outputfile::write(file, content);
        const QFileInfo info(file);
        if (r_.format != SurveyTrack::Format::Csv ||
            info.suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) != 0)
            return;
        const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
        outputfile::write(base + QStringLiteral(".csvt"), csvTypes);
        outputfile::write(base + QStringLiteral(".prj"), SurveyTrack::wgs84Prj());
    }

    // The archive's export into the folder the user chose, made from the
    // archive alone and put in place whole. The signals that end a run are
    // held back across the swap of the folders, so that an interrupt never
    // falls between its two renames.
    void exportArchive() {
        commands_.exportArchive(r_.project, QFileInfo(r_.exportDir).absoluteFilePath(),
                                [](const std::function<void()>& step) {
                                    const outputfile::HeldSignals held;
                                    step();
                                });
    }

    const BatchRequest& r_;
    SurveyCommands& commands_;
    const ErrorStreamSink& sink_;
    TerminalProgress& progress_;
    std::FILE* out_;
    std::FILE* err_;
    ControlRecord wanted_ = kControlDefaults;
    std::optional<ControlRecord> restore_;
    std::optional<DeleteRequest> deletion_;
};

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
    // track, the soundings and the export only read the survey and the archive, whose files
    // are only ever replaced whole: they read beside a running Kemdra, and on a
    // root they may not write to (a survey on a read-only medium).
    const bool readsOnly = r.command == Command::Track || r.command == Command::Export ||
                           r.command == Command::Soundings;
    WorkRootLock lock(r.root);
    if (!readsOnly) {
        if (const int status = takeWorkRoot(lock, r); status != kDone) return status;
    }
    QString message;
    try {
        SurveyCommands commands(r.root, NumberFormat::system(), sink, launcher, &progress);
        return CommandRun(r, commands, sink, progress, out_, err_).carryOut();
    } catch (const StoppedByMessage&) {
        progress.finish();
        return kFailed;
    } catch (const Cancelled& e) {
        // Stopped by Ctrl+C: the status a shell gives a program an interrupt ended.
        progress.finish();
        std::fprintf(err_, "kemdra-batch: %s\n", e.what());
        return kStopped;
    } catch (const std::exception&) {
        message = operatorMessage(std::current_exception());
    }
    progress.finish();
    std::fprintf(err_, "kemdra-batch: %s\n", qPrintable(message));
    return kFailed;
}

int BatchRunner::takeWorkRoot(WorkRootLock& lock, const BatchRequest& r) {
    if (lock.tryLock()) return kDone;
    const auto refused = [&](int status) {
        std::fprintf(err_, "kemdra-batch: %s\n", qPrintable(lock.refusal()));
        if (status == kBusy)
            std::fprintf(err_,
                         "kemdra-batch: the work root is busy (status 75): run again once the "
                         "other Kemdra is done, or give --wait to wait for it\n");
        return status;
    };
    if (!lock.busy()) return refused(kFailed);
    if (!r.waitSeconds || *r.waitSeconds == 0) return refused(kBusy);
    // Ctrl+C ends the wait as it ends a drawing: with its own status, having
    // touched nothing. Heard from before the run says that it waits.
    const fs::StopSignals stop;
    if (r.talk != BatchRequest::Talk::Quiet) {
        const QString holder = lock.holderPid() > 0
                                   ? QStringLiteral(" (process %1)").arg(lock.holderPid())
                                   : QString();
        const QString limit =
            *r.waitSeconds < 0 ? QString() : QStringLiteral(" (at most %1 s)").arg(*r.waitSeconds);
        std::fprintf(err_,
                     "kemdra-batch: another Kemdra works on the work root %s%s; waiting for "
                     "it%s\n",
                     qPrintable(displayPath(r.root)), qPrintable(holder), qPrintable(limit));
        std::fflush(err_);
    }
    if (lock.waitLock(*r.waitSeconds, [] { return fs::StopSignals::requested(); })) return kDone;
    if (fs::StopSignals::requested()) {
        std::fputs("kemdra-batch: stopped while waiting for the work root; nothing was done\n",
                   err_);
        return kStopped;
    }
    return refused(lock.busy() ? kBusy : kFailed);
}
