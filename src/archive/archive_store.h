#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "fs/folder_ops.h"
#include "pictures/drawn_record.h"
#include "records/work_paths.h"

class SurveyTrack;

// The per-project archive of merged pictures, Out/{p}/{k}Pr{p}.bmp, numbered
// from 1 without gaps, with the archived CSV Out/{p}.csv and the survey track
// Out/{p}.geojson of the last archived merge beside it.
//
// Every change to an archive is one transaction that a kill or a failure at any
// step cannot leave half made, and that a later run finishes:
//  - "Move to archive" writes its journal Out/{p}.journal before the first step
//    (archive_move.cpp); whatever run comes next carries it to its end, so the
//    merge ends archived exactly once, with its CSV and its track; the journal
//    then stays, marked done, as the record of the last archiving;
//  - "Delete selected" writes its plan Out/{p}.plan before the first deletion
//    (archive_store.cpp), and a later run finishes it.
// Whatever such a repair did is said in the notes the calls return, for the
// operator. No call ever replaces an existing picture.
namespace archive {

// The sequence number of an archived picture: the decimal number (ASCII digits)
// at the start of its name, so 10 for "10Pr7.bmp" and 2 for "02Pr7.bmp". None
// when the name does not begin with a digit. A number too long for 64 bits
// reads as the largest value; ordering (below) still tells such numbers apart.
std::optional<std::int64_t> sequenceNumber(const QString& name);

// True when a's place in the archive comes before b's: numbered names in
// ascending order of their numbers (9Pr7.bmp before 10Pr7.bmp), names with the
// same number (2Pr7.bmp, 02Pr7.bmp) in name order, then the names without a
// leading number, in name order. The system itself only ever writes numbered
// names; the others can only come from outside, and go last so that they never
// disturb the numbering of the archive's own pictures.
bool comesBefore(const QString& a, const QString& b);

// The pictures ("*.bmp") of a folder in the order above; empty when the folder
// is missing.
QStringList picturesInOrder(const QString& folder);

// The pictures of the archive of p in order, each with the identity of its
// file: what the operator is shown, so that a later deletion removes the very
// pictures ticked even when the names have moved since.
std::vector<folders::ListedFile> listArchive(const WorkPaths& paths, int p);

// True for a bare file name that names an entry of the folder it is joined to
// and nothing else: not empty, not "." or "..", and free of "/", "\", ":" (a
// drive letter or a stream name on Windows) and NUL.
bool isPlainFileName(const QString& name);

// Renames a file within its folder, never replacing an existing entry of the
// target name: a plain rename replaces its target silently on Linux, which
// could destroy an archived picture.
void renameNoReplace(const QString& from, const QString& to);

// --- the merge and "Move to archive" (archive_move.cpp) ---------------------

// Records that the merge of project p was made whole: the survey track of the
// pass it was drawn from goes beside it as Project/!Merge/{p}.geojson, and the
// merge record Project/!Merge/{p}.merge names the merged picture, the corner
// CSV and the track with the SHA-256 of each, and the merge's identity: the
// digest of those and of the merge selection and control file it was drawn
// with. Written last of the merge, so a merge that failed part-way has no
// record and is never archived. What the picture was drawn with goes first,
// as Project/!Merge/.record/{p}.drawn.json, for "Move to archive" to keep.
// Returns the identity.
QByteArray recordMerge(const WorkPaths& paths, int p, const SurveyTrack& track,
                       const DrawnRecord& drawn = {});

// What "Move to archive" did.
struct Archived {
    QString name;               // the archived picture's name, {k}Pr{p}.bmp
    bool alreadyThere = false;  // the merge was archived before; nothing was added
    QByteArray identity;        // the merge's identity (see recordMerge)
    QStringList notes;          // repairs of earlier runs made on the way
};

// Steps 2 to 6 of "Move to archive" for project p, as one transaction:
//  - the merge record is read and the corner CSV and the track checked against
//    it before anything changes (a merge without a record is refused);
//  - Out/{p}/ is made and brought into order (heal);
//  - what the picture was drawn with is kept as Out/{p}.drawn/{sha256}.json
//    (the merge's .drawn.json, under the SHA-256 of the picture), written
//    once and never renamed, so renumbering leaves it be; a merge without it
//    (or with one that is no record) only leaves no record;
//  - the journal is written; then the merged picture is copied in as
//    {k}Pr{p}.bmp (k the number of files there plus 1, never replacing a file),
//    Out/{p}.csv and Out/{p}.geojson are replaced by the merge's, every
//    archived picture is copied into Project/Pictout/ in sequence order, and
//    the journal goes.
// The journal stays once done, as the record of the archive's last change. A
// merge of the identity it names, whose picture, CSV and track are still the
// archive's last (a run that was killed after archiving it, then run again),
// is not added a second time, unless its identity is in archivedHere, the
// merges this run archived itself: an operator who archives the same merge
// again in one run means it. The viewing copies are made in either case.
//
// A viewing copy bears the name of the archived picture it copies; as the
// archive is numbered 1..n without gaps, the i-th picture is {i}Pr{p}.bmp.
// Should files from outside have broken that numbering, the name shown to the
// operator is still the archived picture's own.
Archived archiveMergedPicture(const WorkPaths& paths, int p,
                              const QSet<QByteArray>& archivedHere = {});

// Finishes an archiving of project p that a kill or a failure interrupted (its
// journal stands): the steps not yet made are made, from the merge files the
// journal names. Where the merged picture is no longer the one the journal
// names and had not been copied yet, nothing was changed and the journal is
// dropped (rolled back). Returns what was done, for the operator; nothing
// when no journal stands. Throws when the journal is no journal of Kemdra's
// or a step fails.
QStringList finishArchiving(const WorkPaths& paths, int p);

// What the archived picture of that SHA-256 (hex) was drawn with, from its
// record; nothing when there is none or it is no record Kemdra wrote. A link
// or a pipe in the record's place is refused naming it.
std::optional<DrawnRecord> drawnRecordOf(const WorkPaths& paths, int p, const QByteArray& digest);

// Removes the records of Out/{p}.drawn that no archived picture has any more
// (a deletion went through, or a kill left one behind) and whatever else an
// interrupted write left there. Refuses a link in the folder's place, or a
// link or a pipe among its entries, naming it, before anything changes.
void pruneDrawnRecords(const WorkPaths& paths, int p);

// Whether an archiving of project p was begun and not finished (its journal
// stands, not marked done), or a journal that is not Kemdra's stands there.
bool archivingInterrupted(const WorkPaths& paths, int p);

// --- the check list and "Delete selected" (archive_store.cpp) ----------------

// Writes the check list file Project/!Merge/Chek.txt whole: one name per line,
// CR LF, UTF-8 without byte-order mark; an empty file when names is empty. A
// name holding a line break would read back as two names and is refused.
void writeCheckList(const WorkPaths& paths, const QStringList& names);

// "Delete selected" on the archive of project p, in a way that survives a crash
// at any step. Each name of the check list is first resolved to the picture it
// stood for: in shown, the archive as the operator was shown it, or, when
// shown is empty, the archive as it stands before anything moves. An
// interrupted archiving or deletion is finished first; when that deletion is
// the one asked for now (the same names), it is all that is done. Then one
// plan, Out/{p}.plan, written before the first step, deletes the chosen
// pictures by their identity and renumbers the rest 1..n, closing any gap made
// by hand in the same plan. A ticked picture that is no longer there is passed
// over and said in the notes, with the repairs made. A deletion that fails
// before changing anything leaves no plan; one that went through leaves its
// plan marked done (repeatsLastDeletion).
QStringList deleteListed(const WorkPaths& paths, int p,
                         const std::vector<folders::ListedFile>& shown = {});

// Whether a deletion of project p was stopped part-way (its plan stands, not
// marked done), or a plan that is not Kemdra's stands in its way.
bool deletionInterrupted(const WorkPaths& paths, int p);

// The names the operator chose for the deletion of project p that was stopped
// part-way; nothing when no deletion was.
std::optional<QStringList> interruptedDeletion(const WorkPaths& paths, int p);

// The plan of a deletion that went through stays, marked done, with a digest
// of what the archive then held. True when names are the last deletion's
// check list and the archive has not changed since: the same deletion given
// again, by someone who could not know whether it had got through (a run
// killed after it). The record lasts until the archive next changes.
bool repeatsLastDeletion(const WorkPaths& paths, int p, const QStringList& names);

// Brings the archive of project p into order before a change: finishes an
// interrupted archiving (its journal) and an interrupted deletion (its plan,
// checked whole before any step: written by Kemdra for this work root, naming
// only the pictures it was made for, by their identity; any other plan is
// refused naming it), removes temporary files that an interrupted copy left,
// and closes gaps in the numbering (1, 3, 4 becomes 1, 2, 3) under a plan of
// its own. A link, a pipe or a device among the pictures is refused naming it.
// When files from outside make the renumbering clash, the numbering is left as
// it is, and the command that follows says what is in the way. Returns what
// was done, for the operator.
QStringList heal(const WorkPaths& paths, int p);

// For every project whose archive has an interrupted journal or plan, at
// start-up: what was interrupted is finished; gaps are left to the archive's
// own commands, so that numbers given to a command keep their meaning. A project whose repair fails
// is said in the notes and left for its own commands, which fail naming the cause: it never holds
// up the others.
QStringList finishInterrupted(const WorkPaths& paths);

}  // namespace archive
