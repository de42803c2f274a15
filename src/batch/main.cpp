// kemdra-batch: the window's processing commands without the window, for
// processing many projects from scripts. See kemdra-batch --help.
#include <unistd.h>

#include <QGuiApplication>
#include <cstdio>
#include <optional>

#include "batch/batch_command_line.h"
#include "batch/batch_runner.h"
#include "fs/console.h"
#include "fs/process_setup.h"
#include "records/work_paths.h"

int main(int argc, char** argv) {
    fs::prepareProcess();
    // A listing, a track and soundings go to standard output byte for byte:
    // the listing with its CR LF, what is Kemdra's own with LF.
    fs::binaryStandardOutput();
    // The pictures are drawn with the toolkit's fonts, which need a GUI
    // application; it never opens a window, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // On Windows the offscreen platform reads its fonts from one folder rather
    // than from the system: the labels' Arial lies in the system's font folder.
    if (const QString fonts = fs::offscreenFontFolder();
        !fonts.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", fonts.toLocal8Bit());
    // Standard error carries the commands' messages and progress, which scripts
    // read; the toolkit's own notes (a missing XDG_RUNTIME_DIR on a server, say)
    // are no business of the operator's. Its critical failures still show.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "kemdra-batch: %s\n", qPrintable(text));
    });
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kemdra-batch"));

    // Without --root, the work root the variable names, as the window takes it.
    const BatchCommandLine line(
        QCoreApplication::arguments(),
        WorkPaths::chosenRoot(QString(), qEnvironmentVariable(WorkPaths::kRootVariable)));
    if (!line.usageError().isEmpty()) {
        std::fputs(qPrintable(line.usageError()), stderr);
        return 2;
    }
    if (!line.request()) {
        std::fputs(qPrintable(line.information()), stdout);
        return 0;
    }
    BatchRunner runner(stdout, stderr, isatty(fileno(stderr)) != 0,
                       qgetenv("TERM") == QByteArrayLiteral("dumb"));
    // Generate and Merge stop at their next position file or picture on
    // Ctrl+C; every other command ends at once, as any program does.
    using Command = BatchRequest::Command;
    const Command command = line.request()->command;
    std::optional<fs::StopSignals> stop;
    if (command == Command::Generate || command == Command::Merge) stop.emplace();
    const int status = runner.run(*line.request());
    if (status == 0 && fs::StopSignals::requested()) {
        // Too late to stop anything: the command had done its work.
        std::fputs(
            "kemdra-batch: interrupted once the command had come to its end; its work "
            "is done\n",
            stderr);
        return 130;
    }
    return status;
}
