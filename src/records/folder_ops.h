#pragma once

#include <QString>
#include <QStringList>

// Folder chores shared by the window and the processing side. Failures throw
// KemdraError naming the path.
//
// Every change to the disk goes through filesteps::before() (file_steps.h), and
// whatever must survive a power cut is flushed: a copy's content before it takes
// its name, the folder after a name was added, changed or removed.
namespace folders {

// Creates the folder and any missing parent; an existing folder stays as it is.
void create(const QString& path);

// Deletes every file of the folder that matches the pattern ("*" or "*.txt");
// sub-folders stay. A missing folder has nothing to delete. Only what lies in
// the folder itself goes: a symbolic link among its files is removed as a link
// (what it points to stays), and a folder that is itself a link is refused, so
// that emptying it can never reach outside the work root.
void deleteFiles(const QString& path, const QString& pattern = QStringLiteral("*"));

// Names of the folder's own files (not sub-folders) matching the pattern, by
// name. Temporary files (isTemporary) are never listed. A missing folder lists
// nothing; a folder that exists but cannot be listed is a failure that says so.
QStringList files(const QString& path, const QString& pattern = QStringLiteral("*"));

// How many files (not sub-folders, not temporaries) the folder holds, counted as
// they are met: a survey folder of tens of thousands of files is never held in
// memory. Same failures as files().
int countFiles(const QString& path);

// Names of the folder's sub-folders, by name.
QStringList subfolders(const QString& path);

// Deletes one file; a missing file is no failure.
void removeFile(const QString& path);

// Copies a file; never replaces an existing target (fails instead). The copy is
// written to a temporary file beside the target, flushed to the disk and only
// then given the target's name, so a crash leaves either no target or the
// whole copy.
void copyNoReplace(const QString& from, const QString& to);

// Gives a file another name in the same folder, never replacing an entry of
// that name (the check and the rename are one step of the system).
void renameNoReplace(const QString& from, const QString& to);

// Flushes the folder's list of names to the disk, so that a file just renamed
// into it or removed from it stays so after a power cut.
void syncFolder(const QString& folder);

// The name of a temporary file for the target: "<target>.<pid>-<n>.tmp".
QString temporaryFor(const QString& target);

// True for the name of a temporary file: ours ("7.txt.1234-0.tmp") or one that
// Qt leaves behind from an interrupted copy ("qt_temp.Ab1234"). Such files are
// never records, whatever folder they lie in.
bool isTemporary(const QString& name);

// Deletes the temporary files of the folder (no sub-folders); a missing folder
// has none. Returns how many went. Only safe while no other program writes
// there, which the work root lock ensures.
int removeTemporaries(const QString& folder);

// Refuses a path below the root that passes through a symbolic link: the work
// folders must be the program's own, or emptying one would delete files
// elsewhere. The root itself may be a link.
void refuseLinks(const QString& root, const QString& path);

}  // namespace folders
