#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "fs/durable_file.h"
#include "fs/file_status.h"

// Folder chores shared by the window and the processing side. Failures throw
// KemdraError naming the path.
//
// Every change to the disk goes through filesteps (file_steps.h); the writes
// that must survive a power cut are durable_file.h's. What a single path names
// (its status, identity, link) is file_status.h's.
namespace folders {

// Creates the folder and any missing parent; an existing folder stays as it is.
void create(const QString& path);

// Deletes every file of the folder that matches the pattern ("*" or "*.txt");
// sub-folders stay. A missing folder has nothing to delete. Only what lies in
// the folder itself goes: a symbolic link among its files is removed as a link
// (what it points to stays), and a folder that is itself a link is refused, so
// that emptying it can never reach outside the work root. The folder's names
// are flushed to the disk after, unless flush says Later.
void deleteFiles(const QString& path, const QString& pattern = QStringLiteral("*"),
                 durable::Flush flush = durable::Flush::ToDisk);

// Empties the folder as deleteFiles does (Later), without waiting for the
// deletions: each file first takes a temporary name, which the disk gives at
// once, where deleting a large file waits for its blocks to be freed; the files
// set aside are deleted on a thread of their own meanwhile, and the object
// waits for that thread as it goes. A file that cannot be renamed is deleted
// where it is, and a failure then is deleteFiles' own. Those deletions are not
// told to the step observer; a file a kill leaves set aside is a temporary
// file, which nothing lists and the next emptying or start removes.
class EmptyingAside {
  public:
    EmptyingAside(const QString& path, const QString& pattern = QStringLiteral("*"));
    ~EmptyingAside();
    EmptyingAside(const EmptyingAside&) = delete;
    EmptyingAside& operator=(const EmptyingAside&) = delete;

  private:
    struct Deleting;
    std::unique_ptr<Deleting> deleting_;
};

// Names of the folder's own files (not sub-folders) matching the pattern, by
// name. Temporary files (isTemporary) are never listed. A missing folder lists
// nothing; a folder that exists but cannot be listed is a failure that says so.
QStringList files(const QString& path, const QString& pattern = QStringLiteral("*"));

// How many files (not sub-folders, not temporaries) the folder holds, counted as
// they are met: a survey folder of tens of thousands of files is never held in
// memory. Same failures as files().
int countFiles(const QString& path);

// Deletes the named entries of the folder (a link as a link), then flushes the
// folder's names to the disk once (unless flush says Later).
void removeEntries(const QString& folder, const QStringList& names,
                   durable::Flush flush = durable::Flush::ToDisk);

// Names of the folder's sub-folders, by name.
QStringList subfolders(const QString& path);

// The name of a temporary file for the target: "<target>.<pid>-<n>.tmp".
QString temporaryFor(const QString& target);

// True for the name of a temporary file: ours ("7.txt.1234-0.tmp") or one that
// Qt leaves behind from an interrupted copy ("qt_temp.Ab1234"). Such files are
// never records, whatever folder they lie in.
bool isTemporary(const QString& name);

// For a name ending as temporaryFor ends it (".<pid>-<n>.tmp"): the process
// id it carries and the length of the name before that ending; otherwise
// nothing. Plain string work rather than a regular expression: the commands
// run on a worker thread, and the regular expression engine's per-thread
// stack is not torn down cleanly at a thread's end on Windows (the process
// never came to its end under Wine).
struct TemporaryEnding {
    std::int64_t pid = 0;
    qsizetype stem = 0;  // characters before ".<pid>-<n>.tmp"
};
std::optional<TemporaryEnding> temporaryEnding(const QString& name);

// Deletes the temporary files of the folder (no sub-folders); a missing folder
// has none. Returns how many went. Only safe while no other program writes
// there, which the work root lock ensures.
int removeTemporaries(const QString& folder);
// The same for the temporary files whose own name ours accepts alone: in a
// folder the operator shares with the program, only the program's own.
int removeTemporaries(const QString& folder, const std::function<bool(const QString&)>& ours);

// A file of a folder under the name it bore when it was listed.
struct ListedFile {
    QString name;
    FileIdentity identity;
};

// Refuses a path below the root that passes through a symbolic link: the work
// folders must be the program's own, or emptying one would delete files
// elsewhere. The root itself may be a link.
void refuseLinks(const QString& root, const QString& path);

}  // namespace folders
