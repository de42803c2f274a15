// The operator's road through the window and the same road through
// kemdra-batch, each on its own copy of one survey, leave the same files, byte
// for byte, and fail with the same message: both are thin front-ends over the
// same commands.
#include <QDirIterator>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <map>

#include "demo_survey.h"
#include "form_fixture.h"
#include "fs/folder_ops.h"
#include "fs/work_root_lock.h"
#include "fs/platform.h"
#include "window/checked_list_box.h"

namespace {

// The bookkeeping of an archiving or a deletion names each picture by the
// identity of its file (device, file number, size, time), and ends with a
// check over the work root's path: two roots never share those.
std::string withoutIdentities(const std::string& bytes) {
    static const QRegularExpression identity(QStringLiteral("[0-9]+:[0-9]+:[0-9]+:[0-9]+"));
    static const QRegularExpression kept(QStringLiteral("^(done|check)\t.*\r?\n?"),
                                         QRegularExpression::MultilineOption);
    QString text = QString::fromStdString(bytes);
    text.replace(identity, QStringLiteral("<identity>"));
    text.remove(kept);
    return text.toStdString();
}

// The message with the work root's path put as ROOT: messages name paths in
// the system's notation ("C:\Users\...\Kemdra" on Windows), the fixtures
// hold them with "/".
std::string withRootMasked(const QString& message, const QString& root) {
    return QString(message)
        .replace(root, QStringLiteral("ROOT"))
        .replace(QDir::toNativeSeparators(root), QStringLiteral("ROOT"))
        .toStdString();
}

// Every file below the root by its path there, with its bytes.
std::map<std::string, std::string> everyFile(const QString& root) {
    std::map<std::string, std::string> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The lock file is the programs' own, left by kemdra-batch and by the
        // window's main(), not by the commands the window under test runs.
        if (QDir(root).relativeFilePath(path) == WorkRootLock::fileName()) continue;
        std::string bytes = support::readBytes(path);
        if (path.endsWith(".journal") || path.endsWith(".plan")) bytes = withoutIdentities(bytes);
        files[QDir(root).relativeFilePath(path).toStdString()] = bytes;
    }
    return files;
}

// A list of lines that says which files differ, for the failure message.
std::string differences(const std::map<std::string, std::string>& a,
                        const std::map<std::string, std::string>& b) {
    std::string out;
    for (const auto& [name, bytes] : a) {
        const auto found = b.find(name);
        if (found == b.end())
            out += "  only in the window's: " + name + "\n";
        else if (found->second != bytes)
            out += "  differs: " + name + "\n";
    }
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) out += "  only in kemdra-batch's: " + name + "\n";
    return out;
}

// Line `line` (from 1) of a position file replaced, its CR LF kept.
void replaceLine(const QString& file, int line, const std::string& text) {
    std::string bytes = support::readBytes(file);
    size_t at = 0;
    for (int l = 1; l < line; ++l) at = bytes.find("\r\n", at) + 2;
    bytes.replace(at, bytes.find("\r\n", at) - at, text);
    support::writeBytes(file, bytes);
}

struct BatchRun {
    QStringList args;  // after --root
    int status = 0;
};

struct RoadCase {
    std::string description;
    // The survey both roots start from (the demo survey of project 7 is there).
    std::function<void(const QString& root)> fixture;
    bool comma = false;  // a locale that writes "," for the decimal point
    // The window's road, one gesture a line: "open 7", "x 700", "generate",
    // "edit", "tick NAME...", "merge", "archive", "delete".
    std::vector<std::string> window;
    std::vector<BatchRun> batch;
    std::vector<const char*> made;  // files the road must have made
};

class BatchRoad : public FormTest, public ::testing::WithParamInterface<RoadCase> {
  protected:
    void drive(const std::string& gesture) {
        const QStringList words = QString::fromStdString(gesture).split(QLatin1Char(' '));
        const QString& verb = words.front();
        if (verb == "open") return openProject(words[1]);
        if (verb == "x") {
            form->textBox3->selectAll();
            QTest::keyClicks(form->textBox3, words[1]);
            return;
        }
        if (verb == "tick") {
            for (qsizetype i = 1; i < words.size(); ++i) {
                const auto found = form->checkedListBox1->findItems(words[i], Qt::MatchExactly);
                ASSERT_EQ(found.size(), 1) << words[i].toStdString();
                found.first()->setCheckState(Qt::Checked);
            }
            return;
        }
        const std::map<QString, const char*> entries = {
            {"generate", "generateToolStripMenuItem"},
            {"edit", "MenuItem3"},
            {"merge", "MenuItem4"},
            {"archive", "MenuItem5"},
            {"delete", "deleteSelectedToolStripMenuItem"}};
        ASSERT_TRUE(entries.count(verb)) << gesture;
        trigger(entries.at(verb));
    }

    // kemdra-batch on the copy; returns its standard output and error.
    std::pair<std::string, std::string> batch(const QString& copy, const QStringList& args,
                                              int status) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"),
                   GetParam().comma ? QStringLiteral("de_DE.UTF-8") : QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KEMDRA_BATCH_PROGRAM),
                QStringList{QStringLiteral("--root"), copy, QStringLiteral("-q")} + args);
        EXPECT_TRUE(p.waitForFinished(120000));
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitCode(), status) << args.join(' ').toStdString() << "\n" << err;
        return {p.readAllStandardOutput().toStdString(), err};
    }
};

TEST_P(BatchRoad, LeavesTheSameFilesAndSaysTheSameAsTheWindow) {
    const RoadCase& c = GetParam();
    // kemdra-batch takes its decimal separator from the user's locale, which
    // LC_ALL gives a program on Linux. Windows keeps it in the user's regional
    // settings, shared by every program of the session: nothing sets it for one
    // program alone (and Wine hands a started program the session's locale).
    if (c.comma && fs::kWindows)
        GTEST_SKIP() << "no locale of its own for one program on Windows";
    support::WorkRoot copy;
    for (const QString& r : {root.path(), copy.path()}) {
        writeDemoSurvey(r, 7, 30);
        if (c.fixture) c.fixture(r);
    }
    ASSERT_EQ(everyFile(root.path()), everyFile(copy.path()));

    // The window, as the operator drives it.
    build(c.comma ? NumberFormat(',', '.') : NumberFormat('.', ','));
    for (const std::string& gesture : c.window) {
        drive(gesture);
        if (HasFatalFailure()) return;
    }
    std::vector<std::string> windowSaid;
    for (const auto& box : sink.boxes) windowSaid.push_back(withRootMasked(box.text, root.path()));

    std::vector<std::string> batchSaid;
    for (const BatchRun& run : c.batch) {
        const auto [out, err] = batch(copy.path(), run.args, run.status);
        if (run.status == 0) continue;
        // The failure's message, as the window shows it.
        const std::string prefix = "kemdra-batch: ";
        const size_t at = err.rfind(prefix);
        ASSERT_NE(at, std::string::npos) << err;
        std::string message = err.substr(at + prefix.size());
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
            message.pop_back();
        batchSaid.push_back(withRootMasked(QString::fromStdString(message), copy.path()));
    }
    EXPECT_EQ(windowSaid, batchSaid);

    const auto window = everyFile(root.path());
    const auto batch = everyFile(copy.path());
    EXPECT_TRUE(window == batch) << differences(window, batch);
    // Not two empty trees: the road got where it was going.
    for (const char* file : c.made) EXPECT_TRUE(window.count(file)) << file;
}

const std::vector<std::string> kMergeAndArchive = {
    "open 7", "x 700", "generate", "edit", "tick 000.bmp 101.bmp", "merge", "archive"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Window, BatchRoad,
    ::testing::Values(
        RoadCase{
            "one run for each command",
            {},
            false,
            kMergeAndArchive,
            {{{"generate", "7", "--x", "700"}}, {{"merge", "7", "000", "101"}}, {{"archive", "7"}}},
            {"Out/7/1Pr7.bmp", "Out/7.csv", "Out/7.geojson", "Project/Pictout/1Pr7.bmp",
             "Project/!Merge/Pr7.bmp", "Project/Picture/223.bmp"}},
        RoadCase{"one run for all",
                 {},
                 false,
                 kMergeAndArchive,
                 {{{"merge", "7", "000", "101", "--archive", "--x", "700"}}},
                 {"Out/7/1Pr7.bmp", "Out/7.csv", "Out/7.geojson"}},
        RoadCase{"a locale with a decimal comma",
                 {},
                 true,
                 kMergeAndArchive,
                 {{{"merge", "7", "000", "101", "--archive", "--x", "700"}}},
                 {"Out/7/1Pr7.bmp", "Out/7.csv", "Project/Prepare/000.txt"}},
        RoadCase{"a position file that cannot be read",
                 [](const QString& r) { replaceLine(r + "/In/7/12.txt", 16, "4x2"); },
                 false,
                 {"open 7", "x 700", "generate"},
                 {{{"generate", "7", "--x", "700"}, 1}},
                 {"Project/Prepare/000.txt", "Project/!Cntr/7.txt"}},
        RoadCase{"a position that names no place on earth",
                 [](const QString& r) { replaceLine(r + "/In/7/2.txt", 797, "95.5"); },
                 false,
                 kMergeAndArchive,
                 {{{"merge", "7", "000", "101", "--archive", "--x", "700"}}},
                 {"Out/7/1Pr7.bmp", "Out/7.geojson"}},
        RoadCase{
            "an archive holding pictures, one deleted after the archiving",
            [](const QString& r) {
                QDir().mkpath(r + "/Out/7");
                for (int k = 1; k <= 3; ++k)
                    support::writeBytes(r + QStringLiteral("/Out/7/%1Pr7.bmp").arg(k),
                                        support::pictureBytes(std::to_string(k)));
            },
            false,
            kMergeAndArchive + std::vector<std::string>{"tick 2Pr7.bmp", "delete"},
            {{{"merge", "7", "000", "101", "--archive", "--x", "700"}}, {{"delete", "7", "2"}}},
            {"Out/7/3Pr7.bmp", "Out/7.plan"}}),
    support::CaseName());

// The track that "Move to archive" keeps is the track that the track command
// gives: a position without a place on earth is left out of both.
TEST_F(FormTest, TheArchivedTrackLeavesOutWhatTheTrackLeavesOut) {
    writeDemoSurvey(root.path(), 7, 5);
    replaceLine(root.path() + "/In/7/2.txt", 797, "95.5");
    QProcess p;
    p.start(QStringLiteral(KEMDRA_BATCH_PROGRAM),
            {"--root", root.path(), "-q", "merge", "7", "000", "--archive"});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    p.start(QStringLiteral(KEMDRA_BATCH_PROGRAM),
            {"--root", root.path(), "-q", "track", "7", "--format", "geojson"});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0);
    const std::string track = p.readAllStandardOutput().toStdString();
    EXPECT_EQ(support::readBytes(paths.archivedTrack(7)), track);
    EXPECT_EQ(track.find("95.5"), std::string::npos);
    EXPECT_NE(track.find("\"file\":3,"), std::string::npos) << track;
}

}  // namespace
