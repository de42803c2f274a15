#pragma once

// The Windows side of the durable writers and of the folder checks, behind plain
// signatures, so that windows.h stays out of every header (its DeleteFile macro
// would rename the processor's command). Included by the fs/*_win32.cpp files
// alone, which CMake compiles on Windows only.

#include <QString>

#include "fs/file_status.h"

struct _BY_HANDLE_FILE_INFORMATION;

namespace winfiles {

// What a failed step tells the caller: 0 for success, else an errno value, with
// EBUSY for a file that another program holds open and will not let go.
using Result = int;

// Gives `from` the name `to`, replacing a file of that name, and returns only
// when the change of name is on the disk (MoveFileEx with write-through). A
// target another program has open is tried again for about a second, the time
// a virus scanner or an indexer holds a file it has just seen change.
Result replace(const QString& from, const QString& to);

// Gives `from` the name `to` only if no entry of that name exists; the system
// refuses an existing one (EEXIST) in the same step as the rename. A file
// another program holds open is tried again for about a second, as replace
// does; EBUSY when it stays held.
Result moveNoReplace(const QString& from, const QString& to);

// Deletes the entry itself, judged by its own attributes rather than by what
// it leads to: a folder, or a link to a folder (a junction, a folder's
// symbolic link, whether its target exists or not), through RemoveDirectoryW,
// which takes a link as a link; anything else through DeleteFileW, which
// refuses a folder's link, after a move to a temporary name, so that the name
// is free at once even while another handle holds the file. A file held open
// by one that lets nobody delete it is tried again for about a second. 0 when
// it is gone or was not there.
Result removeEntry(const QString& path);

// True when the entry itself is a symbolic link or a junction (a reparse point
// that stands for another name), never for what it points to. Placeholders of
// cloud folders are reparse points too, but hold their own content: no link.
bool isLink(const QString& path);

// Where a link leads, in the operator's notation ("C:/Data/Kemdra"), or an
// empty string when it leads nowhere.
QString linkTarget(const QString& path);

// True while the process of that number runs, or may run: one this user is not
// allowed to look into is taken as running.
bool processRuns(qint64 pid);

// A file's identity from what the system tells of its open handle: the
// volume, the file's index on it, its size and its last write.
folders::FileIdentity identityOf(const _BY_HANDLE_FILE_INFORMATION& info);

// True for a name the system answers with a device or a pipe rather than a file
// on a disk ("NUL", "CON", "\\.\pipe\name"): written to as it is, never
// replaced.
bool isDeviceOrPipe(const QString& path);

// Console interrupts (Ctrl+C, Ctrl+Break, the console closed, log-off,
// shut-down) wait while a hold lasts. The system calls console handlers on a
// thread of their own; ours waits there until the last hold is let go and then
// passes the event on, so that the process ends as it would have.
void holdConsoleInterrupts();
void releaseConsoleInterrupts();

}  // namespace winfiles
