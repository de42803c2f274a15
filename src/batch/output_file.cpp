#include "batch/output_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "records/durable_file.h"
#include "records/folder_ops.h"
#include "records/kemdra_error.h"
#include "records/text_file.h"

#ifdef _WIN32
#include "records/windows_files.h"
#else
#include <pthread.h>
#include <sys/stat.h>
#endif

namespace outputfile {

namespace {

// A name that is no plain file to replace: a device, a pipe, a socket, or a
// name of the system's own trees of such things.
bool writtenInPlace(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (absolute.startsWith(QLatin1String("/dev/")) || absolute.startsWith(QLatin1String("/proc/")))
        return true;
#ifdef _WIN32
    // "NUL", "CON" and pipes are answered by the system at any folder.
    return winfiles::isDeviceOrPipe(path);
#else
    struct stat st;
    if (::stat(QFile::encodeName(absolute).constData(), &st) == 0)
        return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    return false;
#endif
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
    static const QRegularExpression ours(QStringLiteral("\\.([0-9]+)-[0-9]+\\.tmp$"));
    int removed = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = ours.match(name);
        if (!m.hasMatch()) continue;
        const long long pid = m.captured(1).toLongLong();
        // A run that still works there keeps its file.
#ifdef _WIN32
        if (winfiles::processRuns(pid)) continue;
#else
        if (pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)) continue;
#endif
        if (QFile::remove(dir.filePath(name))) ++removed;
    }
    return removed;
}

#ifndef _WIN32
HeldSignals::HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

HeldSignals::~HeldSignals() {
    // A signal that came meanwhile is delivered here, and ends the run now.
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}
#else
HeldSignals::HeldSignals() {
    winfiles::holdConsoleInterrupts();
}

HeldSignals::~HeldSignals() {
    winfiles::releaseConsoleInterrupts();
}
#endif

}  // namespace outputfile
