// The command line: what each one asks for, and the real program answering
// --help and --version on a machine without a display.

#include "window/command_line.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <utility>
#include <vector>

#include "fs/platform.h"
#include "records/work_paths.h"
#include "test_support.h"
#include "window/form1.h"

namespace {

using Action = CommandLine::Action;

const QString kVersionLine = QStringLiteral("kemdra " KEMDRA_VERSION "\n");

struct ParseCase {
    const char* description;
    QStringList arguments;  // after the program's name
    Action action;
    int exitCode;
    QString textStart;  // what the printed text begins with ("" when nothing is printed)
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.description;
}

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, AnswersWithTheActionItsTextAndExitCode) {
    const ParseCase& c = GetParam();
    const CommandLine line = CommandLine::parse(QStringList{"kemdra"} + c.arguments);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.exitCode, c.exitCode);
    if (c.textStart.isEmpty()) {
        EXPECT_TRUE(line.text.isEmpty()) << line.text.toStdString();
    } else {
        EXPECT_TRUE(line.text.startsWith(c.textStart)) << line.text.toStdString();
    }
    // A refusal shows the usage after saying what is wrong.
    if (c.action == Action::Refuse) {
        EXPECT_TRUE(line.text.endsWith(CommandLine::usage()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineParse,
    ::testing::Values(
        ParseCase{"nothing: the window", {}, Action::OpenWindow, 0, ""},
        ParseCase{"--help", {"--help"}, Action::Print, 0, "Usage: kemdra [options]\n"},
        ParseCase{"-h", {"-h"}, Action::Print, 0, "Usage: kemdra [options]\n"},
        ParseCase{"--version", {"--version"}, Action::Print, 0, kVersionLine},
        ParseCase{"-v", {"-v"}, Action::Print, 0, kVersionLine},
        ParseCase{"an unknown long option",
                  {"--bogus"},
                  Action::Refuse,
                  2,
                  "kemdra: Unknown option 'bogus'.\n\nUsage: kemdra"},
        ParseCase{
            "an unknown short option", {"-x"}, Action::Refuse, 2, "kemdra: Unknown option 'x'."},
        ParseCase{"an unknown option beside --version",
                  {"--version", "--bogus"},
                  Action::Refuse,
                  2,
                  "kemdra: Unknown option 'bogus'."},
        ParseCase{"a file",
                  {"survey.txt"},
                  Action::Refuse,
                  2,
                  "kemdra: takes no file or other argument, not \"survey.txt\""},
        ParseCase{"Qt's platform option", {"-platform", "offscreen"}, Action::OpenWindow, 0, ""},
        ParseCase{"Qt's options in their other spellings",
                  {"--platform", "xcb", "-style=fusion", "-reverse", "-qwindowtitle", "Survey"},
                  Action::OpenWindow,
                  0,
                  ""},
        ParseCase{"a work root", {"--root", "/srv/season/7"}, Action::OpenWindow, 0, ""},
        ParseCase{"a work root beside Qt's options",
                  {"-platform", "offscreen", "--root=/srv/season/7"},
                  Action::OpenWindow,
                  0,
                  ""},
        ParseCase{"--root without its folder",
                  {"--root"},
                  Action::Refuse,
                  2,
                  "kemdra: Missing value after '--root'."},
        ParseCase{"--root with an empty folder",
                  {"--root="},
                  Action::Refuse,
                  2,
                  "kemdra: --root wants a folder"},
        ParseCase{"Qt's platform option without its name",
                  {"-platform"},
                  Action::Refuse,
                  2,
                  "kemdra: Missing value after '-platform'."}));

// Whether the window would find a screen: the toolkit's own option or any of
// the three variables gives it one; without them the program refuses with 1.
struct DisplayCase {
    const char* description;
    QStringList arguments;  // after the program's name
    std::vector<std::pair<const char*, const char*>> env;
    Action action;
    int exitCode;
};

void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << c.description;
}

class NeedingDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(NeedingDisplay, RefusesOnlyAWindowWithNowhereToShowIt) {
    const DisplayCase& c = GetParam();
    QProcessEnvironment env;
    for (const auto& [name, value] : c.env) env.insert(name, value);
    const CommandLine line =
        CommandLine::parse(QStringList{"kemdra"} + c.arguments).needingDisplay(env);
    const bool noDisplay = c.action == Action::Refuse && c.exitCode == 1;
#ifdef _WIN32
    // Windows always has its desktop: the window opens whatever the variables say.
    if (noDisplay) {
        EXPECT_EQ(line.action, Action::OpenWindow);
        EXPECT_EQ(line.exitCode, 0);
        return;
    }
#endif
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.exitCode, c.exitCode);
    if (noDisplay) {
        EXPECT_TRUE(line.text.startsWith("kemdra: there is no display")) << line.text.toStdString();
        // It says how to go on: a virtual display, or the program without a window.
        EXPECT_TRUE(line.text.contains("xvfb-run")) << line.text.toStdString();
        EXPECT_TRUE(line.text.contains("kemdra-batch")) << line.text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Environments, NeedingDisplay,
    ::testing::Values(
        DisplayCase{"nothing at all", {}, {}, Action::Refuse, 1},
        DisplayCase{"empty variables count as none",
                    {},
                    {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}},
                    Action::Refuse,
                    1},
        DisplayCase{"an X display", {}, {{"DISPLAY", ":0"}}, Action::OpenWindow, 0},
        DisplayCase{
            "a Wayland display", {}, {{"WAYLAND_DISPLAY", "wayland-0"}}, Action::OpenWindow, 0},
        DisplayCase{"a platform chosen in the environment",
                    {},
                    {{"QT_QPA_PLATFORM", "offscreen"}},
                    Action::OpenWindow,
                    0},
        DisplayCase{"a platform chosen on the command line",
                    {"-platform", "offscreen"},
                    {},
                    Action::OpenWindow,
                    0},
        DisplayCase{"--version needs no display", {"--version"}, {}, Action::Print, 0},
        DisplayCase{"a bad option stays a usage error", {"--bogus"}, {}, Action::Refuse, 2}));

// The built program itself, with no display at all: had it started the toolkit
// before answering, it would have aborted for want of one.
struct ProgramCase {
    const char* description;
    QStringList arguments;
    int exitCode;
    QString out;       // standard output, whole
    QString errStart;  // what standard error begins with
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.description;
}

QProcessEnvironment withoutDisplay(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("HOME"), home);
    return env;
}

// The work root of the program started with that home: on Windows always C:\Kemdra.
QString programRoot(const QString& home) {
#ifdef _WIN32
    (void)home;
    return WorkPaths::defaultRoot();
#else
    return home + QStringLiteral("/Kemdra");
#endif
}

// Held while a test runs the window on the program's own work root. On Windows
// that root is C:\Kemdra whatever the home, one for every test program: the
// tests that open the window there take turns (CTest runs them side by side),
// or one would find the root locked by the other's window.
class ProgramRootTurn {
  public:
    ProgramRootTurn()
        : file_(QDir::tempPath() + QStringLiteral("/kemdra-tests-program-root.lock")) {
        if (fs::kWindows) file_.lock();
    }

  private:
    QLockFile file_;
};

class Program : public ::testing::TestWithParam<ProgramCase> {
  protected:
    QTemporaryDir home_;
};

TEST_P(Program, AnswersWithoutOpeningTheWindow) {
    const ProgramCase& c = GetParam();
    QProcess kemdra;
    kemdra.setProcessEnvironment(withoutDisplay(home_.path()));
    kemdra.start(QStringLiteral(KEMDRA_EXECUTABLE), c.arguments);
    ASSERT_TRUE(kemdra.waitForFinished(20000)) << "still running: it opened a window";
    EXPECT_EQ(kemdra.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kemdra.exitCode(), c.exitCode);
    QByteArray out = kemdra.readAllStandardOutput(), errBytes = kemdra.readAllStandardError();
#ifdef _WIN32
    // Written in text mode, with the CR LF line ends of Windows' consoles.
    out.replace("\r\n", "\n");
    errBytes.replace("\r\n", "\n");
#endif
    EXPECT_EQ(QString::fromLocal8Bit(out), c.out);
    const QString err = QString::fromLocal8Bit(errBytes);
    if (c.errStart.isEmpty()) {
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    } else {
        EXPECT_TRUE(err.startsWith(c.errStart)) << err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, Program,
                         ::testing::Values(
#ifndef _WIN32
                             // Windows always has a display: there the window would open.
                             ProgramCase{"no option: the window, with nowhere to show it",
                                         {},
                                         1,
                                         "",
                                         "kemdra: there is no display to open the window on"},
#endif
                             ProgramCase{"--version", {"--version"}, 0, kVersionLine, ""},
                             ProgramCase{"--help", {"--help"}, 0, CommandLine::usage(), ""},
                             ProgramCase{
                                 "an unknown option",
                                 {"--bogus"},
                                 2,
                                 "",
                                 "kemdra: Unknown option 'bogus'.\n\nUsage: kemdra [options]\n"}));

// The work root the window opens on: --root, else KEMDRA_ROOT, else the
// default; the real window built as main() builds it from the line.
struct RootCase {
    std::string description;
    bool option;    // --root names the first root
    bool variable;  // KEMDRA_ROOT names the second ("" when set but empty)
    bool emptyVariable;
    int chosen;  // 1, 2, or 0 for the default
};

void PrintTo(const RootCase& c, std::ostream* os) {
    *os << c.description;
}

const std::vector<RootCase> kRootCases = {
    {"neither: the default", false, false, false, 0},
    {"an empty variable counts as none", false, false, true, 0},
    {"the variable", false, true, false, 2},
    {"--root", true, false, false, 1},
    {"--root beside the variable", true, true, false, 1},
};

// The case's variable and --root, the latter after the arguments given.
void chooseRoot(const RootCase& c, const QString& first, const QString& second,
                QProcessEnvironment& env, QStringList& arguments) {
    env.remove("KEMDRA_ROOT");
    if (c.variable) env.insert("KEMDRA_ROOT", second);
    if (c.emptyVariable) env.insert("KEMDRA_ROOT", "");
    if (c.option) arguments << "--root" << first;
}

class WindowRoot : public ::testing::TestWithParam<RootCase> {};

TEST_P(WindowRoot, CommandLineWinsOverTheVariableAndTheVariableOverTheDefault) {
    const RootCase& c = GetParam();
#ifdef _WIN32
    if (c.chosen == 0) GTEST_SKIP() << "the default root here is C:\\Kemdra, whatever HOME says";
#endif
    QTemporaryDir home, first, second, pictures;
    // The default root lies in a home of the test's own.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });
    QStringList arguments{"kemdra"};
    QProcessEnvironment env;
    chooseRoot(c, first.path(), second.path(), env, arguments);
    const CommandLine line = CommandLine::parse(arguments);
    ASSERT_EQ(line.action, Action::OpenWindow) << line.text.toStdString();
    const QString roots[] = {WorkPaths::defaultRoot(), first.path(), second.path()};
    support::RecordingSink sink;
    support::RecordingLauncher launcher;
    Form1 window(line.workRoot(env), pictures.path(), launcher, sink, NumberFormat('.', ','));
    EXPECT_EQ(window.paths().root(), QDir::cleanPath(roots[c.chosen]));
}

INSTANTIATE_TEST_SUITE_P(Lines, WindowRoot, ::testing::ValuesIn(kRootCases), support::CaseName());

// The same through the program's main(): the window takes the lock of the root
// it opens on, which names it.
class ProgramRoot : public ::testing::TestWithParam<RootCase> {};

TEST_P(ProgramRoot, TheWindowOpensOnTheChosenRoot) {
    const RootCase& c = GetParam();
#ifdef _WIN32
    if (c.chosen == 0) GTEST_SKIP() << "the default root here is C:\\Kemdra, whatever HOME says";
#endif
    QTemporaryDir home, first, second;
    QProcessEnvironment env = withoutDisplay(home.path());
    QStringList arguments{"-platform", "offscreen"};
    chooseRoot(c, first.path(), second.path(), env, arguments);
    QProcess kemdra;
    kemdra.setProcessEnvironment(env);
    kemdra.start(QStringLiteral(KEMDRA_EXECUTABLE), arguments);
    ASSERT_TRUE(kemdra.waitForStarted());
    const QString roots[] = {programRoot(home.path()), first.path(), second.path()};
    const auto names = [&](int i) {
        QFile file(roots[i] + "/Kemdra.lock");
        return file.open(QIODevice::ReadOnly) &&
               file.readAll().trimmed() == QByteArray::number(kemdra.processId());
    };
    for (int i = 0; i < 200 && !names(c.chosen); ++i) {
        if (kemdra.waitForFinished(50)) break;
    }
    EXPECT_TRUE(names(c.chosen)) << kemdra.readAllStandardError().toStdString();
    // No other root is held by it (on Windows the default root is C:\Kemdra
    // for every test program, where another one's emptied lock file may lie).
    for (int i = 0; i < 3; ++i) {
        if (i == c.chosen) continue;
        EXPECT_FALSE(names(i)) << i;
    }
    kemdra.kill();
    kemdra.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Lines, ProgramRoot, ::testing::ValuesIn(kRootCases), support::CaseName());

TEST(ProgramWindow, WithOnlyQtsOptionsTheWindowOpensAndStaysOpen) {
    const ProgramRootTurn turn;
    QTemporaryDir home;
    QProcess kemdra;
    kemdra.setProcessEnvironment(withoutDisplay(home.path()));
    kemdra.start(QStringLiteral(KEMDRA_EXECUTABLE), {"-platform", "offscreen"});
    ASSERT_TRUE(kemdra.waitForStarted());
    // The window's event loop runs until the window is closed.
    EXPECT_FALSE(kemdra.waitForFinished(1500)) << "ended with " << kemdra.exitCode() << ": "
                                               << kemdra.readAllStandardError().toStdString();
    kemdra.kill();
    kemdra.waitForFinished();
}

TEST(ProgramWindow, ASecondOneOnTheSameWorkRootSaysSoAndTouchesNothing) {
    const ProgramRootTurn turn;
    QTemporaryDir home;
    QProcess first;
    first.setProcessEnvironment(withoutDisplay(home.path()));
    first.start(QStringLiteral(KEMDRA_EXECUTABLE), {"-platform", "offscreen"});
    ASSERT_TRUE(first.waitForStarted());
    const QString root = programRoot(home.path());
    const QString lockFile = root + "/Kemdra.lock";
    // Held once it names the first one: on Windows the root is C:\Kemdra, where
    // an earlier run may have left the file.
    const auto heldByFirst = [&] {
        QFile file(lockFile);
        return file.open(QIODevice::ReadOnly) &&
               file.readAll().trimmed() == QByteArray::number(first.processId());
    };
    for (int i = 0; i < 200 && !heldByFirst(); ++i) QThread::msleep(50);
    ASSERT_TRUE(heldByFirst());
    const auto before = support::snapshot(root);

    QProcess second;
    second.setProcessEnvironment(withoutDisplay(home.path()));
    second.start(QStringLiteral(KEMDRA_EXECUTABLE), {"-platform", "offscreen"});
    ASSERT_TRUE(second.waitForStarted());
    QString err;
    // The toolkit may write notes of its own first (a missing runtime folder, say),
    // so read until the message, or for ten seconds at most.
    for (int i = 0; i < 100 && !err.contains("already running"); ++i) {
        second.waitForReadyRead(100);
        err += QString::fromLocal8Bit(second.readAllStandardError());
    }
    // It says so (and waits for the operator on its message box).
    EXPECT_TRUE(err.contains("already running")) << err.toStdString();
    EXPECT_TRUE(err.contains(QString::number(first.processId()))) << err.toStdString();
    second.kill();
    second.waitForFinished();
    EXPECT_EQ(support::snapshot(root), before);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
}

}  // namespace
