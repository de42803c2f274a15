#include <QApplication>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <cstdio>

#include "fs/console.h"
#include "fs/process_setup.h"
#include "fs/work_root_lock.h"
#include "records/number_format.h"
#include "window/command_line.h"
#include "window/form1.h"
#include "window/message_box_sink.h"
#include "window/system_launcher.h"

int main(int argc, char** argv) {
    fs::prepareProcess();
    // The command line is answered before the toolkit starts: --help and
    // --version then work on a machine without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // Without a screen the toolkit would abort; the program says what to do instead.
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const CommandLine line = CommandLine::parse(arguments).needingDisplay(env);
    if (line.action != CommandLine::Action::OpenWindow) {
        // kemdra.exe is a window program, started without a console on
        // Windows: the text goes to the console it was typed in.
        fs::writeToStartingConsole();
        std::fputs(line.text.toLocal8Bit().constData(),
                   line.action == CommandLine::Action::Print ? stdout : stderr);
        return line.exitCode;
    }

    // The toolkit draws every control in the platform's current style with its
    // own text rendering; there is nothing to switch on.
    QApplication app(argc, argv);
    // Names the desktop entry, so that a Wayland desktop shows the entry's icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kemdra.kemdra"));
    // A second Kemdra on the same work root would work in the same folders as
    // the first: it says so and leaves before touching anything.
    const QString root = line.workRoot(env);
    WorkRootLock lock(root);
    if (!lock.tryLock()) {
        std::fputs((lock.refusal() + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        // Out before the message box waits: Windows' C runtime buffers standard
        // error when it is a pipe.
        std::fflush(stderr);
        QMessageBox::warning(nullptr, QStringLiteral("Kemdra"), lock.refusal());
        return 1;
    }
    MessageBoxSink sink;
    SystemLauncher launcher;
    Form1 window(root, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), launcher,
                 sink, NumberFormat::system());
    sink.setParent(&window);
    // An outside program that started and then could not show its file says so
    // here, naming the file, rather than only on a terminal nobody reads.
    launcher.setFailureReport([&sink](const QString& message) {
        sink.message(message, QStringLiteral("Kemdra"), MessageIcon::Warning);
    });
    window.show();
    app.exec();
    return 0;
}
