#include "window/system_launcher.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

#include "records/kemdra_error.h"

QStringList SystemLauncher::candidates(OutsideProgram program) {
#ifdef _WIN32
    switch (program) {
        case OutsideProgram::TextEditor:
            return {QStringLiteral("notepad.exe")};
        case OutsideProgram::PaintProgram:
            return {QStringLiteral("mspaint.exe")};
        case OutsideProgram::WordProcessor:
            return {QStringLiteral("WordPad.exe")};
    }
    return {};
#else
    QStringList list;
    switch (program) {
        case OutsideProgram::TextEditor:
            list = {"gnome-text-editor", "gedit",  "kate", "mousepad", "pluma", "xed",
                    "featherpad",        "leafpad"};
            break;
        case OutsideProgram::PaintProgram:
            list = {"pinta", "kolourpaint", "drawing", "mtpaint", "gimp"};
            break;
        case OutsideProgram::WordProcessor:
            list = {"lowriter", "libreoffice", "abiword", "calligrawords"};
            break;
    }
    list << QStringLiteral("xdg-open");
    return list;
#endif
}

QString SystemLauncher::resolve(OutsideProgram program) {
    for (const QString& name : candidates(program)) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty()) return found;
    }
    return {};
}

QString SystemLauncher::desktopHandler(const QString& path) {
    const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) return {};
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mime});
    if (!query.waitForFinished(10000)) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return {};
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

QString SystemLauncher::kindName(OutsideProgram program) {
    switch (program) {
        case OutsideProgram::TextEditor:
            return QStringLiteral("text editor");
        case OutsideProgram::PaintProgram:
            return QStringLiteral("paint program");
        case OutsideProgram::WordProcessor:
            return QStringLiteral("word processor");
    }
    return QStringLiteral("outside program");
}

void SystemLauncher::start(OutsideProgram program, const QString& path) {
    const QString executable = resolve(program);
    if (executable.isEmpty())
        throw KemdraError(QStringLiteral("Cannot open %1: no %2 was found; install one of %3")
                              .arg(displayPath(path), kindName(program),
                                   candidates(program).join(QStringLiteral(", "))));
    if (QFileInfo(executable).fileName() == QLatin1String("xdg-open") &&
        desktopHandler(path).isEmpty()) {
        QStringList programs = candidates(program);
        programs.removeLast();
        throw KemdraError(
            QStringLiteral("Cannot open %1: no %2 is installed, and the desktop has no program "
                           "set for %3 files. Install a %2, such as %4.")
                .arg(displayPath(path), kindName(program),
                     QMimeDatabase().mimeTypeForFile(path).name(),
                     programs.join(QStringLiteral(", "))));
    }
    if (!QProcess::startDetached(executable, {path}))
        throw KemdraError(QStringLiteral("Cannot start the %1 %2 on %3")
                              .arg(kindName(program), displayPath(executable), displayPath(path)));
}
