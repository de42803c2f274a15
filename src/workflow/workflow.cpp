// The workflow as the window meets it: the state its parts share.

#include "workflow/workflow.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "archive/archive_store.h"
#include "fs/kemdra_error.h"
#include "records/channel_codes.h"

// The initialisers run in the order the class declares its members, not the order written here.
// survey_ and s_ are declared ahead of nav_, panel_ and commands_, which are handed references to
// them, and commands_ also takes nav_, so it comes last. Reordering the declarations would hand
// out members not yet built.
Workflow::Workflow(const QString& workRoot, const QString& picturesFolder,
                   const NumberFormat& format, MessageSink& sink, Launcher& launcher,
                   ProgressSink* progress)
    : fmt_(format),
      survey_(workRoot, format, sink, launcher, progress),
      nav_(s_, survey_, launcher),
      panel_(s_, survey_.paths(), fmt_),
      commands_(s_, survey_, nav_, progress) {
    s_.aPath = picturesFolder;
}

Shown Workflow::edit(const std::function<void()>& show) {
    commands_.edit(show);
    return shown();
}

namespace {

// SHA-256 of the file's bytes as 32 raw bytes, not hex. An empty result means the file could not
// be opened or read, and callers must test for it before using it as a key.
QByteArray pictureDigest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return {};
    return hash.result();
}

}  // namespace

std::shared_ptr<PictureReadOut> Workflow::mergedReadOut() const {
    if (!s_.mergedWith) return nullptr;
    std::vector<int> channels;
    // The selection holds one flag per channel code, and the set positions become the list: flags
    // 0, 1, 0, 1 give channels 1 and 3, with 1 as the track.
    for (std::size_t i = 0; i < s_.mergedWith->channels.size(); ++i)
        if (s_.mergedWith->channels[i] != 0) channels.push_back(int(i));
    if (channels.empty()) return nullptr;
    // Taken before the call below, which moves the vector away.
    const int track = channels.front();
    return std::make_shared<PictureReadOut>(paths(), fmt_, *s_.mergedWith, std::move(channels),
                                            track);
}

void Workflow::moveToArchive() {
    // What is archived is a copy of the merged picture as it lies now.
    const QString merged = paths().mergedPicture(s_.prcat);
    // Built before archiving but kept only after it: if the command throws, no read-out is stored.
    std::shared_ptr<PictureReadOut> reading = mergedReadOut();
    commands_.moveToArchive();
    if (!reading) return;
    reading->readPrepared();
    const QByteArray digest = pictureDigest(merged);
    // emplace leaves an existing entry alone, so archiving an identical picture again keeps the
    // first read-out.
    if (!digest.isEmpty()) archivedReadOuts_.emplace(digest, std::move(reading));
}

std::shared_ptr<PictureReadOut> Workflow::readOut(const QString& entry) const {
    if (!s_.flin || !s_.flist || entry.isEmpty()) return nullptr;
    const QString folder = QDir::cleanPath(s_.aPath);
    // Both paths are cleaned so that a trailing slash or a "." does not defeat the comparison,
    // which is purely textual.
    if (s_.tracedWith && folder == QDir::cleanPath(paths().picture())) {
        for (std::size_t i = 0; i < Namearr.size(); ++i) {
            if (entry != QLatin1String(Namearr[i]) + QStringLiteral(".bmp")) continue;
            // All in one, each picture holds its own channel and every one before it.
            std::vector<int> channels;
            // For i = 2, all in one gives channels 0, 1 and 2; otherwise just 2.
            for (std::size_t k = s_.tracedWith->settings[Slot::AllInOne] != 0 ? 0 : i; k <= i; ++k)
                channels.push_back(int(k));
            return std::make_shared<PictureReadOut>(paths(), fmt_, *s_.tracedWith,
                                                    std::move(channels), int(i));
        }
        return nullptr;
    }
    if (folder == QDir::cleanPath(paths().merge()))
        return entry == QFileInfo(paths().mergedPicture(s_.prcat)).fileName() ? mergedReadOut()
                                                                              : nullptr;
    if (folder == QDir::cleanPath(paths().pictout()) ||
        folder == QDir::cleanPath(paths().archiveDir(s_.prcat))) {
        const QString shown = QDir(s_.aPath).filePath(entry);
        const QByteArray digest = pictureDigest(shown);
        if (digest.isEmpty()) return nullptr;
        const auto found = archivedReadOuts_.find(digest);
        if (found != archivedReadOuts_.end()) return found->second;
        // Archived in an earlier run: what it was drawn with is in its record.
        // A record that is missing, refused or no record leaves no read-out.
        try {
            // The record is looked up by the digest in hex, while the map above is keyed by the
            // raw bytes.
            const std::optional<DrawnRecord> record =
                archive::drawnRecordOf(paths(), s_.prcat, digest.toHex());
            if (record && !record->channels().empty())
                return std::make_shared<PictureReadOut>(fmt_, *record, QImage(shown));
        } catch (const KemdraError&) {
        }
    }
    return nullptr;
}
