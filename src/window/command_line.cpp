/*
 * Turns the program's arguments into a decision: open the window, print a text, or refuse with a
 * message and an exit code. parse() decides from the arguments alone; workRoot() and
 * needingDisplay() then weigh its result against the environment passed in. needingDisplay()
 * returns a copy rather than changing the object, so the caller must go on with what it returns.
 * Nothing here prints or exits: the outcome travels in the returned value.
 */
#include "window/command_line.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include "fs/platform.h"
#include "records/work_paths.h"

namespace {

// The options that QGuiApplication and QApplication take out of the command
// line for themselves, with those that take a value. They are read only to let
// them through; the toolkit acts on them when it starts.
constexpr const char* kToolkitOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",    "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display",   "geometry",
    "style",       "stylesheet",         "qmljsdebugger", "fontengine"};
// A name listed here takes no value; in the table above, it would swallow the argument after it.
constexpr const char* kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

}  // namespace

QString CommandLine::usage() {
    return QStringLiteral(
               "Usage: kemdra [options]\n"
               "Turns the records of a multi-channel sounding survey into pictures.\n"
               "With no option, opens the window on the work root $KEMDRA_ROOT, or\n"
               "%1 when that variable is not set.\n"
               "\n"
               "Options:\n"
               "  --root DIR     Open the window on the work root DIR.\n"
               "  -h, --help     Print this help and exit.\n"
               "  -v, --version  Print the version and exit.\n"
               "\n"
               "The Qt toolkit's own options, such as -platform and -style, are accepted too.\n")
        .arg(fs::kWindows ? QStringLiteral("C:\\Kemdra") : QStringLiteral("$HOME/Kemdra"));
}

CommandLine CommandLine::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's own options come with one dash and a long name: -platform offscreen.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The descriptions stay empty because the help comes from usage(), so a new option must be
    // written in there as well.
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption root(QStringLiteral("root"), QString(), QStringLiteral("DIR"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(root);
    for (const char* name : kToolkitOptionsWithValue) {
        // The value has to be declared: otherwise "offscreen" in "-platform offscreen" would count
        // as a stray argument and be refused.
        QCommandLineOption option(QLatin1String(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kToolkitFlags) {
        QCommandLineOption option{QString::fromLatin1(name)};
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    CommandLine line;
    const auto refuse = [&line](const QString& why) {
        line.action = Action::Refuse;
        line.text = QStringLiteral("kemdra: %1\n\n").arg(why) + usage();
        line.exitCode = 2;
        return line;
    };
    // Errors come before help: "--help --bogus" is refused, while "--help stray" prints the help,
    // as stray arguments are looked at later. Words after one dash are long names, so "-hv" is an
    // unknown option, not -h with -v.
    if (!parser.parse(arguments)) return refuse(parser.errorText());
    if (parser.isSet(help)) {
        line.action = Action::Print;
        line.text = usage();
        return line;
    }
    if (parser.isSet(version)) {
        line.action = Action::Print;
        line.text = QStringLiteral("kemdra %1\n").arg(QStringLiteral(KEMDRA_VERSION));
        return line;
    }
    const QStringList rest = parser.positionalArguments();
    if (!rest.isEmpty())
        return refuse(
            QStringLiteral("takes no file or other argument, not \"%1\"").arg(rest.first()));
    line.platformGiven = parser.isSet(QStringLiteral("platform"));
    if (parser.isSet(root)) {
        line.root = parser.value(root);
        // Catches "--root=", whose empty value workRoot() could not tell from no --root at all.
        if (line.root.isEmpty()) return refuse(QStringLiteral("--root wants a folder"));
    }
    return line;
}

QString CommandLine::workRoot(const QProcessEnvironment& env) const {
    const QString chosen =
        WorkPaths::chosenRoot(root, env.value(QLatin1String(WorkPaths::kRootVariable)));
    // A relative root is resolved against the current folder at the time of the call: from
    // /home/a, "data/../work" gives /home/a/work.
    return QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
}

CommandLine CommandLine::needingDisplay(const QProcessEnvironment& env) const {
    // Windows always has its desktop to show the window on; DISPLAY is no
    // variable of its own.
    if (fs::kWindows) return *this;
    // Help, version and earlier refusals pass through unchanged, so they work without a display;
    // so does a platform named on the command line.
    if (action != Action::OpenWindow || platformGiven) return *this;
    // One non-empty variable is enough, and an empty one counts as unset. Whether the display
    // answers is not tried.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!env.value(QLatin1String(name)).isEmpty()) return *this;
    CommandLine line = *this;
    line.action = Action::Refuse;
    line.exitCode = 1;
    line.text = QStringLiteral(
        "kemdra: there is no display to open the window on (DISPLAY and WAYLAND_DISPLAY are "
        "empty).\n"
        "On a machine without a screen, open it on a virtual display:\n"
        "  xvfb-run -a kemdra\n"
        "or do the work without the window:\n"
        "  kemdra-batch --help\n");
    return line;
}
