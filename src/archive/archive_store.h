#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "work_paths.h"

// The per-project archive of merged pictures, Out/{p}/{k}Pr{p}.bmp, numbered
// from 1 without gaps, and the archived CSV Out/{p}.csv beside it.
//
// The window's "Move to archive" and "Delete selected" are thin sequences of
// these calls (and Processor::DeleteFile). Every failure is a KemdraError whose
// message names the path; no call ever replaces an existing picture.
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

// True for a bare file name that names an entry of the folder it is joined to
// and nothing else: not empty, not "." or "..", and free of "/", "\", ":" (a
// drive letter or a stream name on Windows) and NUL.
bool isPlainFileName(const QString& name);

// Renames a file within its folder, never replacing an existing entry of the
// target name: a plain rename replaces its target silently on Linux, which
// could destroy an archived picture.
void renameNoReplace(const QString& from, const QString& to);

// Steps 2 to 6 of "Move to archive" for project p:
//  - creates Out/{p}/ (with its parents),
//  - copies Project/!Merge/Pr{p}.bmp there as {k}Pr{p}.bmp, k being the number
//    of files in the folder plus 1, never replacing a file,
//  - replaces Out/{p}.csv by Project/!Merge/{p}.csv,
//  - replaces Out/{p}.geojson by the survey track of In/{p}/ (SurveyTrack),
//  - copies every archived picture into Project/Pictout/ in sequence order.
// Returns the name the merged picture got in the archive.
//
// The merged picture is checked and the survey track read before anything is
// done: when the picture is missing or a position file cannot be read, nothing
// is added and the archived CSV and track stay as they were. The archived CSV is
// replaced only once the corner CSV has been read whole, by writing it to a
// temporary name in Out/ that then takes the archived CSV's name; a missing
// corner CSV therefore leaves the old archived CSV in place (the picture has
// been archived by then).
//
// A viewing copy bears the name of the archived picture it copies; as the
// archive is numbered 1..n without gaps, the i-th picture is {i}Pr{p}.bmp.
// Should files from outside have broken that numbering, the name shown to the
// operator is still the archived picture's own, so that ticking it in "Delete
// selected" removes exactly the picture that was shown.
QString archiveMergedPicture(const WorkPaths& paths, int p);

// Writes the check list file Project/!Merge/Chek.txt whole: one name per line,
// CR LF, UTF-8 without byte-order mark; an empty file when names is empty. A
// name holding a line break would read back as two names and is refused.
void writeCheckList(const WorkPaths& paths, const QStringList& names);

// Deletes from the folder each file named by a line of the check list file
// (without a plan: deleteListed is the crash-safe form).
// A line that is not a plain file name (see isPlainFileName), or that names no
// file there, is passed over without a message: no line can reach outside the
// folder.
void removeListed(const QString& folder, const QString& checkList);

// "Delete selected" on the archive of project p, in a way that survives a crash
// at any step. The archive is healed first (see heal). The names of the check
// list that stand in the archive are written to the plan file Out/{p}.plan
// before the first one is deleted; once they are gone, the renames that close
// the gaps replace them in the plan, are made, and the plan is removed. A plan
// found later (the program was killed in between) is finished by heal(), so
// the archive ends numbered 1..n with no picture lost or kept twice.
void deleteListed(const WorkPaths& paths, int p);

// Brings the archive of project p back into order after a crash: finishes an
// interrupted plan, removes temporary files that an interrupted copy left, and
// closes gaps in the numbering (1, 3, 4 becomes 1, 2, 3). When files from
// outside make the renumbering clash, the archive is left as it is, and the
// command that follows says what is in the way.
void heal(const WorkPaths& paths, int p);

// heal() for every project whose archive has an interrupted plan; at start-up.
void finishInterruptedPlans(const WorkPaths& paths);

// Renames the i-th picture of the folder (in sequence order) to {i}Pr{p}.bmp,
// leaving a picture that already bears its name alone. Every rename is planned
// first; when one would meet a name that is still taken (a stray 02Pr7.bmp
// beside 2Pr7.bmp, say), the call fails before renaming anything.
void renumber(const QString& folder, int p);

}  // namespace archive
