#include "archive/archive_export.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>

#include "archive/archive_files.h"
#include "archive/archive_store.h"
#include "pictures/drawing_surface.h"
#include "records/durable_file.h"
#include "records/folder_ops.h"
#include "records/kemdra_error.h"
#include "records/text_file.h"

namespace archive {

namespace {

// A picture of the archive as PNG bytes.
QByteArray pngOf(const QString& from) {
    // A merged picture is as large as its canvas (up to 256 MiB decoded),
    // beyond the reader's default limit.
    DrawingSurface::allowCanvasSizedPictures();
    QImageReader reader(from);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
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

}  // namespace

ArchiveExport::ArchiveExport(const WorkPaths& paths, std::int32_t project, ProgressSink* progress)
    : paths_(paths), project_(project), archivedCsv_(paths.archivedCsv(project)) {
    if (!QFileInfo(archivedCsv_).isFile())
        throw KemdraError(QStringLiteral("Project %1 has not been archived yet: %2 does not "
                                         "exist (merge and archive the project first)")
                              .arg(project)
                              .arg(displayPath(archivedCsv_)));
    track_ = SurveyTrack::read(paths, project, progress);
}

QString ArchiveExport::trackName(std::int32_t p, SurveyTrack::Format f) {
    if (f == SurveyTrack::Format::GeoJsonLine) return QStringLiteral("%1-line.geojson").arg(p);
    return QStringLiteral("%1-track.%2").arg(p).arg(SurveyTrack::extension(f));
}

void ArchiveExport::writeTo(const QString& folder, const Save& save) const {
    const QStringList written = writePictures(folder, save);
    const QRegularExpression exported(QStringLiteral("^[0-9]+Pr%1\\.png$").arg(project_));
    for (const QString& name : folders::files(folder, QStringLiteral("*.png")))
        if (exported.match(name).hasMatch() && !written.contains(name))
            durable::removeFile(files::inFolder(folder, name));

    save(files::inFolder(folder, QFileInfo(archivedCsv_).fileName()),
         textfile::readAll(archivedCsv_));
    for (SurveyTrack::Format f : SurveyTrack::formats())
        save(files::inFolder(folder, trackName(project_, f)), track_.text(f));
}

QStringList ArchiveExport::writePictures(const QString& folder, const Save& save) const {
    const QString archive = paths_.archiveDir(project_);
    QStringList written;
    for (const QString& picture : picturesInOrder(archive)) {
        const QByteArray png = pngOf(files::inFolder(archive, picture));
        const QString name = QFileInfo(picture).completeBaseName() + QStringLiteral(".png");
        save(files::inFolder(folder, name), std::string_view(png.constData(), size_t(png.size())));
        written << name;
    }
    return written;
}

}  // namespace archive
