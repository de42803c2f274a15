#include "records/folder_ops.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "records/file_steps.h"
#include "records/kemdra_error.h"
#include "records/text_file.h"
#include "records/windows_files.h"

namespace folders {
namespace {

using filesteps::Step;

std::filesystem::path nativePath(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString reason(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

bool isLink(const QString& path) {
#ifdef _WIN32
    // The C++ library there knows no links (its symlink_status follows them):
    // a symbolic link or a junction shows as a reparse point.
    return winfiles::isLink(path);
#else
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(nativePath(path), ec));
#endif
}

QString linkTarget(const QString& path) {
#ifdef _WIN32
    return winfiles::linkTarget(path);
#else
    return QFileInfo(path).symLinkTarget();
#endif
}

// Throws when the folder exists but cannot be listed: without this check an
// unreadable folder would look empty, and its files would silently not count.
void requireListable(const QString& path) {
    const int injected = filesteps::before(Step::List, path);
    std::error_code ec;
    if (!injected) {
        std::filesystem::directory_iterator it(nativePath(path), ec);
        if (!ec || ec == std::errc::no_such_file_or_directory) return;
        if (ec == std::errc::not_a_directory)
            throw KemdraError(
                QStringLiteral("%1 is a file, where a folder was expected").arg(displayPath(path)));
    }
    const QString why = injected ? reason(injected) : QString::fromStdString(ec.message());
    throw KemdraError(QStringLiteral("The folder %1 cannot be listed (%2): check its permissions")
                          .arg(displayPath(path), why));
}

QStringList listNames(const QString& path, const QString& pattern, bool withTemporaries) {
    requireListable(path);
    // Iterated and sorted here rather than by QDir::entryList, which builds and
    // sorts a file-information object per entry: a project of 40,000 position
    // files lists in a quarter of the time. The order is QDir::Name's own, a
    // plain comparison of the names.
    QStringList names;
    QDirIterator it(path, QStringList{pattern}, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        QString name = it.fileName();
        if (withTemporaries || !isTemporary(name)) names.append(std::move(name));
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    return names;
}

void removeEntry(const QString& path) {
    int err = filesteps::before(Step::Remove, path);
    std::error_code ec;
    // Removes a link itself, never what it points to.
    if (!err && !std::filesystem::remove(nativePath(path), ec) && ec) err = ec.value();
    if (err)
        throw KemdraError(
            QStringLiteral("Cannot delete %1 (%2)").arg(displayPath(path), reason(err)));
}

int syncDescriptor(std::FILE* f) {
#ifdef _WIN32
    return _commit(_fileno(f)) == 0 ? 0 : errno;
#else
    return ::fsync(fileno(f)) == 0 ? 0 : errno;
#endif
}

// The rename that never replaces an entry of the target name; 0 or the errno.
int renameWithoutReplacing(const QString& from, const QString& to) {
    int err = filesteps::before(Step::Rename, to);
    if (err) return err;
#ifdef _WIN32
    // Without MOVEFILE_REPLACE_EXISTING the system refuses an existing target in
    // the same step as the rename; with write-through the new name is on the
    // disk when it returns.
    err = winfiles::moveNoReplace(from, to);
#else
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    // The system refuses an existing target in the same step as the rename.
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) != 0) {
        err = errno;
        if (err == EINVAL || err == ENOSYS) {
            // A file system without that kind of rename: a hard link fails on an
            // existing name just as atomically, and the old name then goes.
            // Between the two steps both names hold the file, never neither.
            err = 0;
            if (::link(a.constData(), b.constData()) != 0)
                err = errno;
            else if (::unlink(a.constData()) != 0)
                err = errno;
        }
    }
#endif
    return err;
}

// Flushes the folder's list of names to the disk; 0 or the errno.
int flushFolder(const QString& folder) {
    int err = filesteps::before(Step::SyncFolder, folder);
#ifndef _WIN32
    if (!err) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) {
            err = errno;
        } else {
            // Some file systems cannot flush a folder; they keep names safe anyway.
            if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
            ::close(fd);
        }
    }
#endif
    return err;
}

}  // namespace

void create(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) return;
    if (info.exists())
        throw KemdraError(
            QStringLiteral("%1 is a file, where a folder was expected").arg(displayPath(path)));
    if (!QDir().mkpath(path))
        throw KemdraError(QStringLiteral("Cannot create the folder %1").arg(displayPath(path)));
}

QStringList files(const QString& path, const QString& pattern) {
    return listNames(path, pattern, false);
}

int countFiles(const QString& path) {
    requireListable(path);
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System);
    int n = 0;
    while (it.hasNext()) {
        it.next();
        if (!isTemporary(it.fileName())) ++n;
    }
    return n;
}

QStringList subfolders(const QString& path) {
    requireListable(path);
    QDir dir(path);
    return dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

void deleteFiles(const QString& path, const QString& pattern) {
    if (isLink(path))
        throw KemdraError(
            QStringLiteral("%1 is a symbolic link to %2. Kemdra empties only folders of its "
                           "own and leaves this one alone: replace the link by a folder.")
                .arg(displayPath(path), displayPath(linkTarget(path))));
    const QDir dir(path);
    const QStringList names = listNames(path, pattern, true);
    for (const QString& name : names) removeEntry(dir.filePath(name));
    if (!names.isEmpty()) syncFolder(path);
}

void removeFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return;
    if (info.isDir() && !info.isSymLink())
        throw KemdraError(
            QStringLiteral("%1 is a folder, where a file was expected").arg(displayPath(path)));
    removeEntry(path);
    syncFolder(info.absolutePath());
}

void copyNoReplace(const QString& from, const QString& to) {
    if (!QFileInfo(from).isFile())
        throw KemdraError(
            QStringLiteral("Cannot copy %1: the file does not exist").arg(displayPath(from)));
    const QFileInfo target(to);
    if (target.exists() || target.isSymLink())
        throw KemdraError(
            QStringLiteral("Cannot copy %1 to %2: a file of that name is already there")
                .arg(displayPath(from), displayPath(to)));
    auto fail = [&](int err) {
        throw KemdraError(QStringLiteral("Cannot copy %1 to %2 (%3)")
                              .arg(displayPath(from), displayPath(to), reason(err)));
    };
    std::FILE* in = textfile::openNative(from, "rb");
    if (!in) fail(errno);
    const QString temp = temporaryFor(to);
    int err = filesteps::before(Step::Create, temp);
    std::FILE* out = err ? nullptr : textfile::openNative(temp, "wb");
    if (!out) {
        if (!err) err = errno;
        std::fclose(in);
        fail(err);
    }
    char buf[1 << 16];
    size_t got = 0;
    while (err == 0 && (got = std::fread(buf, 1, sizeof buf, in)) > 0) {
        err = filesteps::before(Step::Write, temp);
        if (!err && std::fwrite(buf, 1, got, out) != got) err = errno ? errno : EIO;
    }
    if (!err && std::ferror(in)) err = errno ? errno : EIO;
    if (!err && std::fflush(out) != 0) err = errno;
    if (!err) err = filesteps::before(Step::Sync, temp);
    if (!err) err = syncDescriptor(out);
    std::fclose(in);
    if (std::fclose(out) != 0 && !err) err = errno;
    if (err) {
        std::error_code ec;
        std::filesystem::remove(nativePath(temp), ec);
        fail(err);
    }
    if (!err) err = renameWithoutReplacing(temp, to);
    if (err) {
        std::error_code ec;
        std::filesystem::remove(nativePath(temp), ec);
        fail(err);
    }
    if (const int flushErr = flushFolder(QFileInfo(to).absolutePath()))
        throw KemdraError(QStringLiteral("%1 was copied to %2, but the folder could not be "
                                         "flushed to the disk (%3)")
                              .arg(displayPath(from), displayPath(to), reason(flushErr)));
}

void renameNoReplace(const QString& from, const QString& to) {
    if (const int err = renameWithoutReplacing(from, to))
        throw KemdraError(QStringLiteral("Cannot rename %1 to %2 (%3)")
                              .arg(displayPath(from), displayPath(to), reason(err)));
    syncFolder(QFileInfo(to).absolutePath());
}

void syncFolder(const QString& folder) {
    if (const int err = flushFolder(folder))
        throw KemdraError(QStringLiteral("Cannot flush the folder %1 to the disk (%2)")
                              .arg(displayPath(folder), reason(err)));
}

QString temporaryFor(const QString& target) {
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("%1.%2-%3.tmp")
        .arg(target)
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetch_add(1));
}

bool isTemporary(const QString& name) {
    static const QRegularExpression ours(QStringLiteral("\\.[0-9]+-[0-9]+\\.tmp$"));
    return name.startsWith(QLatin1String("qt_temp.")) || ours.match(name).hasMatch();
}

int removeTemporaries(const QString& folder) {
    if (!QFileInfo(folder).isDir() || isLink(folder)) return 0;
    int removed = 0;
    const QDir dir(folder);
    for (const QString& name : listNames(folder, QStringLiteral("*"), true)) {
        if (!isTemporary(name)) continue;
        removeEntry(dir.filePath(name));
        ++removed;
    }
    if (removed) syncFolder(folder);
    return removed;
}

void refuseLinks(const QString& root, const QString& path) {
    const QString base = QDir::cleanPath(root);
    const QString relative = QDir(base).relativeFilePath(QDir::cleanPath(path));
    if (relative.startsWith(QLatin1String(".."))) return;
    QString walk = base;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        walk += QLatin1Char('/') + part;
        if (isLink(walk))
            throw KemdraError(
                QStringLiteral("%1 is a symbolic link to %2. Kemdra works only in folders of "
                               "its own below the work root and leaves this one alone: "
                               "replace the link by a folder.")
                    .arg(displayPath(walk), displayPath(linkTarget(walk))));
    }
}

}  // namespace folders
