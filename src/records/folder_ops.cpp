#include "folder_ops.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "kemdra_error.h"

namespace folders {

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
    QDir dir(path);
    return dir.entryList(QStringList{pattern}, QDir::Files | QDir::Hidden | QDir::System,
                         QDir::Name);
}

int countFiles(const QString& path) {
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System);
    int n = 0;
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

QStringList subfolders(const QString& path) {
    QDir dir(path);
    return dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

void deleteFiles(const QString& path, const QString& pattern) {
    const QDir dir(path);
    for (const QString& name : files(path, pattern)) {
        QFile f(dir.filePath(name));
        if (!f.remove())
            throw KemdraError(QStringLiteral("Cannot delete %1 (%2)")
                                  .arg(displayPath(dir.filePath(name)), f.errorString()));
    }
}

void removeFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return;
    if (info.isDir())
        throw KemdraError(
            QStringLiteral("%1 is a folder, where a file was expected").arg(displayPath(path)));
    QFile f(path);
    if (!f.remove())
        throw KemdraError(
            QStringLiteral("Cannot delete %1 (%2)").arg(displayPath(path), f.errorString()));
}

void copyNoReplace(const QString& from, const QString& to) {
    if (!QFileInfo(from).isFile())
        throw KemdraError(
            QStringLiteral("Cannot copy %1: the file does not exist").arg(displayPath(from)));
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        throw KemdraError(
            QStringLiteral("Cannot copy %1 to %2: a file of that name is already there")
                .arg(displayPath(from), displayPath(to)));
    QFile f(from);
    if (!f.copy(to))
        throw KemdraError(QStringLiteral("Cannot copy %1 to %2 (%3)")
                              .arg(displayPath(from), displayPath(to), f.errorString()));
}

}  // namespace folders
