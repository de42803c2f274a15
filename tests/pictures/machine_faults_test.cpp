#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "archive/archive_store.h"
#include "file_links.h"
#include "fs/durable_file.h"
#include "fs/kemdra_error.h"
#include "picture_project.h"
#include "records/presets.h"

// What the operator's machine does to the work root: a folder standing where a
// file is expected, a file where a folder is expected, files vanishing while a
// command runs. Each must end in a clear message, no crash, and nothing already
// stored lost.
namespace {

using pictures_test::PictureProject;
using support::PositionFixture;

struct Outcome {
    std::string thrown;  // message of a thrown failure, "" when none
    std::vector<support::RecordingSink::Box> boxes;
};

// One row of the table. Both functions get the same project, so the command meets exactly what
// arrange left behind; a fault that has to strike during the run is set up inside command instead,
// and arrange stays empty.
struct FaultCase {
    const char* description;
    std::function<void(PictureProject&)> arrange;  // after a good Generate and Merge
    std::function<void(PictureProject&)> command;
    const char* expected;  // in the thrown message or in a message box
};

PositionFixture echoes() {
    PositionFixture fx;
    fx.setAll(15, 1);
    fx.setAll(0, 900);
    return fx;
}

// A file holding the name has to go first, since mkpath cannot make a folder over it. Missing
// parent folders are made as well.
void makeFolder(const QString& path) {
    QFile::remove(path);
    QDir().mkpath(path);
}

// A file grown to the size without writing it (the disk keeps it sparse).
void makeHuge(const QString& path, qint64 size) {
    // ReadWrite keeps the bytes already there and creates the file when it is missing, whereas
    // WriteOnly would empty it first.
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    f.resize(size);
}

void makeFile(const QString& path) {
    // The folder goes with all its contents, because a file cannot be opened for writing under the
    // name of an existing folder.
    QDir(path).removeRecursively();
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("stray");
}

class MachineFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(MachineFaults, EndInAClearMessageAndKeepWhatIsStored) {
    const FaultCase& c = GetParam();
    PictureProject pr(echoes(), 3);
    pr.generate();
    // Selection indices follow the three digits of a channel code as 12a + 4b + c, so 0 is channel
    // 000 and 13 is channel 101. The merged picture made here is what the next step archives.
    pr.merge({0, 13});
    const WorkPaths paths = pr.paths();
    archive::archiveMergedPicture(paths, PictureProject::kProject);
    SaveConf(paths, NumberFormat(), kPresetDefaults);
    // Runs before the snapshots, so the damage itself belongs to the state compared against, and a
    // difference found at the end comes from the command.
    c.arrange(pr);
    // What must survive whatever happens: archive, archived CSV, presets, and
    // the position files.
    const auto archive = support::snapshot(paths.out());
    const std::string presets = support::readBytes(paths.presetsFile());
    const auto input = support::snapshot(paths.in());
    pr.rig.sink.boxes.clear();

    Outcome out;
    // Only KemdraError is caught. Another type of exception leaves the test body and fails the
    // case, so a fault has to surface as a KemdraError or in a message box.
    try {
        c.command(pr);
    } catch (const KemdraError& e) {
        out.thrown = e.what();
    }
    // Which of the two ways a command reports by is left open here. toStdString gives UTF-8, so
    // the Russian texts in the table match only while this source is stored as UTF-8.
    std::string said = out.thrown;
    for (const auto& b : pr.rig.sink.boxes) said += b.text.toStdString();
    EXPECT_NE(said.find(c.expected), std::string::npos) << c.description << ": " << said;
    // Must also hold when the command ended by an exception: the flag has to be down again for the
    // next picture command to draw in normal mode.
    EXPECT_FALSE(pr.proc().flMer) << c.description;
    EXPECT_EQ(support::snapshot(paths.out()), archive) << c.description;
    EXPECT_EQ(support::readBytes(paths.presetsFile()), presets) << c.description;
    EXPECT_EQ(support::snapshot(paths.in()), input) << c.description;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MachineFaults,
    ::testing::Values(
        FaultCase{"canvas is a folder", [](PictureProject& p) { makeFolder(p.paths().canvas()); },
                  [](PictureProject& p) { p.drawPictures(); }, "Не удалось открыть файл"},
        FaultCase{"traced picture is a folder",
                  [](PictureProject& p) { makeFolder(p.paths().tracedPicture("001")); },
                  [](PictureProject& p) { p.generate(); }, "Не удалось сохранить файл"},
        FaultCase{"picture folder is a file",
                  [](PictureProject& p) { makeFile(p.paths().picture()); },
                  [](PictureProject& p) { p.generate(); }, "Не удалось сохранить файл"},
        FaultCase{"merged picture is a folder",
                  [](PictureProject& p) {
                      makeFolder(p.paths().mergedPicture(PictureProject::kProject));
                  },
                  [](PictureProject& p) {
                      MergeSelection sel{};
                      sel[0] = 1;
                      SaveMer(p.paths(), sel);
                      p.mergeAlone();
                  },
                  "is a folder"},
        FaultCase{"control file is a folder",
                  [](PictureProject& p) {
                      folders::deleteFiles(p.paths().cntr());
                      makeFolder(p.paths().controlFile(PictureProject::kProject));
                  },
                  [](PictureProject& p) { p.drawPictures(); }, "holds no control file"},
        FaultCase{"control file of 300 MB",
                  [](PictureProject& p) {
                      makeHuge(p.paths().controlFile(PictureProject::kProject), 300ll << 20);
                  },
                  [](PictureProject& p) { p.drawPictures(); }, "7.txt is too large"},
        FaultCase{"merge selection of 1 MB",
                  [](PictureProject& p) { makeHuge(p.paths().mergeSelectionFile(), 1 << 20); },
                  [](PictureProject& p) { p.mergeAlone(); }, "Mer.txt is too large"},
        // No free inodes: the canvas cannot be created, and the drawing after it
        // finds no canvas. The operator must learn why, not "no such file".
        FaultCase{"canvas cannot be created on a full disk", [](PictureProject&) {},
                  [](PictureProject& p) {
                      const support::RefuseStep full(filesteps::Step::Create, p.paths().canvas(),
                                                     ENOSPC);
                      p.generate();
                  },
                  "it could not be written: No space left on device"},
        FaultCase{"saving the control file over a folder",
                  [](PictureProject& p) { makeFolder(p.paths().controlFile(8)); },
                  [](PictureProject& p) {
                      ControlRecord r = kControlDefaults;
                      r[Slot::Project] = 8;
                      SaveVar(p.paths(), r);
                  },
                  "is a folder"},
        FaultCase{"prepare folder is a file",
                  [](PictureProject& p) { makeFile(p.paths().prepare()); },
                  [](PictureProject& p) { p.proc().GenFile(); },
                  "is a file, where a folder was expected"},
        FaultCase{"archive folder is a file",
                  [](PictureProject& p) {
                      QDir(p.paths().archiveDir(PictureProject::kProject)).removeRecursively();
                      makeFile(p.paths().archiveDir(PictureProject::kProject));
                  },
                  [](PictureProject& p) {
                      archive::archiveMergedPicture(p.paths(), PictureProject::kProject);
                  },
                  "is a file, where a folder was expected"},
        FaultCase{"prepared file vanishes while drawing", [](PictureProject&) {},
                  [](PictureProject& p) {
                      struct Vanish : ProgressSink {
                          QString victim;
                          void progress(ProgressStage s, int done, int) override {
                              if (s == ProgressStage::DrawingChannels && done == 3)
                                  QFile::remove(victim);
                          }
                      } vanish;
                      vanish.victim = p.paths().preparedFile("011");
                      p.proc().setProgressSink(&vanish);
                      p.drawPictures();
                  },
                  "011.txt: the file does not exist"}),
    support::CaseName());

TEST(MachineFaults, PicturesSavedBeforeASaveFailureStay) {
    PictureProject pr(echoes(), 2);
    makeFolder(pr.paths().tracedPicture("003"));
    pr.generate();
    // ASSERT and not EXPECT, because the lines below index the first box.
    ASSERT_EQ(pr.rig.sink.boxes.size(), 1u);
    EXPECT_EQ(pr.rig.sink.boxes[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(pr.rig.sink.boxes[0].icon, MessageIcon::Warning);
    for (const char* code : {"000", "001", "002"}) EXPECT_FALSE(pr.picture(code).isNull()) << code;
    EXPECT_FALSE(QFileInfo(pr.paths().tracedPicture("004")).exists());
    // The failed save must leave the obstacle as it was and not delete the folder to make room.
    EXPECT_TRUE(QFileInfo(pr.paths().tracedPicture("003")).isDir());
}

// The pictures are drawn ahead of their saves. A prepared file that changes
// after its channel was drawn ahead, but before that channel's turn, is drawn
// from its content at its turn: the picture shows what the file holds then,
// and a file cut short fails at its own channel, after the pictures before it.
struct ChangedCase {
    const char* description;
    std::function<void(const WorkPaths&)> change;  // once the first picture is saved
    const char* failure;                           // nullptr: the run comes to its end
};

class PreparedFileChangedWhileDrawing : public ::testing::TestWithParam<ChangedCase> {};

TEST_P(PreparedFileChangedWhileDrawing, IsDrawnAsItIsAtItsTurn) {
    const ChangedCase& c = GetParam();
    // Dots in sight, in each channel's own colour.
    PositionFixture dots;
    dots.setAll(0, 400);
    ControlRecord record = kControlDefaults;
    record[Slot::Placement] = 1;
    PictureProject pr(dots, 3, record);
    pr.generate();
    const std::string before = support::readBytes(pr.paths().tracedPicture("002"));
    struct Change : ProgressSink {
        std::function<void()> change;
        void progress(ProgressStage s, int done, int) override {
            if (s == ProgressStage::DrawingChannels && done == 1 && change)
                std::exchange(change, {})();
        }
    } hook;
    const WorkPaths paths = pr.paths();
    hook.change = [&] { c.change(paths); };
    pr.proc().setProgressSink(&hook);
    std::string said;
    try {
        pr.generate();
    } catch (const KemdraError& e) {
        said = e.what();
    }
    pr.proc().setProgressSink(nullptr);
    if (c.failure) {
        EXPECT_NE(said.find(c.failure), std::string::npos) << said;
        EXPECT_TRUE(support::readBytes(paths.tracedPicture("002")) == before);
        return;
    }
    ASSERT_EQ(said, "");
    const std::string drawn = support::readBytes(paths.tracedPicture("002"));
    EXPECT_TRUE(drawn != before);
    // Drawn again from the files as they now are, channel by channel alike.
    pr.drawPictures();
    EXPECT_TRUE(support::readBytes(paths.tracedPicture("002")) == drawn);
}

INSTANTIATE_TEST_SUITE_P(Cases, PreparedFileChangedWhileDrawing,
                         ::testing::Values(ChangedCase{"rewritten with another channel's blocks",
                                                       [](const WorkPaths& p) {
                                                           durable::writeAll(
                                                               p.preparedFile("002"),
                                                               support::readBytes(
                                                                   p.preparedFile("001")));
                                                       },
                                                       nullptr},
                                           ChangedCase{"cut short",
                                                       [](const WorkPaths& p) {
                                                           QFile f(p.preparedFile("002"));
                                                           f.resize(f.size() / 2);
                                                       },
                                                       "002.txt"}),
                         support::CaseName());

// A picture is saved while the channel after it is drawn. When that save
// fails and the next channel fails as well, the save's failure is the one
// reported, as when nothing ran ahead, and nothing after it is written.
struct SaveThenDrawCase {
    const char* description;
    std::function<void(PictureProject&)> arrange;  // after a good Generate
    std::function<void(PictureProject&)> command;
    const char* reported;     // in the thrown message or the one message box
    const char* notReported;  // the next channel's failure
    // A function and not a fixed string, because the path depends on the work root of the project
    // built in the test body.
    std::function<QString(const PictureProject&)> notWritten;
};

class SaveThenDrawFaults : public ::testing::TestWithParam<SaveThenDrawCase> {};

TEST_P(SaveThenDrawFaults, TheSavesFailureIsReportedAndNothingAfterIt) {
    const SaveThenDrawCase& c = GetParam();
    PictureProject pr(echoes(), 2);
    pr.generate();
    // Removes the pictures of the first Generate, so that one found afterwards was written by the
    // command under test.
    folders::deleteFiles(pr.paths().picture());
    c.arrange(pr);
    pr.rig.sink.boxes.clear();
    std::string said;
    try {
        c.command(pr);
    } catch (const KemdraError& e) {
        said = e.what();
    }
    // Counts reports before the loop below adds the box texts to said. One box and no exception
    // gives 1 + 0 = 1; counted after the loop, the same run would give 1 + 1 = 2 and fail.
    // Together with the search for the reported text this means exactly one report.
    EXPECT_LE(pr.rig.sink.boxes.size() + (said.empty() ? 0 : 1), 1u);
    for (const auto& b : pr.rig.sink.boxes) said += b.text.toStdString();
    EXPECT_NE(said.find(c.reported), std::string::npos) << said;
    EXPECT_EQ(said.find(c.notReported), std::string::npos) << said;
    EXPECT_FALSE(QFileInfo::exists(c.notWritten(pr)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveThenDrawFaults,
    ::testing::Values(
        SaveThenDrawCase{"picture save fails, next prepared file missing",
                         [](PictureProject& p) {
                             makeFolder(p.paths().tracedPicture("003"));
                             QFile::remove(p.paths().preparedFile("010"));
                         },
                         [](PictureProject& p) { p.drawPictures(); }, "003.bmp", "010.txt",
                         [](const PictureProject& p) { return p.paths().tracedPicture("004"); }},
        SaveThenDrawCase{
            "merged picture a folder, next prepared file missing",
            [](PictureProject& p) {
                QDir().mkpath(p.paths().mergedPicture(PictureProject::kProject) + "/held");
                QFile::remove(p.paths().preparedFile("101"));
            },
            [](PictureProject& p) {
                p.merge({0, 13});
            },
            "Pr7.bmp is a folder", "101.txt",
            [](const PictureProject& p) { return p.paths().cornerCsv(PictureProject::kProject); }}),
    support::CaseName());

// A named pipe in the place of a file the picture commands read: refused by
// name at once, never waited on (which would hold the work root for ever).
struct PipeCase {
    const char* description;
    std::function<QString(const WorkPaths&)> place;
    std::function<void(PictureProject&)> command;
};

class PipeInAStoredFilesPlace : public ::testing::TestWithParam<PipeCase> {};

TEST_P(PipeInAStoredFilesPlace, IsRefusedByName) {
    const PipeCase& c = GetParam();
    PictureProject pr(echoes(), 2);
    pr.generate();
    const QString place = c.place(pr.paths());
    // The real file has to go first, since a pipe cannot be created under a name already in use.
    QFile::remove(place);
    support::PipeInPlace pipe(place);
    // GTEST_SKIP returns from the test, so on a platform without such pipes the command is not run
    // at all.
    if (!pipe.made()) GTEST_SKIP() << "no named pipes among files here";
    pr.rig.sink.boxes.clear();
    std::string said;
    try {
        c.command(pr);
    } catch (const KemdraError& e) {
        said = e.what();
    }
    for (const auto& b : pr.rig.sink.boxes) said += b.text.toStdString();
    // Searches for the full path in native notation, so a refusal that names some other file does
    // not pass.
    EXPECT_NE(said.find(QDir::toNativeSeparators(place).toStdString() + " is not a plain file"),
              std::string::npos)
        << said;
}

INSTANTIATE_TEST_SUITE_P(
    Places, PipeInAStoredFilesPlace,
    ::testing::Values(
        PipeCase{"control file",
                 [](const WorkPaths& w) { return w.controlFile(PictureProject::kProject); },
                 [](PictureProject& p) { p.drawPictures(); }},
        PipeCase{"canvas", [](const WorkPaths& w) { return w.canvas(); },
                 [](PictureProject& p) { p.drawPictures(); }},
        PipeCase{"merge selection", [](const WorkPaths& w) { return w.mergeSelectionFile(); },
                 [](PictureProject& p) { p.mergeAlone(); }},
        PipeCase{"prepared channel file", [](const WorkPaths& w) { return w.preparedFile("011"); },
                 [](PictureProject& p) { p.drawPictures(); }}),
    support::CaseName());

}  // namespace
