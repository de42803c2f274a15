/*
 * Opens a file in an outside program chosen by kind and reports when that fails. On Windows the
 * work is handed to the shell and nothing is followed afterwards. Elsewhere start() takes the
 * first candidate found, checks that the desktop has a handler if only xdg-open is left, and
 * passes the program to watch(). From then on the object keeps a record of the running program in
 * running_, and a failure to open is a thrown KemdraError, while a bad exit later goes to report_.
 * Programs still running when the launcher is destroyed carry on unwatched.
 */
#include "window/system_launcher.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

#include "fs/kemdra_error.h"
#include "fs/platform.h"

namespace {

// One argument of a command line, quoted so that the started program's runtime
// splits it back into exactly that one argument: backslashes count only before
// a quote (a path holds no quotes, but the rule costs nothing).
QString quotedArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        // A literal quote needs its preceding backslashes doubled plus one for itself: one
        // backslash and a quote become three backslashes and a quote. Before any other character
        // the count is written unchanged.
        quoted +=
            QString(c == QLatin1Char('"') ? backslashes * 2 + 1 : backslashes, QLatin1Char('\\'));
        quoted += c;
        backslashes = 0;
    }
    quoted += QString(backslashes * 2, QLatin1Char('\\')) + QLatin1Char('"');
    return quoted;
}

}  // namespace

// The order is the order of preference, because resolve() stops at the first name it finds.
// Outside Windows xdg-open must stay last: start() removes the last entry when it lists programs
// to install.
QStringList SystemLauncher::candidates(OutsideProgram program) {
    if (fs::kWindows) {
        switch (program) {
            case OutsideProgram::TextEditor:
                return {QStringLiteral("notepad.exe")};
            case OutsideProgram::PaintProgram:
                return {QStringLiteral("mspaint.exe")};
            case OutsideProgram::WordProcessor:
                return {QStringLiteral("WordPad.exe")};
        }
        return {};
    }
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
}

// Empty when no candidate is found as an executable; start() turns that into an error.
QString SystemLauncher::resolve(OutsideProgram program) {
    for (const QString& name : candidates(program)) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty()) return found;
    }
    return {};
}

// Asks xdg-mime which program is the default for the file's type. The result is also empty when
// xdg-mime is absent, fails or takes too long, so start() treats all of these as no program set.
QString SystemLauncher::desktopHandler(const QString& path) {
    const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) return {};
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mime});
    // Blocks the caller for up to ten seconds. After kill() the short second wait lets the process
    // end before query is destroyed.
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

// Returns once the program has been started, without waiting for it to be closed; throws
// KemdraError when it cannot be.
void SystemLauncher::start(OutsideProgram program, const QString& path) {
    if (fs::kWindows) {
        // The system's own program by its name, as the shell finds it: WordPad is
        // registered under App Paths, not on PATH. Where it is gone (WordPad from
        // current Windows, Paint from some editions), the file opens in the program
        // Windows has set for its type.
        const QString native = QDir::toNativeSeparators(path);
        const QString name = candidates(program).first();
        // Zero means started; any other value is an error code. The path is quoted here because it
        // is an argument, but not in the next call, where it is itself the thing to open.
        if (fs::shellStart(name, quotedArgument(native)) == 0) return;
        const unsigned long byType = fs::shellStart(native, QString());
        if (byType == 0) return;
        throw KemdraError(
            QStringLiteral("Cannot open %1: the %2 %3 cannot be started, and the file cannot be "
                           "opened with the program Windows has for it (%4). Install a %2, or "
                           "choose a default program for %5 files in the settings of Windows.")
                .arg(displayPath(path), kindName(program), name,
                     qt_error_string(int(byType)).trimmed(),
                     QLatin1Char('.') + QFileInfo(path).suffix()));
    }
    const QString executable = resolve(program);
    if (executable.isEmpty())
        throw KemdraError(QStringLiteral("Cannot open %1: no %2 was found; install one of %3")
                              .arg(displayPath(path), kindName(program),
                                   candidates(program).join(QStringLiteral(", "))));
    // Being last in the list, xdg-open is reached only when no named program was found. It depends
    // on a default for the file's type, so that is checked before it is started.
    if (QFileInfo(executable).fileName() == QLatin1String("xdg-open") &&
        desktopHandler(path).isEmpty()) {
        // Drops xdg-open, leaving only programs worth suggesting for installation.
        QStringList programs = candidates(program);
        programs.removeLast();
        throw KemdraError(
            QStringLiteral("Cannot open %1: no %2 is installed, and the desktop has no program "
                           "set for %3 files. Install a %2, such as %4.")
                .arg(displayPath(path), kindName(program),
                     QMimeDatabase().mimeTypeForFile(path).name(),
                     programs.join(QStringLiteral(", "))));
    }
    watch(program, executable, path);
}

// A started program and the end of what it wrote to its standard error.
struct SystemLauncher::Watched {
    // Not deleted along with this record: whoever deletes the record must also delete the process
    // or hand it on, as the destructor does.
    QProcess* process = new QProcess;
    QByteArray said;
};

namespace {

// What the programs still running when their launcher went are kept in, so
// that nothing ends them: a QProcess that is destroyed kills its program.
std::vector<QProcess*>& leftRunning() {
    // Holds plain pointers, so destroying the vector at exit does not destroy the processes.
    static std::vector<QProcess*> left;
    return left;
}

// What is kept of a program's standard error: its last line is told.
constexpr qsizetype kSaidKept = 2048;

}  // namespace

// The record made here is freed in one of three places: the finished handler, the failed start
// below, or the launcher's destructor.
void SystemLauncher::watch(OutsideProgram program, const QString& executable, const QString& path) {
    auto* w = new Watched;
    QProcess* p = w->process;
    p->setProgram(executable);
    p->setArguments({path});
    p->setStandardInputFile(QProcess::nullDevice());
    // Standard output passes through to this program's own, while standard error stays readable
    // for the failure message.
    p->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    QObject::connect(p, &QProcess::readyReadStandardError, p, [w] {
        w->said += w->process->readAllStandardError();
        // Keeps the newest bytes: of 3000 collected, the first 952 go.
        if (w->said.size() > kSaidKept) w->said = w->said.right(kSaidKept);
    });
    const QString kind = kindName(program);
    QObject::connect(p, &QProcess::finished, p,
                     [this, w, kind, executable, path](int code, QProcess::ExitStatus status) {
                         // Collects whatever is still unread before the process is let go.
                         w->said += w->process->readAllStandardError();
                         const bool failed = status != QProcess::NormalExit || code != 0;
                         std::erase(running_, w);
                         // Both handlers hold w, so they are cut off before it is deleted. The
                         // process goes through deleteLater() because its own signal is being
                         // handled here.
                         w->process->disconnect();
                         w->process->deleteLater();
                         // Taken out first, since the message is built after w is gone.
                         const QByteArray said = std::move(w->said);
                         delete w;
                         if (!failed || !report_) return;
                         const QStringList lines = QString::fromLocal8Bit(said).split(
                             QLatin1Char('\n'), Qt::SkipEmptyParts);
                         QString text = QStringLiteral("Could not show %1: the %2 %3 ")
                                            .arg(displayPath(path), kind, displayPath(executable));
                         text += status != QProcess::NormalExit
                                     ? QStringLiteral("ended by a crash")
                                     : QStringLiteral("ended with exit status %1").arg(code);
                         if (!lines.isEmpty())
                             text += QStringLiteral(" (\"%1\")").arg(lines.last().trimmed());
                         report_(text);
                     });
    p->start();
    if (!p->waitForStarted(10000)) {
        const QString why = p->errorString();
        // Destroying a process that is still running can emit finished, whose handler would free w
        // as well; disconnecting first prevents that. The error text is copied above because it
        // belongs to the process.
        p->disconnect();
        delete p;
        delete w;
        throw KemdraError(QStringLiteral("Cannot start the %1 %2 on %3 (%4)")
                              .arg(kind, displayPath(executable), displayPath(path), why));
    }
    running_.push_back(w);
}

SystemLauncher::~SystemLauncher() {
    for (Watched* w : running_) {
        // The handlers use this launcher and w, both about to go, so they must not run afterwards.
        w->process->disconnect();
        leftRunning().push_back(w->process);
        delete w;
    }
}
