// The real launcher: which program it picks, and that the program gets the path
// as its one argument, whatever characters the path holds.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "fs/kemdra_error.h"
#include "test_support.h"
#include "window/system_launcher.h"

namespace {

#ifndef _WIN32

// PATH for the length of one test.
class PathScope {
  public:
    // The initialiser list runs before the body, so saved_ holds the old PATH before qputenv()
    // replaces it. The environment belongs to the whole process, so the change reaches the
    // launcher under test and the programs it starts.
    explicit PathScope(const QString& path) : saved_(qgetenv("PATH")) {
        qputenv("PATH", path.toLocal8Bit());
    }
    // Runs on every way out of the test body, also after a failed ASSERT or a caught exception, so
    // later tests do not look in a directory that is gone.
    ~PathScope() { qputenv("PATH", saved_); }

  private:
    QByteArray saved_;
};

class Launching : public ::testing::Test {
  protected:
    // A program on the fake PATH that writes its arguments, one per line, to a file.
    void program(const QString& name, const QString& body = QString()) {
        const QString path = bin.filePath(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The record starts with the argument count: one argument /tmp/a.bmp gives the lines "1"
        // and "/tmp/a.bmp". It is written under another name and then moved, because recorded()
        // polls for the file and could otherwise read half of it. mv is called by its full path,
        // as PATH holds only the fake directory.
        const QString script = body.isEmpty()
                                   ? QStringLiteral(
                                         "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1.tmp'\n"
                                         "/bin/mv '%1.tmp' '%1'\n")
                                         .arg(record())
                                   : body;
        f.write(script.toUtf8());
        f.close();
        // Without the execute bit the system would refuse to run the script.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // All programs of one test share this record, so it tells what was passed but not which
    // program ran.
    QString record() const { return bin.filePath("args.txt"); }
    QStringList recorded() {
        // The wait keeps the event loop turning. After 10 seconds the list comes back empty, so
        // the caller's comparison fails instead of hanging.
        if (!QTest::qWaitFor([&] { return QFile::exists(record()); }, 10000)) return {};
        QFile f(record());
        if (!f.open(QIODevice::ReadOnly)) return {};
        // Drops the empty part after the final newline. An empty argument would vanish too, but
        // the count on the first line would still give it away.
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Declared before the launcher and so destroyed after it: the directory with the scripts
    // outlives the launcher that runs them.
    QTemporaryDir bin;
    SystemLauncher launcher;
};

TEST_F(Launching, EachKindTriesCommonProgramsThenXdgOpen) {
    struct Case {
        OutsideProgram kind;
        const char* first;
    };
    for (const Case& c : {Case{OutsideProgram::TextEditor, "gnome-text-editor"},
                          Case{OutsideProgram::PaintProgram, "pinta"},
                          Case{OutsideProgram::WordProcessor, "lowriter"}}) {
        const QStringList list = SystemLauncher::candidates(c.kind);
        // With at least two entries, the first and the last checked below are different programs.
        ASSERT_GE(list.size(), 2);
        EXPECT_EQ(list.first(), c.first);
        EXPECT_EQ(list.last(), "xdg-open");
    }
}

// gedit must win although kate was written first: the order of the candidates decides, not that of
// the files. No paint program exists here, so that kind falls through to xdg-open.
TEST_F(Launching, PicksTheFirstCandidateFoundOnThePath) {
    PathScope path(bin.path());
    program("kate");
    program("gedit");
    program("xdg-open");
    EXPECT_EQ(SystemLauncher::resolve(OutsideProgram::TextEditor), bin.filePath("gedit"));
    EXPECT_EQ(SystemLauncher::resolve(OutsideProgram::PaintProgram), bin.filePath("xdg-open"));
}

TEST_F(Launching, TheProgramGetsThePathAsItsOneArgument) {
    PathScope path(bin.path());
    program("mtpaint");
    // A shell would split this name at the space, run the $(...) part and end the command at the
    // semicolon. Arriving whole, with a count of 1, shows that no shell took it apart.
    const QString file = QStringLiteral("/tmp/Kemdra dir/!Merge/Pr7 $(touch x); 'q' \"w\".bmp");
    launcher.start(OutsideProgram::PaintProgram, file);
    EXPECT_EQ(recorded(), (QStringList{"1", file}));
}

TEST_F(Launching, NoProgramFoundIsAClearFailure) {
    // The directory is still empty, so not even the last candidate, xdg-open, can be found.
    PathScope path(bin.path());
    try {
        launcher.start(OutsideProgram::WordProcessor, "/w/Project/About.odt");
        FAIL() << "expected a failure";
    } catch (const KemdraError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains("/w/Project/About.odt")) << text.toStdString();
        EXPECT_TRUE(text.contains("word processor")) << text.toStdString();
        EXPECT_TRUE(text.contains("lowriter")) << text.toStdString();
    }
}

TEST_F(Launching, AProgramThatCannotStartIsAFailureNamingProgramAndFile) {
    PathScope path(bin.path());
    // The file exists and is executable, so it is picked; only the start fails, because the
    // interpreter in its first line does not exist.
    program("gnome-text-editor", "#!/nonexistent/interpreter\n");
    try {
        launcher.start(OutsideProgram::TextEditor, "/w/Project/!View/3.txt");
        FAIL() << "expected a failure";
    } catch (const KemdraError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains(bin.filePath("gnome-text-editor"))) << text.toStdString();
        EXPECT_TRUE(text.contains("/w/Project/!View/3.txt")) << text.toStdString();
    }
}

// A program that started and then could not show the file: its status and last
// words reach the operator, with the file's name.
struct EndCase {
    std::string description;
    const char* body;
    const char* expected;  // in the report; nullptr: no report
};

class ProgramEnd : public Launching, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ProgramEnd, IsReportedOnlyWhenTheProgramCouldNotShowTheFile) {
    const EndCase& c = GetParam();
    PathScope path(bin.path());
    program("xdg-open", QString::fromUtf8(c.body));
    // Names a handler, so that start() accepts xdg-open; with no xdg-mime on the path it would
    // throw before running anything.
    program("xdg-mime", "#!/bin/sh\necho org.example.editor.desktop\n");
    QStringList reports;
    // The callback refers to a local list while the launcher lives on in the fixture, so the test
    // has to wait for the program's end before it returns.
    launcher.setFailureReport([&](const QString& text) { reports << text; });
    const QString file = "/w/Project/!View/3 (copy).txt";
    launcher.start(OutsideProgram::TextEditor, file);
    if (!c.expected) {
        // It ended well: nothing is said once it has ended.
        ASSERT_TRUE(QTest::qWaitFor([&] { return launcher.running() == 0; }, 10000));
        // The streamed text is evaluated only when the check fails, and then reports[0] exists.
        EXPECT_TRUE(reports.isEmpty()) << reports[0].toStdString();
        return;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 10000));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(file)) << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains(bin.filePath("xdg-open"))) << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains(QString::fromUtf8(c.expected))) << reports[0].toStdString();
}

// The first script writes two lines to stderr and the expected text quotes just the last. The
// second sends itself a segmentation fault, $$ being its own process id.
INSTANTIATE_TEST_SUITE_P(
    Ends, ProgramEnd,
    ::testing::Values(
        EndCase{
            "a handler that could not start",
            "#!/bin/sh\necho 'opening' >&2\necho 'x-terminal-emulator: not found' >&2\nexit 3\n",
            "ended with exit status 3 (\"x-terminal-emulator: not found\")"},
        EndCase{"a crash", "#!/bin/sh\nkill -SEGV $$\n", "ended by a crash"},
        EndCase{"a program that showed the file", "#!/bin/sh\nexit 0\n", nullptr}),
    [](const auto& info) {
        return support::CaseName::identifier(info.param.description, info.index);
    });

// A fresh desktop may have xdg-open and no program behind it for the file's
// type: xdg-open then opens nothing and says so only on the terminal.
struct HandlerCase {
    std::string description;
    OutsideProgram kind;
    const char* file;
    const char* xdgMime;  // body of the fake xdg-mime; nullptr: none on the path
    // True: xdg-open must run with the file. False: start() must throw.
    bool opens;
    const char* mime;  // named in the message when nothing opens
};

class DesktopHandler : public Launching, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(DesktopHandler, XdgOpenIsUsedOnlyWhenTheDesktopHasAProgramForTheFile) {
    const HandlerCase& c = GetParam();
    PathScope path(bin.path());
    program("xdg-open");
    if (c.xdgMime) program("xdg-mime", QString::fromUtf8(c.xdgMime));
    const QString file = QString::fromUtf8(c.file);
    if (c.opens) {
        launcher.start(c.kind, file);
        EXPECT_EQ(recorded(), (QStringList{"1", file}));
        return;
    }
    try {
        launcher.start(c.kind, file);
        FAIL() << "expected a failure";
    } catch (const KemdraError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains(file)) << text.toStdString();
        EXPECT_TRUE(text.contains(SystemLauncher::kindName(c.kind))) << text.toStdString();
        EXPECT_TRUE(text.contains(SystemLauncher::candidates(c.kind).first()))
            << text.toStdString();
        EXPECT_TRUE(text.contains(c.mime)) << text.toStdString();
    }
    EXPECT_FALSE(QFile::exists(record())) << "xdg-open was started";
}

// An xdg-mime that prints nothing means no handler, even with exit status 0. The last script
// answers only if its third argument is image/bmp, as in "xdg-mime query default image/bmp", so
// asking for another type would fail that case.
INSTANTIATE_TEST_SUITE_P(
    Desktops, DesktopHandler,
    ::testing::Values(
        HandlerCase{"no paint program set", OutsideProgram::PaintProgram,
                    "/w/Project/!Merge/Pr7.bmp", "#!/bin/sh\nexit 0\n", false, "image/bmp"},
        HandlerCase{"no word processor set", OutsideProgram::WordProcessor,
                    "/w/Project/Description.odt", "#!/bin/sh\nexit 0\n", false,
                    "application/vnd.oasis.opendocument.text"},
        HandlerCase{"no text editor set", OutsideProgram::TextEditor, "/w/Project/!View/3.txt",
                    "#!/bin/sh\nexit 4\n", false, "text/plain"},
        HandlerCase{"xdg-mime missing", OutsideProgram::TextEditor, "/w/Project/!View/3.txt",
                    nullptr, false, "text/plain"},
        HandlerCase{"image viewer set", OutsideProgram::PaintProgram, "/w/Project/!Merge/Pr7.bmp",
                    "#!/bin/sh\n[ \"$3\" = image/bmp ] && echo org.gnome.eog.desktop\n", true, ""}),
    [](const auto& info) {
        return support::CaseName::identifier(info.param.description, info.index);
    });

#endif

}  // namespace
