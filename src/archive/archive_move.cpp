// "Move to archive" as one transaction: the merge record that says a merge was
// made whole, the journal that a later run finishes, and the viewing copies.

#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "archive/archive_files.h"
#include "archive/archive_store.h"
#include "fs/durable_file.h"
#include "fs/kemdra_error.h"
#include "fs/plain_file.h"
#include "pictures/drawn_record.h"
#include "positions/survey_track.h"
#include "records/sha256.h"

namespace archive {
namespace {

using files::digestOf;
using files::inFolder;

// The three files a merge hands to the archive, each with its digest, and the
// merge's identity: the digest of its results and of what it was drawn with
// (the ticked channels and the settings). Two merges of one identity are the
// same merge, made twice.
struct MergeFiles {
    QString picture, csv, track;  // paths in the merge folder
    QByteArray pictureDigest, csvDigest, trackDigest, identity;
};

const QString kPicture = QStringLiteral("picture");
const QString kCsv = QStringLiteral("csv");
const QString kTrack = QStringLiteral("track");
const QString kMerge = QStringLiteral("merge");
const QString kDone = QStringLiteral("done");

bool isDigest(const QString& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                      (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
           });
}

// A journal is a few lines of names and digests, a merge record the same.
constexpr std::int64_t kJournalBound = 64 * 1024;

MergeFiles mergeFilesOf(const WorkPaths& paths, int p) {
    return {paths.mergedPicture(p), paths.cornerCsv(p), paths.mergeTrack(p), {}, {}, {}, {}};
}

// The merge record as the merge wrote it, with the corner CSV and the track
// checked against it: a merge that did not come to its end, or whose files
// have changed since, is not archived.
MergeFiles readMergeRecord(const WorkPaths& paths, int p) {
    MergeFiles m = mergeFilesOf(paths, p);
    const QString record = paths.mergeRecord(p);
    // Everything archived is the merge's own: no file reached through a link
    // (the merge folder, its record folder or a file of theirs), nothing but
    // plain files.
    folders::refuseLinks(paths.root(), paths.mergeRecords());
    for (const QString& path : {m.picture, m.csv, m.track, record})
        files::requirePlainFile(paths, path);
    if (!QFileInfo(m.picture).isFile())
        throw KemdraError(QStringLiteral("Project %1 has no merge to archive: %2 does not exist "
                                         "(merge the project first)")
                              .arg(p)
                              .arg(displayPath(m.picture)));
    if (!QFileInfo(record).isFile())
        throw KemdraError(
            QStringLiteral("Cannot archive project %1: its last merge did not come to its end "
                           "(%2 does not exist). Merge again, then archive.")
                .arg(p)
                .arg(displayPath(record)));
    for (const QStringList& f : files::readSteps(record, kJournalBound)) {
        if (f.size() == 2 && f[0] == kMerge && isDigest(f[1])) m.identity = f[1].toLatin1();
        if (f.size() != 3) continue;
        const QString name = QFileInfo(f[0] == kPicture ? m.picture
                                       : f[0] == kCsv   ? m.csv
                                                        : m.track)
                                 .fileName();
        if (f[1] != name) continue;
        const QByteArray digest = f[2].toLatin1();
        if (f[0] == kPicture) m.pictureDigest = digest;
        if (f[0] == kCsv) m.csvDigest = digest;
        if (f[0] == kTrack) m.trackDigest = digest;
    }
    if (m.pictureDigest.isEmpty() || m.csvDigest.isEmpty() || m.trackDigest.isEmpty() ||
        m.identity.isEmpty())
        throw KemdraError(QStringLiteral("Cannot archive project %1: %2 is not a merge record "
                                         "Kemdra wrote. Merge again, then archive.")
                              .arg(p)
                              .arg(displayPath(record)));
    // The picture may have been changed on purpose in the paint program since;
    // the corner CSV and the track are the merge's own and must be as it left them.
    for (const auto& [path, digest] : {std::pair{m.csv, m.csvDigest}, {m.track, m.trackDigest}}) {
        if (!QFileInfo(path).isFile())
            throw KemdraError(QStringLiteral("Cannot archive: %1 of the last merge does not "
                                             "exist. Merge again, then archive.")
                                  .arg(displayPath(path)));
        if (digestOf(path) != digest)
            throw KemdraError(QStringLiteral("Cannot archive: %1 has changed since the merge "
                                             "made it. Merge again, then archive.")
                                  .arg(displayPath(path)));
    }
    // What goes into the archive is a picture, whatever the paint program made
    // of it since the merge.
    QImageReader reader(m.picture);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead() || !reader.size().isValid())
        throw KemdraError(QStringLiteral("Cannot archive: %1 is not a picture (%2). Merge again, "
                                         "then archive.")
                              .arg(displayPath(m.picture), reader.errorString()));
    m.pictureDigest = digestOf(m.picture);
    return m;
}

// Every archived picture in Project/Pictout under its own name, in sequence
// order. A copy that is there already with the same content (a step repeated
// after a kill) is kept; anything else of that name is never replaced.
void makeViewingCopies(const WorkPaths& paths, int p) {
    const QString folder = paths.archiveDir(p);
    const QString pictout = paths.pictout();
    folders::refuseLinks(paths.root(), pictout);
    folders::create(pictout);
    for (const QString& picture : picturesInOrder(folder)) {
        const QString from = inFolder(folder, picture), to = inFolder(pictout, picture);
        const folders::EntryStatus st = folders::entryStatus(to);
        if (st.regular && st.identity.size == folders::entryStatus(from).identity.size &&
            digestOf(to) == digestOf(from))
            continue;
        durable::copyNoReplace(from, to);
    }
}

// The journal: what the archiving is to do, written before its first step.
//   merge    Pr7.bmp   <picture digest>  <csv digest>  <track digest>  <identity>
//   copy     Pr7.bmp   5Pr7.bmp
//   replace  7.csv     7.csv
//   replace  7.geojson 7.geojson
//   view
//   done                  (added once every step is made)
// A journal that is done stays as the record of the archive's last change: a
// run that is stopped after archiving, then run again, finds its merge there.
struct Journal {
    QString target;  // the archived picture's name
    QByteArray pictureDigest, csvDigest, trackDigest, identity;
    bool done = false;
};

std::vector<QStringList> journalSteps(const WorkPaths& paths, int p, const Journal& j) {
    const MergeFiles m = mergeFilesOf(paths, p);
    const QString picture = QFileInfo(m.picture).fileName();
    std::vector<QStringList> steps = {
        {kMerge, picture, QString::fromLatin1(j.pictureDigest), QString::fromLatin1(j.csvDigest),
         QString::fromLatin1(j.trackDigest), QString::fromLatin1(j.identity)},
        {QStringLiteral("copy"), picture, j.target},
        {QStringLiteral("replace"), QFileInfo(m.csv).fileName(),
         QFileInfo(paths.archivedCsv(p)).fileName()},
        {QStringLiteral("replace"), QFileInfo(m.track).fileName(),
         QFileInfo(paths.archivedTrack(p)).fileName()},
        {QStringLiteral("view")}};
    if (j.done) steps.push_back({kDone});
    return steps;
}

// The journal as journalSteps wrote it for this project, or a failure naming it.
Journal readJournal(const WorkPaths& paths, int p) {
    const QString file = paths.archiveJournal(p);
    std::vector<QStringList> steps = files::readSteps(file, kJournalBound);
    // A journal an earlier Kemdra left, done, before journals were checked: a
    // record of the last archiving, which asks for nothing more.
    const bool oldRecord = steps.size() == 6 && steps.back() == QStringList{kDone};
    if (!oldRecord) {
        const std::optional<std::vector<QStringList>> checked =
            files::readChecked(paths, file, kJournalBound);
        // A journal marked done whose check does not fit (the work root copied
        // elsewhere, say) asks for nothing either; it only no longer tells
        // which merge was archived last.
        if (!checked && steps.size() >= 2 && steps[steps.size() - 2] == QStringList{kDone}) {
            Journal ignored;
            ignored.done = true;
            return ignored;
        }
        steps = checked ? *checked : std::vector<QStringList>{};
    }
    Journal j;
    bool valid =
        (steps.size() == 5 || steps.size() == 6) && steps[0].size() == 6 && steps[1].size() == 3;
    if (valid) {
        j = {steps[1][2],
             steps[0][2].toLatin1(),
             steps[0][3].toLatin1(),
             steps[0][4].toLatin1(),
             steps[0][5].toLatin1(),
             steps.size() == 6};
        const std::optional<std::int64_t> k = sequenceNumber(j.target);
        // Every step but the digests and the target is fixed by the project.
        valid = k && *k >= 1 && *k <= std::numeric_limits<int>::max() &&
                j.target == WorkPaths::archiveName(p, int(*k)) &&
                std::all_of(steps[0].begin() + 2, steps[0].end(), isDigest) &&
                steps == journalSteps(paths, p, j);
    }
    if (!valid)
        throw KemdraError(
            QStringLiteral("The archive journal %1 is not one Kemdra wrote; nothing was changed "
                           "in %2. Move the journal out of the folder if the archive is as it "
                           "should be.")
                .arg(displayPath(file), displayPath(paths.archiveDir(p))));
    return j;
}

// The merge's corner CSV and track, kept beside the journal from before its
// first step until the archiving is done: a merge folder emptied or removed by
// hand part-way can then no longer leave the archived CSV and track behind the
// archived picture.
QString keptCsv(const WorkPaths& paths, int p) {
    return paths.archiveJournal(p) + QStringLiteral(".csv");
}
QString keptTrack(const WorkPaths& paths, int p) {
    return paths.archiveJournal(p) + QStringLiteral(".geojson");
}

// The content of the file when it is the one of that digest.
std::optional<std::string> contentOf(const QString& path, const QByteArray& digest) {
    if (!folders::entryStatus(path).regular) return std::nullopt;
    std::string content = textfile::readAll(path);
    if (digestOf(content.data(), qsizetype(content.size())) != digest) return std::nullopt;
    return content;
}

// Replaces the archived file by the merge's own, unless it is that already,
// from the copy kept with the journal or else from the merge folder. False
// when neither is the file the journal names any more.
bool replaceFrom(const QString& kept, const QString& from, const QString& to,
                 const QByteArray& digest) {
    if (digestOf(to) == digest) return true;
    std::optional<std::string> content = contentOf(kept, digest);
    if (!content) content = contentOf(from, digest);
    if (!content) return false;
    durable::writeAll(to, *content);
    return true;
}

void dropKept(const WorkPaths& paths, int p) {
    for (const QString& kept : {keptCsv(paths, p), keptTrack(paths, p)})
        if (folders::entryStatus(kept).regular) durable::removeFile(kept);
}

// Makes the steps of the journal that are not made yet, then lets it go.
// Returns what the operator is to hear when this finishes an earlier run's
// archiving; rolled back when the picture was never copied and the merge has
// changed since.
QString carryOut(const WorkPaths& paths, int p, const Journal& j) {
    const MergeFiles m = mergeFilesOf(paths, p);
    const QString folder = paths.archiveDir(p);
    const QString target = inFolder(folder, j.target);
    const QString journal = paths.archiveJournal(p);
    folders::refuseLinks(paths.root(), folder);
    const folders::EntryStatus st = folders::entryStatus(target);
    if (st.exists) {
        if (!st.regular || digestOf(target) != j.pictureDigest)
            throw KemdraError(
                QStringLiteral("The archiving that %1 records cannot be finished: %2 is not the "
                               "merged picture it was to receive. Move that file out of the "
                               "folder.")
                    .arg(displayPath(journal), displayPath(target)));
    } else {
        if (!QFileInfo(m.picture).isFile() || digestOf(m.picture) != j.pictureDigest) {
            durable::removeFile(journal);
            dropKept(paths, p);
            return QStringLiteral(
                       "An interrupted \"Move to archive\" of project %1 was undone: "
                       "it had not changed the archive yet, and the merged picture "
                       "has changed since.")
                .arg(p);
        }
        folders::create(folder);
        durable::copyNoReplace(m.picture, target);
    }
    QStringList stale;
    if (!replaceFrom(keptCsv(paths, p), m.csv, paths.archivedCsv(p), j.csvDigest))
        stale << displayPath(paths.archivedCsv(p));
    if (!replaceFrom(keptTrack(paths, p), m.track, paths.archivedTrack(p), j.trackDigest))
        stale << displayPath(paths.archivedTrack(p));
    makeViewingCopies(paths, p);
    Journal done = j;
    done.done = true;
    files::writeChecked(paths, journal, journalSteps(paths, p, done));
    dropKept(paths, p);
    QString note = QStringLiteral(
                       "An interrupted \"Move to archive\" of project %1 was "
                       "finished: the merge is archived as %2.")
                       .arg(p)
                       .arg(j.target);
    if (!stale.isEmpty())
        note += QStringLiteral(
                    " %1 could not be brought up to date: the merge's own file has "
                    "changed since.")
                    .arg(stale.join(QStringLiteral(" and ")));
    return note;
}

// The SHA-256 (in hex) of a text handed over piece by piece, worked out on a
// thread of its own while the pieces are written: for the track of tens of
// thousands of points the digest took longer than making and writing it.
class PieceDigest {
  public:
    PieceDigest() : worker_([this] { run(); }) {}
    ~PieceDigest() { stop(); }
    PieceDigest(const PieceDigest&) = delete;
    PieceDigest& operator=(const PieceDigest&) = delete;

    void add(std::string_view piece) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            pieces_.emplace_back(piece);
        }
        wake_.notify_one();
    }
    // Of every piece added; no more may be added after.
    QByteArray result() {
        stop();
        return hash_.hex();
    }

  private:
    void run() {
        for (;;) {
            std::string piece;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return !pieces_.empty() || done_; });
                if (pieces_.empty()) return;
                piece = std::move(pieces_.front());
                pieces_.pop_front();
            }
            hash_.add(piece.data(), piece.size());
        }
    }
    void stop() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        if (worker_.joinable()) worker_.join();
    }

    Sha256 hash_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> pieces_;
    bool done_ = false;
    std::thread worker_;  // last: it runs on the members above
};

}  // namespace

QByteArray recordMerge(const WorkPaths& paths, int p, const SurveyTrack& track,
                       const DrawnRecord& drawn) {
    const MergeFiles m = mergeFilesOf(paths, p);
    folders::refuseLinks(paths.root(), paths.mergeRecords());
    folders::create(paths.mergeRecords());
    // Both written a piece at a time: at tens of thousands of positions each
    // is megabytes long, and whole in memory they were the peak of a merge.
    // The track goes first, so that its digest is worked out while the
    // record of the drawing is written.
    PieceDigest trackHash;
    durable::writePieces(m.track, [&](const durable::PieceSink& put) {
        track.geoJsonPieces([&](std::string_view piece) {
            trackHash.add(piece);
            put(piece);
        });
    });
    durable::writePieces(paths.mergeDrawn(p),
                         [&](const durable::PieceSink& put) { drawn.jsonPieces(put); });
    const QByteArray trackDigest = trackHash.result();
    const QByteArray picture = digestOf(m.picture), csv = digestOf(m.csv);
    // What the merge was drawn with: the ticks and the settings it read.
    QByteArray drawnWith = picture + ' ' + csv + ' ' + trackDigest;
    for (const QString& input : {paths.mergeSelectionFile(), paths.controlFile(p)})
        drawnWith += ' ' + digestOf(input);
    const QByteArray identity = digestOf(drawnWith.constData(), drawnWith.size());
    files::writeSteps(paths.mergeRecord(p),
                      {{kPicture, QFileInfo(m.picture).fileName(), QString::fromLatin1(picture)},
                       {kCsv, QFileInfo(m.csv).fileName(), QString::fromLatin1(csv)},
                       {kTrack, QFileInfo(m.track).fileName(), QString::fromLatin1(trackDigest)},
                       {kMerge, QString::fromLatin1(identity)}});
    return identity;
}

QStringList finishArchiving(const WorkPaths& paths, int p) {
    const QString journal = paths.archiveJournal(p);
    const folders::EntryStatus st = folders::entryStatus(journal);
    // The CSV and track kept for an archiving that was stopped before its
    // journal was written, or once it was done, are of no more use.
    if (!st.exists) {
        dropKept(paths, p);
        return {};
    }
    if (!st.regular)
        throw KemdraError(QStringLiteral("The archive journal %1 is not a file; nothing was "
                                         "changed in %2. Move it out of the folder.")
                              .arg(displayPath(journal), displayPath(paths.archiveDir(p))));
    const Journal j = readJournal(paths, p);
    if (j.done) {
        dropKept(paths, p);
        return {};
    }
    return {carryOut(paths, p, j)};
}

Archived archiveMergedPicture(const WorkPaths& paths, int p, const QSet<QByteArray>& archivedHere) {
    // The merge is checked before the archive changes, so that a merge that
    // failed or changed since leaves the archive as it was.
    const MergeFiles m = readMergeRecord(paths, p);
    const QString folder = paths.archiveDir(p);
    folders::refuseLinks(paths.root(), folder);
    folders::refuseLinks(paths.root(), paths.pictout());
    folders::create(folder);
    files::requireOwnRecords(paths, p);
    Archived result;
    // A crash in an earlier run may have left the archive with gaps or a
    // change half made; the next number is only right once it is whole again.
    result.notes = heal(paths, p);
    result.identity = m.identity;

    // The same merge a second time, after a run that was stopped before it
    // could say that it had archived it: it is there already.
    const QStringList pictures = picturesInOrder(folder);
    const bool lastWasThis = folders::entryStatus(paths.archiveJournal(p)).regular &&
                             readJournal(paths, p).identity == m.identity;
    if (lastWasThis && !pictures.isEmpty() && !archivedHere.contains(m.identity) &&
        digestOf(inFolder(folder, pictures.back())) == m.pictureDigest &&
        digestOf(paths.archivedCsv(p)) == m.csvDigest &&
        digestOf(paths.archivedTrack(p)) == m.trackDigest) {
        files::keepDrawnRecord(paths, p, m.pictureDigest);
        makeViewingCopies(paths, p);
        pruneDrawnRecords(paths, p);
        result.name = pictures.back();
        result.alreadyThere = true;
        return result;
    }

    // Every file counts, whatever its name: the folder holds the archive alone.
    const Journal j{WorkPaths::archiveName(p, folders::countFiles(folder) + 1), m.pictureDigest,
                    m.csvDigest, m.trackDigest, m.identity};
    const QString target = inFolder(folder, j.target);
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
        throw KemdraError(
            QStringLiteral("Cannot copy %1 to %2: a file of that name is already there")
                .arg(displayPath(m.picture), displayPath(target)));
    // The CSV and the track the journal names go beside it first, whole.
    for (const auto& [from, kept, digest] :
         {std::tuple{m.csv, keptCsv(paths, p), m.csvDigest},
          std::tuple{m.track, keptTrack(paths, p), m.trackDigest}}) {
        const std::optional<std::string> content = contentOf(from, digest);
        if (!content)
            throw KemdraError(QStringLiteral("Cannot archive: %1 has changed since the merge "
                                             "made it. Merge again, then archive.")
                                  .arg(displayPath(from)));
        durable::writeAll(kept, *content);
    }
    // What the picture was drawn with goes before it: a kill at any step
    // leaves no archived picture, or one with its record.
    files::keepDrawnRecord(paths, p, m.pictureDigest);
    files::writeChecked(paths, paths.archiveJournal(p), journalSteps(paths, p, j));
    carryOut(paths, p, j);
    pruneDrawnRecords(paths, p);
    result.name = j.target;
    return result;
}

bool archivingInterrupted(const WorkPaths& paths, int p) {
    if (!folders::entryStatus(paths.archiveJournal(p)).exists) return false;
    try {
        return !readJournal(paths, p).done;
    } catch (const KemdraError&) {
        // Being replaced as it was read, or no journal of Kemdra's: in either
        // case the archive cannot be taken as it stands.
        return true;
    }
}

}  // namespace archive
