/*
 * Checks the small text files under the project folder through the functions that write and read
 * them: the control record, the presets and the merge selection, plus the table that orders
 * channel codes. Tests usually save a record or plant raw text, then compare bytes, slots or the
 * error raised. A file with too few lines yields zeros for the rest, while a bad line throws and
 * leaves the entries from that line on as they were. Each test builds its own rig or work root, so
 * none relies on another's files.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "records/channel_codes.h"
#include "records/control_record.h"
#include "records/merge_selection.h"
#include "records/presets.h"
#include "test_support.h"

namespace {

using support::readBytes;

// The index is 12p + 4g + c, with p and g from 0 to 2 and c from 0 to 3. Codes all have three
// digits, so comparing them as text gives the same order as comparing indices; a code of another
// length would break that.
TEST(ChannelCodes, IndexOrderIsTextOrderAndFollowsTheDigits) {
    for (int n = 0; n < 36; ++n) {
        const int p = n / 12, g = (n / 4) % 3, c = n % 4;
        EXPECT_EQ(std::string(Namearr[n]),
                  std::to_string(p) + std::to_string(g) + std::to_string(c));
        EXPECT_EQ(channelIndex(p, g, c), n);
        if (n > 0) {
            EXPECT_LT(std::string(Namearr[n - 1]), std::string(Namearr[n]));
        }
    }
    // 17 = 12 + 4 + 1 and 19 = 12 + 4 + 3, spelled out by hand so that an error shared by the
    // table and the loop's arithmetic still shows.
    EXPECT_STREQ(Namearr[17], "111");  // p 1, g 1, c 1
    EXPECT_STREQ(Namearr[19], "113");
}

TEST(ControlFile, WritesTwelveLinesAndReadsThemBack) {
    support::Rig rig;
    rig.openProject(7);
    ControlRecord r = kControlDefaults;
    r[Slot::Project] = 7;
    r[Slot::Velocity] = 1600;
    r[Slot::Placement] = -1;
    SaveVar(rig.root.paths(), r);
    // One slot a line in slot order, each ended by CR LF, the last included. Lines not set above
    // come from kControlDefaults, so a changed default changes this text too.
    EXPECT_EQ(readBytes(rig.root.paths().controlFile(7)),
              "7\r\n1600\r\n50\r\n-1\r\n0\r\n600\r\n450\r\n250\r\n1\r\n0\r\n1\r\n1\r\n");
    rig.proc.ReadVar();
    EXPECT_EQ(rig.proc.Vararr, r);
}

// The window saves the settings as a command starts and the command saves them
// again: the same bytes are written and flushed once, unless the file no longer
// holds them.
TEST(ControlFile, SavedAgainUnchangedOnlyWhenTheFileStillHoldsIt) {
    support::Rig rig;
    rig.openProject(7);
    const QString path = rig.root.paths().controlFile(7);
    ControlRecord r = kControlDefaults;
    r[Slot::Project] = 7;
    SaveVar(rig.root.paths(), r);
    const std::string saved = readBytes(path);
    struct Case {
        const char* description;
        // Runs just before the save, to leave the file alone or to alter or delete it without
        // SaveVar being told.
        std::function<void()> between;
        int velocity;
        // Whether the save must touch the disk: yes when the value differs from the last save, or
        // when the file no longer holds it.
        bool written;
    } cases[] = {
        {"unchanged", [] {}, r[Slot::Velocity], false},
        {"another value", [] {}, 1600, true},
        {"the same again", [] {}, 1600, false},
        {"the file changed meanwhile", [&] { rig.root.writeFile("Project/!Cntr/7.txt", "7\r\n"); },
         1600, true},
        {"the file deleted meanwhile", [&] { QFile::remove(path); }, 1600, true},
    };
    // The order of the cases matters: each starts from the file and the saved value the one before
    // left. "The same again" may skip its write only because 1600 was saved just before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        c.between();
        r[Slot::Velocity] = c.velocity;
        // Made after between(), so that what it sees belongs to the save alone.
        support::StepWatch watch;
        SaveVar(rig.root.paths(), r);
        EXPECT_EQ(!watch.seen.empty(), c.written);
        rig.proc.ReadVar();
        EXPECT_EQ(rig.proc.Vararr, r);
    }
    EXPECT_NE(readBytes(path), saved);
}

struct ControlReadCase {
    const char* description;
    std::string content;
    bool fails;
    ControlRecord expected;  // after the read (also after a failure)
    const char* needle;
};

// TEST_P suites get the instantiation's prefix, as in Cases/ControlReading, which keeps them apart
// from the plain TESTs that use the same suite name below.
class ControlReading : public ::testing::TestWithParam<ControlReadCase> {};

TEST_P(ControlReading, ReadsWhatTheFileHolds) {
    const ControlReadCase& c = GetParam();
    support::Rig rig;
    // A value no case's file contains, so that a slot left alone can be told from one set to 0.
    rig.proc.Vararr.fill(99);
    // The name is always 3.txt, though one case holds 1 on its first line: the project slot comes
    // from the content, not from the name.
    rig.root.writeFile("Project/!Cntr/3.txt", c.content);
    if (c.fails) {
        try {
            rig.proc.ReadVar();
            // Not FAIL(), which would return at once and skip the comparison of the slots below.
            ADD_FAILURE() << c.description;
        } catch (const KemdraError& e) {
            EXPECT_NE(std::string(e.what()).find(c.needle), std::string::npos) << e.what();
        }
    } else {
        rig.proc.ReadVar();
    }
    EXPECT_EQ(rig.proc.Vararr, c.expected) << c.description;
}

// The byte-order mark has a literal of its own because a hex escape takes in every hex digit after
// it: written together, the 3 would become part of the last escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlReading,
    ::testing::Values(ControlReadCase{"five lines: the rest is 0",
                                      "3\r\n1500\r\n50\r\n1\r\n4\r\n",
                                      false,
                                      {3, 1500, 50, 1, 4, 0, 0, 0, 0, 0, 0, 0},
                                      ""},
                      ControlReadCase{"a thirteenth line is ignored",
                                      "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\nrubbish\n",
                                      false,
                                      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                                      ""},
                      ControlReadCase{"bad line 3 fails after slots 0 and 1",
                                      "3\r\n1600\r\n5.5\r\n1\r\n",
                                      true,
                                      {3, 1600, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99},
                                      "line 3: \"5.5\" is not an integer"},
                      ControlReadCase{"empty line",
                                      "3\r\n\r\n",
                                      true,
                                      {3, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99},
                                      "line 2"},
                      ControlReadCase{"byte-order mark and CR ends",
                                      "\xEF\xBB\xBF"
                                      "3\r-4\r",
                                      false,
                                      {3, -4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                      ""}),
    support::CaseName());

TEST(ControlReading, TakesTheFirstFileByNameAndNamesAMissingFolder) {
    support::Rig rig;
    EXPECT_THROW(rig.proc.ReadVar(), KemdraError);
    rig.root.writeFile("Project/!Cntr/8.txt", "8\r\n");
    // First by name means as text: "10.txt" comes before "8.txt", although 10 is the larger
    // number.
    rig.root.writeFile("Project/!Cntr/10.txt", "10\r\n");
    rig.proc.ReadVar();
    EXPECT_EQ(rig.proc.Vararr[Slot::Project], 10);
    // Empties the folder, so the next read has no file to name and its message must name the
    // folder.
    folders::deleteFiles(rig.root.paths().cntr());
    try {
        rig.proc.ReadVar();
        FAIL();
    } catch (const KemdraError& e) {
        EXPECT_NE(std::string(e.what()).find("!Cntr"), std::string::npos) << e.what();
    }
}

// Whatever else lies in the control folder (a file manager's hidden
// ".directory", a note, an editor's backup) is never read as the control
// file, before or after it by name, and opening a project leaves the commands
// working.
struct StrayCase {
    std::string description;
    const char* name;
    const char* content;
};

class StrayInControlFolder : public ::testing::TestWithParam<StrayCase> {};

TEST_P(StrayInControlFolder, IsNeverTakenForTheControlFile) {
    const StrayCase& c = GetParam();
    support::Rig rig;
    rig.openProject(7);
    // Differs from the 1500 a newly opened project has, so the reads below show which state of the
    // control file they met.
    rig.workflow.setSlot(Slot::Velocity, 1700);
    rig.root.writeFile(QStringLiteral("Project/!Cntr/") + QLatin1String(c.name), c.content);
    rig.proc.ReadVar();
    EXPECT_EQ(rig.proc.Vararr[Slot::Project], 7);
    EXPECT_EQ(rig.proc.Vararr[Slot::Velocity], 1700);
    // Opening the project again (as the window does at every double-click)
    // leaves the commands reading the new control file.
    rig.openProject(7);
    rig.proc.ReadVar();
    EXPECT_EQ(rig.proc.Vararr[Slot::Velocity], 1500);
    // Nothing but strays: the folder holds no control file, and says so.
    folders::deleteFiles(rig.root.paths().cntr(), QStringLiteral("7.txt"));
    // Only the stray is left; the read must fail rather than fall back on it.
    try {
        rig.proc.ReadVar();
        ADD_FAILURE() << c.description;
    } catch (const KemdraError& e) {
        EXPECT_NE(std::string(e.what()).find("holds no control file"), std::string::npos)
            << e.what();
    }
}

// The strays sort on both sides of "7.txt": "7.txt~" after it, the others before, so taking either
// the first or the last entry would be caught.
INSTANTIATE_TEST_SUITE_P(
    ControlReading, StrayInControlFolder,
    ::testing::Values(StrayCase{"file manager's folder settings", ".directory",
                                "[Dolphin]\nTimestamp=2024,1,1\n"},
                      StrayCase{"hidden text file first by name", ".0.txt", "[x]\r\n"},
                      StrayCase{"note with a name before the project's", "0notes.txt", "x\r\n"},
                      StrayCase{"editor's backup of the control file", "7.txt~", "x\r\n"},
                      StrayCase{"another extension", "1.bak", "x\r\n"}),
    support::CaseName());

TEST(ControlReading, ControlFileNamesAreProjectNumbersAndTxt) {
    for (const char* name : {"0.txt", "7.txt", "123.txt"})
        EXPECT_TRUE(isControlFileName(QLatin1String(name))) << name;
    // The match is exact and case-sensitive: digits, then ".txt", with nothing before or after. A
    // sign, a capital extension or a temporary file's suffix rules a name out.
    for (const char* name : {".txt", ".7.txt", "7.TXT", "7.txt~", "a7.txt", "-7.txt", "7.txt.tmp",
                             "7.txt.123-0.tmp", "Kemdra.lock"})
        EXPECT_FALSE(isControlFileName(QLatin1String(name))) << name;
}

class PresetsFile : public ::testing::TestWithParam<char> {};

TEST_P(PresetsFile, RoundTripsByteForByte) {
    const char dp = GetParam();
    const NumberFormat fmt(dp, dp == '.' ? ',' : ' ');
    support::WorkRoot root;
    folders::create(root.paths().conf());
    // Only 600.7 and -0.5 have a fraction, so only their lines show the decimal mark: "600,7" and
    // "-0,5" with a comma. Whole numbers are written without one.
    Presets conf = {1600, 40, 800, 500, 300, 2, 1500, 50, 600.7, 450, 250, -0.5};
    SaveConf(root.paths(), fmt, conf);
    const std::string bytes = readBytes(root.paths().presetsFile());
    std::string expected =
        "1600\r\n40\r\n800\r\n500\r\n300\r\n2\r\n1500\r\n50\r\n600.7\r\n450\r\n250\r\n-0.5\r\n";
    if (dp == ',')
        for (char& c : expected)
            if (c == '.') c = ',';
    EXPECT_EQ(bytes, expected);
    Presets back{};
    ReadConf(root.paths(), fmt, back);
    EXPECT_EQ(back, conf);
    SaveConf(root.paths(), fmt, back);
    EXPECT_EQ(readBytes(root.paths().presetsFile()), bytes);
}

INSTANTIATE_TEST_SUITE_P(Separators, PresetsFile, ::testing::Values('.', ','));

TEST(PresetsFile, ShortFileGivesZerosAndBadLineKeepsEarlierEntries) {
    support::WorkRoot root;
    const NumberFormat fmt;
    root.writeFile("Project/!Conf/Conf.txt", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n");
    // Starts from the defaults rather than zeros, so that the six zeros expected below must come
    // from the read.
    Presets conf = kPresetDefaults;
    ReadConf(root.paths(), fmt, conf);
    EXPECT_EQ(conf, (Presets{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));

    root.writeFile("Project/!Conf/Conf.txt", "7\r\n8\r\nabc\r\n");
    conf = kPresetDefaults;
    EXPECT_THROW(ReadConf(root.paths(), fmt, conf), KemdraError);
    EXPECT_EQ(conf[0], 7);
    EXPECT_EQ(conf[1], 8);
    // The default, untouched: reading stopped at "abc", the third line.
    EXPECT_EQ(conf[2], 600);
}

TEST(PresetsFile, MissingFileOrFolderFailsWithItsPath) {
    support::WorkRoot root;
    Presets conf = kPresetDefaults;
    EXPECT_THROW(ReadConf(root.paths(), NumberFormat(), conf), KemdraError);
    EXPECT_EQ(conf, kPresetDefaults);
    // Saving does not create the folder; the round trip above has to make it first.
    EXPECT_THROW(SaveConf(root.paths(), NumberFormat(), conf), KemdraError);
}

TEST(MergeSelectionFile, RoundTripsAndCountsAnyNonZeroAsChosen) {
    support::Rig rig;
    folders::create(rig.root.paths().merge());
    MergeSelection sel{};
    sel[0] = 1;
    sel[17] = 1;
    SaveMer(rig.root.paths(), sel);
    std::string expected;
    for (int i = 0; i < 36; ++i) expected += (i == 0 || i == 17) ? "1\r\n" : "0\r\n";
    EXPECT_EQ(readBytes(rig.root.paths().mergeSelectionFile()), expected);
    rig.proc.ReadMerge();
    EXPECT_EQ(rig.proc.Mergearr, sel);

    rig.root.writeFile("Project/!Merge/Mer.txt", "5\r\n0\r\n1\r\n");
    rig.proc.ReadMerge();
    // The number is kept as read, not reduced to 1, so code asking whether an entry is chosen has
    // to compare with 0, not with 1.
    EXPECT_EQ(rig.proc.Mergearr[0], 5);
    EXPECT_EQ(rig.proc.Mergearr[2], 1);
    EXPECT_EQ(rig.proc.Mergearr[3], 0);

    rig.root.writeFile("Project/!Merge/Mer.txt", "1\r\nx\r\n");
    EXPECT_THROW(rig.proc.ReadMerge(), KemdraError);
}

}  // namespace
