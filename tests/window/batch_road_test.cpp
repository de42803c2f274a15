// The operator's road through the window and the same road through
// kemdra-batch, each on its own copy of one survey, leave the same files,
// byte for byte.
#include <QDirIterator>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <map>

#include "demo_survey.h"
#include "form_fixture.h"
#include "fs/folder_ops.h"
#include "window/checked_list_box.h"

namespace {

// Every file below the root by its path there, with its bytes.
std::map<std::string, std::string> everyFile(const QString& root) {
    std::map<std::string, std::string> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        std::string bytes = support::readBytes(path);
        // A journal's last line is a check over the work root's path, which
        // two roots never share.
        if (path.endsWith(".journal") || path.endsWith(".plan"))
            bytes = bytes.substr(0, bytes.rfind("check\t"));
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

struct RoadCase {
    std::string description;
    std::vector<QStringList> runs;  // kemdra-batch command lines after --root
};

class BatchRoad : public FormTest, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(BatchRoad, LeavesTheSameFilesAsTheWindow) {
    writeDemoSurvey(root.path(), 7, 30);
    support::WorkRoot copy;
    writeDemoSurvey(copy.path(), 7, 30);
    ASSERT_EQ(everyFile(root.path()), everyFile(copy.path()));

    // The window, as the operator drives it.
    build(NumberFormat::system());
    openProject("7");
    form->textBox3->selectAll();
    QTest::keyClicks(form->textBox3, "700");
    trigger("generateToolStripMenuItem");
    trigger("MenuItem3");
    for (const char* code : {"000.bmp", "101.bmp"}) {
        const auto found = form->checkedListBox1->findItems(code, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        found.first()->setCheckState(Qt::Checked);
    }
    trigger("MenuItem4");
    trigger("MenuItem5");
    ASSERT_TRUE(sink.boxes.empty()) << sink.boxes[0].text.toStdString();
    ASSERT_EQ(folders::countFiles(paths.archiveDir(7)), 1);

    // kemdra-batch on the copy.
    for (const QStringList& run : GetParam().runs) {
        QProcess p;
        p.start(QStringLiteral(KEMDRA_BATCH_PROGRAM),
                QStringList{QStringLiteral("--root"), copy.path()} + run);
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    const auto window = everyFile(root.path());
    const auto batch = everyFile(copy.path());
    EXPECT_TRUE(window == batch) << differences(window, batch);
    // Not two empty trees: the whole road is there.
    for (const char* file :
         {"Out/7/1Pr7.bmp", "Out/7.csv", "Out/7.geojson", "Project/Pictout/1Pr7.bmp",
          "Project/!Merge/Pr7.bmp", "Project/Picture/223.bmp"})
        EXPECT_TRUE(window.count(file)) << file;
}

INSTANTIATE_TEST_SUITE_P(
    Window, BatchRoad,
    ::testing::Values(
        RoadCase{"one run for each command",
                 {{"generate", "7", "--x", "700"}, {"merge", "7", "000", "101"}, {"archive", "7"}}},
        RoadCase{"one run for all", {{"merge", "7", "000", "101", "--archive", "--x", "700"}}}),
    support::CaseName());

}  // namespace
