#include "batch/output_file.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fs/durable_file.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "fs/plain_file.h"

namespace outputfile {

namespace {

// A name that is no plain file to replace: a device, a pipe, a socket, or a
// name of the system's own trees of such things.
bool writtenInPlace(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (absolute.startsWith(QLatin1String("/dev/")) || absolute.startsWith(QLatin1String("/proc/")))
        return true;
    // "NUL", "CON" and pipes are answered by the system at any folder on Windows.
    return folders::isDeviceOrPipe(path);
}

// The file a chain of symbolic links ends at, even when that file does not
// exist yet (a link to a file still to be written).
QString linkEnd(const QString& path) {
    QString at = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop < 40 && QFileInfo(at).isSymLink(); ++hop) {
        const QString target = QFileInfo(at).symLinkTarget();  // absolute
        if (target.isEmpty()) break;
        at = target;
    }
    return at;
}

}  // namespace

void write(const QString& path, std::string_view content) {
    const QString target = linkEnd(path);
    if (QFileInfo(target).isDir())
        throw KemdraError(
            QStringLiteral("%1 is a folder, where a file was expected").arg(displayPath(path)));
    if (writtenInPlace(path) || writtenInPlace(target)) {
        std::FILE* f = textfile::openNative(path, "wb");
        int err = f ? 0 : errno;
        if (f && std::fwrite(content.data(), 1, content.size(), f) != content.size())
            err = errno ? errno : EIO;
        if (f && std::fclose(f) != 0 && !err) err = errno ? errno : EIO;
        if (err)
            throw KemdraError(
                QStringLiteral("%1: cannot write (%2)")
                    .arg(displayPath(path), QString::fromLocal8Bit(std::strerror(err))));
        return;
    }
    const HeldSignals held;
    durable::writeAll(target, content);
}

int removeLeftovers(const QString& folder) {
    if (!QFileInfo(folder).isDir()) return 0;
    int removed = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const auto ending = folders::temporaryEnding(name);
        if (!ending) continue;
        const long long pid = ending->pid;
        // A run that still works there keeps its file.
        if (folders::processRuns(pid)) continue;
        if (QFile::remove(dir.filePath(name))) ++removed;
    }
    return removed;
}

}  // namespace outputfile
