#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "fs/folder_ops.h"
#include "records/work_paths.h"

// Small file helpers that the archive's two transactions share.
namespace archive::files {

inline QString inFolder(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name;
}

// SHA-256 of a file's content in hex; empty when it cannot be read.
QByteArray digestOf(const QString& path);
// SHA-256 of bytes in hex.
QByteArray digestOf(const char* data, qsizetype size);

// Reads a file of the archive's own (a journal, a plan, a merge record) into
// its lines split at tabs, with a bound on its size: a pipe or a link in its
// place, a larger file or a line that is not UTF-8 text is refused naming it.
std::vector<QStringList> readSteps(const QString& path, std::int64_t maxBytes);

// Writes the lines, each its fields joined by tabs, as a durable file.
void writeSteps(const QString& path, const std::vector<QStringList>& steps);

// Journals and plans end with a check line, "check<TAB><SHA-256>", over this
// work root and every line before it: a file that Kemdra did not write there
// (made by hand, restored from elsewhere, garbled) has none that fits. The
// identities of the pictures a plan names bind it to the very files, so that a
// plan restored from a backup, whose pictures are copies, is no plan either.
void writeChecked(const WorkPaths& paths, const QString& path, std::vector<QStringList> steps);
// The lines before the check line; nullopt when the check is missing or wrong.
// Throws as readSteps does.
std::optional<std::vector<QStringList>> readChecked(const WorkPaths& paths, const QString& path,
                                                    std::int64_t maxBytes);

// A file's identity as a plan keeps it: "device:file:size:modified".
QString identityText(const folders::FileIdentity& identity);

// Refuses a path below the work root that is, or passes through, a symbolic
// link, or that is there but is no plain file: whatever the archive reads or
// copies is Kemdra's own, never a file elsewhere reached through a link, nor a
// pipe that would hold the command for ever.
void requirePlainFile(const WorkPaths& paths, const QString& path);

// Refuses an archive folder that holds, besides its pictures, temporaries and
// sub-folders, an entry that is a link or no plain file (a pipe, a device),
// naming it: numbering, viewing copies, export and deletion would each make
// something else of it.
void requireOwnEntries(const QString& folder);

// Keeps what the merge of project p recorded it was drawn with as the record
// of the picture of that digest, unless there is one (see
// archiveMergedPicture). A link or a pipe in the record's place is refused.
void keepDrawnRecord(const WorkPaths& paths, int p, const QByteArray& pictureDigest);

// Refuses a link in the place of the records' folder Out/{p}.drawn, or a
// link or a pipe among its entries, naming it: checked before an archive
// command changes anything, so that removing records once it is done cannot fail.
void requireOwnRecords(const WorkPaths& paths, int p);

}  // namespace archive::files
