// The records of what each archived picture was drawn with, Out/{p}.drawn/:
// one per picture content, named by its SHA-256, written once before the
// picture is copied in and removed once no archived picture has that content.

#include <QSet>

#include "archive/archive_files.h"
#include "archive/archive_store.h"
#include "fs/durable_file.h"
#include "fs/kemdra_error.h"
#include "fs/plain_file.h"
#include "pictures/drawn_record.h"

namespace archive {
namespace {

using files::digestOf;
using files::inFolder;

// A record holds a few hundred bytes per position of the survey.
constexpr std::int64_t kRecordBound = 256 * 1024 * 1024;

}  // namespace

void files::keepDrawnRecord(const WorkPaths& paths, int p, const QByteArray& pictureDigest) {
    const QString folder = paths.drawnRecords(p);
    folders::refuseLinks(paths.root(), folder);
    const QString record = paths.drawnRecord(p, QString::fromLatin1(pictureDigest));
    files::requirePlainFile(paths, record);
    // Written once: a picture of this content was archived before (or this
    // step is repeated after a kill), and what it was drawn with is there.
    if (folders::entryStatus(record).regular) return;
    const QString facts = paths.mergeDrawn(p);
    if (!folders::entryStatus(facts).regular) return;
    std::string bytes;
    try {
        bytes = textfile::readBounded(facts, kRecordBound);
    } catch (const KemdraError&) {
        return;  // no record, no read-out: the archiving goes on without it
    }
    const std::optional<DrawnRecord> drawn =
        DrawnRecord::fromJson(QByteArray::fromStdString(bytes));
    if (!drawn) return;
    folders::create(folder);
    durable::writeAll(record, drawn->json().toStdString());
}

std::optional<DrawnRecord> drawnRecordOf(const WorkPaths& paths, int p, const QByteArray& digest) {
    const QString record = paths.drawnRecord(p, QString::fromLatin1(digest));
    folders::refuseLinks(paths.root(), paths.drawnRecords(p));
    files::requirePlainFile(paths, record);
    if (!folders::entryStatus(record).regular) return std::nullopt;
    return DrawnRecord::fromJson(
        QByteArray::fromStdString(textfile::readBounded(record, kRecordBound)));
}

void files::requireOwnRecords(const WorkPaths& paths, int p) {
    const QString folder = paths.drawnRecords(p);
    folders::refuseLinks(paths.root(), folder);
    if (folders::entryStatus(folder).exists) requireOwnEntries(folder);
}

void pruneDrawnRecords(const WorkPaths& paths, int p) {
    const QString folder = paths.drawnRecords(p);
    files::requireOwnRecords(paths, p);
    if (!folders::entryStatus(folder).exists) return;
    const QStringList records = folders::files(folder);
    if (records.isEmpty()) return;
    QSet<QString> kept;
    const QString archive = paths.archiveDir(p);
    for (const QString& picture : picturesInOrder(archive))
        kept.insert(QString::fromLatin1(digestOf(inFolder(archive, picture))) +
                    QStringLiteral(".json"));
    for (const QString& name : records)
        if (!kept.contains(name)) durable::removeFile(inFolder(folder, name));
}

}  // namespace archive
