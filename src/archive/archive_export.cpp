#include "archive/archive_export.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <optional>
#include <string>
#include <thread>

#include "archive/archive_files.h"
#include "archive/archive_store.h"
#include "fs/durable_file.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "fs/line_reader.h"
#include "fs/plain_file.h"
#include "pictures/drawing_surface.h"
#include "pictures/drawn_record.h"
#include "records/channel_codes.h"

namespace archive {

namespace {

using files::inFolder;

// Bounds of what is read from the archive: a merged picture is as large as
// its canvas (256 MiB decoded at most, its BMP about as much); the CSV and the
// track grow with the survey.
constexpr std::int64_t kLargestPicture = std::int64_t(1) << 30;
constexpr std::int64_t kLargestCsv = std::int64_t(256) << 20;

KemdraError notPlain(const QString& path) {
    return KemdraError(QStringLiteral("%1 is a symbolic link or not a plain file (a folder, a "
                                      "pipe or a device); the archive holds only the pictures "
                                      "Kemdra put there. Move it out of the folder.")
                           .arg(displayPath(path)));
}

// What one read of the archive found of a file: its content, or that it is
// not there, or that it went while it was being read (the archive is moving).
struct ArchivedFile {
    std::optional<std::string> content;
    bool moved = false;
};

ArchivedFile readWhole(const QString& path, std::int64_t bound) {
    if (!folders::entryStatus(path).exists) return {};
    try {
        return {textfile::readBounded(path, bound), false};
    } catch (const KemdraError&) {
        if (!folders::entryStatus(path).exists) return {std::nullopt, true};
        throw;
    }
}

// The picture listed under that name, when the file there is still that one;
// none when it was renamed, removed or replaced since.
std::optional<std::string> readListed(const QString& path, const folders::FileIdentity& listed) {
    const folders::EntryStatus st = folders::entryStatus(path);
    if (!st.exists || st.identity != listed) return std::nullopt;
    if (st.link || !st.regular) throw notPlain(path);
    folders::FileIdentity opened;
    std::string bytes;
    try {
        // Opened without waiting: a pipe put under the name meanwhile is
        // refused instead of holding the export.
        bytes = textfile::readBounded(path, kLargestPicture, opened);
    } catch (const KemdraError&) {
        if (folders::entryStatus(path).identity != listed) return std::nullopt;
        throw;
    }
    if (opened != listed) return std::nullopt;
    return bytes;
}

// A point of a record as the exported picture's text says it.
QString pointText(const TrackPoint& t) {
    const auto number = [](double v) {
        return QString::number(v, 'g', QLocale::FloatingPointShortest);
    };
    return QStringLiteral("file %1, position %2, %3, latitude %4, longitude %5")
        .arg(t.file)
        .arg(t.position)
        .arg(QString::fromStdString(SurveyTrack::isoDate(t)), number(t.latitude),
             number(t.longitude));
}

// What the picture was drawn with, as the text chunks of its PNG.
std::vector<std::pair<QString, QString>> textsOf(const DrawnRecord& record) {
    QStringList channels;
    for (int i : record.channels())
        channels << QStringLiteral("%1 (pulse %2, gain %3, channel %4, %5)")
                        .arg(QLatin1String(Namearr[std::size_t(i)]))
                        .arg(i / 12)
                        .arg((i / 4) % 3)
                        .arg(i % 4)
                        .arg(QColor(DrawnRecord::colourOf(i)).name());
    QStringList settings;
    for (std::int32_t v : record.drawn.settings) settings << QString::number(v);
    std::vector<std::pair<QString, QString>> texts = {
        {QStringLiteral("Channels"), channels.join(QStringLiteral(", "))},
        {QStringLiteral("Settings"), settings.join(QLatin1Char(' '))}};
    if (!record.track.empty()) {
        texts.emplace_back(QStringLiteral("FirstPosition"), pointText(record.track.front()));
        texts.emplace_back(QStringLiteral("LastPosition"), pointText(record.track.back()));
    }
    return texts;
}

// A picture of the archive as PNG bytes, with the texts as its text chunks.
QByteArray pngOf(const QString& from, const std::string& bytes,
                 const std::vector<std::pair<QString, QString>>& texts = {}) {
    // A merged picture is as large as its canvas (up to 256 MiB decoded),
    // beyond the reader's default limit.
    DrawingSurface::allowCanvasSizedPictures();
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer source(&data);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    for (const auto& [key, text] : texts) image.setText(key, text);
    if (image.isNull())
        throw KemdraError(QStringLiteral("%1: the picture cannot be read (%2)")
                              .arg(displayPath(from), reader.errorString()));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw KemdraError(
            QStringLiteral("%1: the picture cannot be turned into PNG").arg(displayPath(from)));
    return png;
}

// The sibling folders of an export folder: the one being made, and the old
// one set aside while the new one takes its place. Named after the process,
// so that an export at work beside this one keeps its own.
QString sibling(const QString& folder, const QString& kind, std::int64_t pid) {
    const QFileInfo info(folder);
    return inFolder(info.absolutePath(),
                    QStringLiteral(".%1.export-%2.%3").arg(info.fileName()).arg(pid).arg(kind));
}

// What a killed export left beside the folder: the old folder set aside goes
// back when the folder is missing (killed between the two renames), and goes
// otherwise (the new one stands); a half-made new folder goes.
void recoverLeftovers(const QString& folder) {
    const QFileInfo info(folder);
    const QRegularExpression ours(QStringLiteral("^\\.%1\\.export-([0-9]+)\\.(new|old)$")
                                      .arg(QRegularExpression::escape(info.fileName())));
    QStringList names =
        QDir(info.absolutePath())
            .entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The old folders first: one may have to go back before the new ones go.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.endsWith(QLatin1String(".old")) && !b.endsWith(QLatin1String(".old"));
    });
    const std::int64_t self = QCoreApplication::applicationPid();
    for (const QString& name : names) {
        const QRegularExpressionMatch m = ours.match(name);
        if (!m.hasMatch()) continue;
        const std::int64_t pid = m.captured(1).toLongLong();
        // An export of this process is never at work while this one starts.
        if (pid != self && folders::processRuns(pid)) continue;
        const QString left = inFolder(info.absolutePath(), name);
        if (m.captured(2) == QLatin1String("old") && !folders::entryStatus(folder).exists)
            durable::renameFolder(left, folder);
        else
            durable::removeFolder(left);
    }
}

// The export's own files in its folder; whatever else is there is the user's.
bool isExportsOwn(const QString& name, std::int32_t p) {
    static const QRegularExpression picture(QStringLiteral("^[0-9]+Pr([0-9]+)\\.(png|json)$"));
    const QRegularExpressionMatch m = picture.match(name);
    if (m.hasMatch()) return m.captured(1) == QString::number(p);
    if (name == QStringLiteral("%1.csv").arg(p)) return true;
    for (SurveyTrack::Format f : SurveyTrack::formats())
        if (name == ArchiveExport::trackName(p, f)) return true;
    for (const QString& sidecar : ArchiveExport::csvSidecars(p))
        if (name == sidecar) return true;
    return false;
}

// Copies what the user keeps in the old export folder into the new one:
// files and folders, never the export's own files, nor the temporary files a
// killed write of an older export left there.
void carryOver(const QString& from, const QString& to, std::int32_t p, bool top) {
    const QStringList names =
        QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (top && (isExportsOwn(name, p) || folders::isTemporary(name))) continue;
        const QString path = inFolder(from, name);
        const folders::EntryStatus st = folders::entryStatus(path);
        if (!st.link && QFileInfo(path).isDir()) {
            folders::create(inFolder(to, name));
            carryOver(path, inFolder(to, name), p, false);
        } else if (st.regular) {
            durable::copyNoReplace(path, inFolder(to, name));
        } else {
            throw KemdraError(
                QStringLiteral("%1 is a symbolic link or not a plain file; the export replaces "
                               "its folder whole and carries over only files and folders. Move "
                               "it out of the folder.")
                    .arg(displayPath(path)));
        }
    }
}

}  // namespace

// The archive as one read found it: every file of Out/{p}/ with its identity,
// the CSV and the track by their content, and whether a change is under way.
struct ArchiveExport::Listing {
    std::vector<folders::ListedFile> files;
    std::optional<std::string> csv, track;
    bool changing = false;

    bool operator==(const Listing& o) const {
        return !changing && !o.changing && csv == o.csv && track == o.track &&
               std::equal(files.begin(), files.end(), o.files.begin(), o.files.end(),
                          [](const folders::ListedFile& a, const folders::ListedFile& b) {
                              return a.name == b.name && a.identity == b.identity;
                          });
    }
};

ArchiveExport::ArchiveExport(const WorkPaths& paths, std::int32_t project)
    : paths_(paths), project_(project) {
    const QString csv = paths.archivedCsv(project);
    if (!folders::entryStatus(csv).exists)
        throw KemdraError(QStringLiteral("Project %1 has not been archived yet: %2 does not "
                                         "exist (merge and archive the project first)")
                              .arg(project)
                              .arg(displayPath(csv)));
}

QString ArchiveExport::trackName(std::int32_t p, SurveyTrack::Format f) {
    if (f == SurveyTrack::Format::GeoJsonLine) return QStringLiteral("%1-line.geojson").arg(p);
    return QStringLiteral("%1-track.%2").arg(p).arg(SurveyTrack::extension(f));
}

QStringList ArchiveExport::csvSidecars(std::int32_t p) {
    return {QStringLiteral("%1-track.csvt").arg(p), QStringLiteral("%1-track.prj").arg(p)};
}

ArchiveExport::Listing ArchiveExport::list() const {
    Listing l;
    l.changing = archivingInterrupted(paths_, project_) || deletionInterrupted(paths_, project_);
    const QString folder = paths_.archiveDir(project_);
    folders::refuseLinks(paths_.root(), folder);
    for (const QString& name : folders::files(folder)) {
        const QString path = inFolder(folder, name);
        const folders::EntryStatus st = folders::entryStatus(path);
        if (!st.exists) {
            l.changing = true;  // gone since the folder was listed
            continue;
        }
        if (st.link || !st.regular) throw notPlain(path);
        l.files.push_back({name, st.identity});
    }
    const ArchivedFile csv = readWhole(paths_.archivedCsv(project_), kLargestCsv);
    const ArchivedFile track = readWhole(paths_.archivedTrack(project_), kLargestCsv);
    l.csv = csv.content;
    l.track = track.content;
    l.changing = l.changing || csv.moved || track.moved;
    return l;
}

bool ArchiveExport::readInto(const QString& building, QStringList& written) {
    const Listing before = list();
    if (before.changing) return false;
    if (!before.csv)
        throw KemdraError(QStringLiteral("Project %1 has not been archived yet: %2 does not "
                                         "exist (merge and archive the project first)")
                              .arg(project_)
                              .arg(displayPath(paths_.archivedCsv(project_))));
    if (!before.track)
        throw KemdraError(QStringLiteral("Project %1 has no archived survey track: %2 does not "
                                         "exist (archive the project's merge again)")
                              .arg(project_)
                              .arg(displayPath(paths_.archivedTrack(project_))));
    const QString folder = paths_.archiveDir(project_);
    std::vector<folders::ListedFile> pictures;
    for (const folders::ListedFile& f : before.files)
        if (QDir::match(QStringLiteral("*.bmp"), f.name)) pictures.push_back(f);
    std::sort(pictures.begin(), pictures.end(),
              [](const auto& a, const auto& b) { return comesBefore(a.name, b.name); });
    for (const folders::ListedFile& picture : pictures) {
        const QString path = inFolder(folder, picture.name);
        const std::optional<std::string> bytes = readListed(path, picture.identity);
        if (!bytes) return false;
        // What the picture was drawn with, from its record: a picture without
        // one (archived by an earlier Kemdra, its record refused or unreadable)
        // is exported as it is.
        std::optional<DrawnRecord> record;
        try {
            record = drawnRecordOf(paths_, project_,
                                   files::digestOf(bytes->data(), qsizetype(bytes->size())));
        } catch (const KemdraError&) {
        }
        const QByteArray png = pngOf(
            path, *bytes, record ? textsOf(*record) : std::vector<std::pair<QString, QString>>{});
        const QString stem = QFileInfo(picture.name).completeBaseName();
        const QString name = stem + QStringLiteral(".png");
        written << name;
        durable::writeAll(inFolder(building, name),
                          std::string_view(png.constData(), size_t(png.size())));
        if (record) {
            const QByteArray json = record->json();
            written << stem + QStringLiteral(".json");
            durable::writeAll(inFolder(building, stem + QStringLiteral(".json")),
                              std::string_view(json.constData(), size_t(json.size())));
        }
    }
    if (!(list() == before)) return false;

    track_ = SurveyTrack::readArchived(paths_.archivedTrack(project_), *before.track, project_);
    const QString csvName = QFileInfo(paths_.archivedCsv(project_)).fileName();
    written << csvName;
    durable::writeAll(inFolder(building, csvName), *before.csv);
    for (SurveyTrack::Format f : SurveyTrack::formats()) {
        written << trackName(project_, f);
        durable::writeAll(inFolder(building, trackName(project_, f)), track_.text(f));
    }
    // The CSV track's column types and coordinate system, for GDAL and QGIS.
    const QStringList sidecars = csvSidecars(project_);
    written << sidecars;
    durable::writeAll(inFolder(building, sidecars[0]), SurveyTrack::csvTypes());
    durable::writeAll(inFolder(building, sidecars[1]), SurveyTrack::wgs84Prj());
    return true;
}

void ArchiveExport::writeTo(const QString& chosen, const Uninterrupted& uninterrupted) {
    // A link to a folder stays a link: the folder it leads to is the export's.
    QString folder = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
    if (folders::entryStatus(folder).link) {
        const QString target = QFileInfo(folder).canonicalFilePath();
        if (target.isEmpty())
            throw KemdraError(QStringLiteral("%1 is a symbolic link to a folder that does not "
                                             "exist")
                                  .arg(displayPath(folder)));
        folder = target;
    }
    const QFileInfo info(folder);
    if (info.isRoot())
        throw KemdraError(QStringLiteral("%1 is the top of a disk; the export replaces its folder "
                                         "whole, so choose a folder on it")
                              .arg(displayPath(folder)));
    const QString parent = info.absolutePath();
    folders::create(parent);
    recoverLeftovers(folder);

    const folders::EntryStatus old = folders::entryStatus(folder);
    if (old.exists && !QFileInfo(folder).isDir())
        throw KemdraError(
            QStringLiteral("%1 is a file, where a folder was expected").arg(displayPath(folder)));
    if (old.exists && old.identity.device != folders::entryStatus(parent).identity.device)
        throw KemdraError(QStringLiteral("%1 is a disk of its own (a mount point); the export "
                                         "replaces its folder whole, so choose a folder on it")
                              .arg(displayPath(folder)));

    const std::int64_t pid = QCoreApplication::applicationPid();
    const QString building = sibling(folder, QStringLiteral("new"), pid);
    const QString aside = sibling(folder, QStringLiteral("old"), pid);
    folders::create(building);
    try {
        if (old.exists) carryOver(folder, building, project_, true);
        std::chrono::milliseconds pause = kFirstPause;
        for (int read = 1;; ++read) {
            QStringList written;
            if (readInto(building, written)) break;
            // The archive moved while it was read: what this read wrote goes,
            // and the archive is read anew once the change has had time to end.
            for (const QString& name : written) durable::removeFile(inFolder(building, name));
            if (read == kReads)
                throw KemdraError(
                    QStringLiteral("The archive %1 of project %2 was being changed (archived "
                                   "to or deleted from) all the while it was read; nothing was "
                                   "exported and %3 is as it was. Try again once that change "
                                   "has ended.")
                        .arg(displayPath(paths_.archiveDir(project_)))
                        .arg(project_)
                        .arg(displayPath(folder)));
            std::this_thread::sleep_for(pause);
            pause *= 2;
        }
        durable::syncFolder(building);

        const auto swap = [&] {
            if (!old.exists) {
                durable::renameFolder(building, folder);
                return;
            }
            try {
                durable::renameFolder(folder, aside);
                durable::renameFolder(building, folder);
            } catch (const KemdraError&) {
                // Stopped part-way (a rename refused, or made and its flush
                // refused): the old folder goes back where the new one did
                // not come.
                if (!folders::entryStatus(folder).exists && folders::entryStatus(aside).exists)
                    durable::renameFolder(aside, folder);
                throw;
            }
        };
        if (uninterrupted)
            uninterrupted(swap);
        else
            swap();
    } catch (const KemdraError&) {
        // A failure, not a kill: the half-made folder goes now.
        try {
            durable::removeFolder(building);
        } catch (const KemdraError&) {
            // Left for the next export, which removes it first.
        }
        throw;
    }
    // The new export stands; the old one is no longer needed.
    durable::removeFolder(aside);
}

}  // namespace archive
