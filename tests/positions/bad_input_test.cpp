#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "file_links.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "positions/preparation_pass.h"
#include "positions/survey_track.h"
#include "records/control_record.h"
#include "test_support.h"

// Position files and projects as they come from the field: cut short, written by
// other tools, with stray files beside them. Each case names the message the
// preparation pass must give (nullptr: it must succeed) and how many blocks the
// prepared channel files must hold afterwards.
namespace {

using support::PositionFixture;

// Gives the first count lines of the good fixture, closed by the given line end. Past the
// fixture's 799 lines it pads with "9", so lines(850) is a whole file plus 51 surplus lines, while
// lines(700) is a file cut short.
std::string lines(size_t count, const char* end = "\r\n") {
    std::string s;
    const auto all = PositionFixture().lines();
    for (size_t i = 0; i < count; ++i) s += (i < all.size() ? all[i] : std::string("9")) + end;
    return s;
}

std::string withLine(size_t index, const std::string& text) {
    auto all = PositionFixture().lines();
    all[index] = text;
    std::string s;
    for (const auto& l : all) s += l + "\r\n";
    return s;
}

// The table below fills these members by position, so their order here and there must agree.
struct BadProjectCase {
    const char* description;
    // Fills the work root: project 7 gets position files 0.txt and 1.txt first,
    // then this changes the project (the second file, say).
    std::function<void(const support::WorkRoot&)> arrange;
    const char* message;  // a part of the failure's message; nullptr: no failure
    // A good position file adds one block of 22 lines to a prepared channel file. A failure in
    // 1.txt therefore leaves 1, and a failure at a missing 2.txt leaves 2.
    size_t blocks;        // blocks in every prepared channel file afterwards
    // The count the pass holds afterwards, also when it failed. It goes by files present, not by
    // their names: a stray desktop.ini makes it 3, while a sub-folder adds nothing. It is 0 where
    // the folder's own name is refused.
    int numFiles;
};

// Replaces the good 1.txt and leaves 0.txt good, so a case can tell the block prepared before the
// fault from the one that must not appear.
void second(const support::WorkRoot& r, const std::string& bytes) {
    r.writeFile("In/7/1.txt", bytes);
}

class BadProjects : public ::testing::TestWithParam<BadProjectCase> {};

TEST_P(BadProjects, GiveAClearMessageAndKeepWhatWasPrepared) {
    const BadProjectCase& c = GetParam();
    support::Rig rig;
    rig.openProject(7);
    rig.root.writePosition(7, 0, PositionFixture());
    rig.root.writePosition(7, 1, PositionFixture());
    c.arrange(rig.root);
    const auto input = support::snapshot(rig.root.paths().in());
    PassResult found;
    if (c.message) {
        try {
            rig.proc.GenFile(found);
            ADD_FAILURE() << c.description << ": no failure";
        } catch (const KemdraError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.description << ": " << e.what();
        }
    } else {
        EXPECT_NO_THROW(rig.proc.GenFile(found)) << c.description;
    }
    EXPECT_EQ(found.counters.numFiles, c.numFiles) << c.description;
    const WorkPaths paths = rig.root.paths();
    for (const char* code : {"000", "113", "223"}) {
        EXPECT_EQ(support::readLines(paths.preparedFile(code)).size(), 22 * c.blocks)
            << c.description << " " << code;
    }
    // The position files themselves are never touched.
    EXPECT_EQ(support::snapshot(paths.in()), input) << c.description;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadProjects,
    ::testing::Values(
        BadProjectCase{"empty file", [](auto& r) { second(r, ""); },
                       "1.txt: the file ends before line 793", 1, 2},
        BadProjectCase{"700 lines", [](auto& r) { second(r, lines(700)); },
                       "1.txt: the file ends before line 793", 1, 2},
        BadProjectCase{"850 lines", [](auto& r) { second(r, lines(850)); }, nullptr, 2, 2},
        BadProjectCase{"byte-order mark", [](auto& r) { second(r, "\xEF\xBB\xBF" + lines(799)); },
                       nullptr, 2, 2},
        BadProjectCase{"CR-only line ends", [](auto& r) { second(r, lines(799, "\r")); }, nullptr,
                       2, 2},
        BadProjectCase{"bad integer on line 16", [](auto& r) { second(r, withLine(15, "42.0")); },
                       "1.txt, line 16: \"42.0\" is not an integer", 1, 2},
        BadProjectCase{
            "integer beyond 32 bits", [](auto& r) { second(r, withLine(15, "4294967296")); },
            "1.txt, line 16: \"4294967296\" is outside the range -2147483648 to 2147483647", 1, 2},
        BadProjectCase{"NUL byte",
                       [](auto& r) {
                           // The length 3 is given because a string built from the literal alone
                           // would end at the NUL. The literal is split because "\02" would be
                           // read as one octal escape, not as a NUL followed by the digit 2.
                           second(r, withLine(3, std::string("1\0"
                                                             "2",
                                                             3)));
                       },
                       "1.txt, line 4: \"1\\x002\" is not an integer", 1, 2},
        BadProjectCase{
            "10 MB single line", [](auto& r) { second(r, std::string(10 * 1024 * 1024, '7')); },
            "1.txt, line 1: \"7777777777777777777777777777777777777777...\" is longer than 1024 "
            "characters",
            1, 2},
        BadProjectCase{"line of 2000 characters",
                       [](auto& r) { second(r, withLine(15, std::string(1999, ' ') + "5")); },
                       "1.txt, line 16: \"                                        ...\" is longer "
                       "than 1024 characters, where one value was expected",
                       1, 2},
        BadProjectCase{"line of 1024 characters is still read",
                       [](auto& r) { second(r, withLine(15, std::string(1023, ' ') + "5")); },
                       nullptr, 2, 2},
        BadProjectCase{"long line after the last line read",
                       [](auto& r) { second(r, lines(799) + std::string(5 << 20, '9')); }, nullptr,
                       2, 2},
        BadProjectCase{"position file that is a folder",
                       [](auto& r) {
                           // Moves the good file aside to free its name for the folder. The
                           // project then holds the files 0.txt and 2.txt, which keeps the count
                           // at 2 and makes the pass look for 1.txt, where it meets the folder.
                           QFile::rename(r.paths().positionFile(7, 1),
                                         r.paths().positionFile(7, 2));
                           QDir().mkpath(r.paths().positionFile(7, 1));
                       },
                       "1.txt is a folder, where a position file was expected", 1, 2},

        BadProjectCase{"latitude beyond the largest real",
                       [](auto& r) { second(r, withLine(796, "1e400")); },
                       "1.txt, line 797: \"1e400\" is not a finite number", 1, 2},
        BadProjectCase{"angle beyond the largest real",
                       [](auto& r) { second(r, withLine(792, "-1e999")); },
                       "1.txt, line 793: \"-1e999\" is not a finite number", 1, 2},
        BadProjectCase{"UTF-16 text",
                       [](auto& r) {
                           // The little-endian byte-order mark, followed below by each character
                           // with a zero byte after it, which is how UTF-16 stores plain ASCII
                           // text.
                           std::string wide = "\xFF\xFE";
                           for (char ch : lines(799)) {
                               wide.push_back(ch);
                               wide.push_back('\0');
                           }
                           second(r, wide);
                       },
                       "1.txt is UTF-16 text", 1, 2},
        BadProjectCase{"stray desktop.ini",
                       [](auto& r) { r.writeFile("In/7/desktop.ini", "[.ShellClassInfo]\r\n"); },
                       "2.txt does not exist: the project folder holds 3 files", 2, 3},
        BadProjectCase{"gap in the numbering",
                       [](auto& r) {
                           // Leaves 0.txt and 2.txt. Two files are counted, so the numbers 0 and 1
                           // are expected, and the pass stops at 1 although a second file is
                           // there.
                           QFile::rename(r.paths().positionFile(7, 1),
                                         r.paths().positionFile(7, 2));
                       },
                       "1.txt does not exist: the project folder holds 2 files", 1, 2},
        BadProjectCase{"sub-folder in the project folder",
                       [](auto& r) { QDir().mkpath(r.paths().inProject(7) + "/old"); }, nullptr, 2,
                       2},
        BadProjectCase{
            "project folder named with leading zeros",
            [](auto& r) { QDir().rename(r.paths().inProject(7), r.paths().in() + "/007"); },
            "the folder \"007\" is read as project 7", 0, 0},
        BadProjectCase{
            "project folder named with a sign",
            [](auto& r) { QDir().rename(r.paths().inProject(7), r.paths().in() + "/+7"); },
            "the folder \"+7\" is read as project 7", 0, 0}),
    support::CaseName());

// An empty project folder prepares nothing; the picture command then names the
// project folder, not a prepared file the operator never made.
TEST(BadProjects, EmptyProjectFolderIsNamedWhenItsPicturesAreDrawn) {
    support::Rig rig;
    rig.openProject(8);
    QDir().mkpath(rig.root.paths().inProject(8));
    try {
        // The failure has to come from this command, since preparing an empty project is no error
        // in itself.
        rig.workflow.generate(GenerateMode::Apart);
        ADD_FAILURE() << "no failure";
    } catch (const KemdraError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find(displayPath(rig.root.paths().inProject(8)).toStdString() +
                         " holds no position files"),
                  std::string::npos)
            << m;
        // The name of the prepared folder must not turn up in the message, as it would send the
        // operator to the wrong place.
        EXPECT_EQ(m.find("Prepare"), std::string::npos) << m;
    }
    // The refusal must come before a picture is begun, so no canvas file is left behind.
    EXPECT_FALSE(QFileInfo::exists(rig.root.paths().canvas()));
}

TEST(BadProjects, FileVanishingBetweenCountAndReadStopsClearly) {
    // The count is taken before the reading starts; a file deleted meanwhile is
    // reported by its path when its turn comes. The pass reads a few files
    // ahead of the blocks it writes, so the file deleted lies beyond that.
    const int count = int(PreparationPass::kFilesAhead) + 2;
    support::Rig rig;
    rig.openProject(7);
    for (int n = 0; n < count; ++n) rig.root.writePosition(7, n, PositionFixture());
    rig.proc.setProgressSink(nullptr);
    struct Remover : ProgressSink {
        QString victim;
        void progress(ProgressStage, int done, int) override {
            // Acts when the first file is reported done. If kFilesAhead were 3, there would be
            // files 0 to 4: by then 1 to 3 may have been read already, but 4 has not.
            if (done == 1) QFile::remove(victim);
        }
    } remover;
    remover.victim = rig.root.paths().positionFile(7, count - 1);
    rig.proc.setProgressSink(&remover);
    try {
        rig.proc.GenFile();
        FAIL();
    } catch (const KemdraError& e) {
        const std::string name = std::to_string(count - 1) + ".txt does not exist";
        EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
    // The files before the deleted one must all be prepared in full, so the failure costs only the
    // last block.
    EXPECT_EQ(support::readLines(rig.root.paths().preparedFile("000")).size(),
              22u * size_t(count - 1));
}

// A named pipe among the position files (In/7/5.txt made by mkfifo) is counted
// as a file, and every reader of position files comes to it: each refuses it by
// name at once instead of waiting for a writer, holding the work root for ever.
struct PipeCase {
    const char* description;
    std::function<void(support::Rig&)> command;
};

class PositionFileThatIsAPipe : public ::testing::TestWithParam<PipeCase> {};

TEST_P(PositionFileThatIsAPipe, IsRefusedByName) {
    support::Rig rig;
    rig.openProject(7);
    // Files 0 to 4 are good and the pipe takes number 5, so it follows on without a gap and cannot
    // be reported as a missing file.
    for (int n = 0; n < 5; ++n) rig.root.writePosition(7, n, PositionFixture());
    const QString pipePath = rig.root.paths().positionFile(7, 5);
    support::PipeInPlace pipe(pipePath);
    // Where no pipe can be made there is nothing to refuse, so the test is skipped, not failed.
    if (!pipe.made()) GTEST_SKIP() << "no named pipes among files here";
    try {
        GetParam().command(rig);
        ADD_FAILURE() << "no failure";
    } catch (const KemdraError& e) {
        const std::string said = e.what();
        EXPECT_NE(
            said.find(QDir::toNativeSeparators(pipePath).toStdString() + " is not a plain file"),
            std::string::npos)
            << said;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readers, PositionFileThatIsAPipe,
    ::testing::Values(PipeCase{"preparation pass", [](support::Rig& r) { r.proc.GenFile(); }},
                      PipeCase{"listing of one file",
                               [](support::Rig& r) {
                                   // ListFile takes the number of the file to list from the saved
                                   // record, so the record is changed to 5 and saved before the
                                   // call. The other two readers come to the pipe by going through
                                   // the project.
                                   ControlRecord record = r.workflow.state().arrVar;
                                   record[Slot::PositionFile] = 5;
                                   SaveVar(r.root.paths(), record);
                                   r.proc.ListFile();
                               }},
                      PipeCase{"survey track",
                               [](support::Rig& r) { SurveyTrack::read(r.root.paths(), 7); }}),
    support::CaseName());

}  // namespace
