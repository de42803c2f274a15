/*
 * Checks the text report that ListFile writes for one position file, and that the text editor is
 * then started on it. SetUp saves a record that selects project 7 and file 12, and gives the file
 * values that can be told apart in the report. The test runs once with a point and once with a
 * comma as decimal separator. A last test shows that a failed report starts no editor.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "test_support.h"

namespace {

using support::PositionFixture;

class Listing : public ::testing::TestWithParam<char> {
  protected:
    void SetUp() override {
        const char dp = GetParam();
        // The rig is built here and not as a plain member because its number format depends on the
        // test's parameter.
        rig = std::make_unique<support::Rig>(NumberFormat(dp, dp == '.' ? ',' : ' '));
        rig->openProject(7);
        ControlRecord r = kControlDefaults;
        r[Slot::Project] = 7;
        r[Slot::PositionFile] = 12;
        SaveVar(rig->root.paths(), r);
        // ListFile does not make this folder itself and fails without it, as the last test shows.
        folders::create(rig->root.paths().view());
        PositionFixture fx;
        for (int f = 0; f < 10; ++f) fx.fields[0][0][0][f] = 100 + f;
        for (int f = 10; f < 22; ++f) fx.fields[0][0][0][f] = f * 10;
        fx.fields[0][0][0][11] = -5;
        fx.fields[0][0][0][15] = 42;
        // The spellings differ on purpose: "1e15" must come out as 1E+15, which shows that numbers
        // are formatted anew and not copied.
        fx.nav = {"12.5", "-3", "101325", "1E-05", "55.75", "37.5", "1e15"};
        rig->root.writePosition(7, 12, fx);
    }
    std::unique_ptr<support::Rig> rig;
};

TEST_P(Listing, WritesTheReportLineByLineAndOpensTheEditor) {
    rig->proc.ListFile();
    const QString report = rig->root.paths().listingFile(12);
    const auto lines = support::readLines(report);
    ASSERT_EQ(lines.size(), 983u);
    const std::string sep(1, GetParam());
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "Input file"},
        {2, ""},
        {3, "Pulses:    0"},
        {4, "Gain:      0"},
        {5, "Channel:   0"},
        {6, "Duration, us:"},
        {7, "100"},
        {16, "109"},
        {17, "Duration:  100"},
        {18, "Count:     -5"},
        {19, "Channel:   120"},
        {20, "Gain:      130"},
        {21, "Pulses:    140"},
        {22, "Position:  42"},
        {23, "Day        160"},
        {28, "Satellites 210"},
        {29, ""},
        {30, "Pulses:    0"},
        {32, "Channel:   1"},
        {327, "Pulses:    1"},
        {975, "CornerZ, deg    = 12" + sep + "5"},
        {976, "DirectionN, deg = -3"},
        {977, "Pressure, Pa    = 101325"},
        {978, "Height, m       = 1E-05"},
        {979, "Latitude        = 55" + sep + "75"},
        {980, "Longitude       = 37" + sep + "5"},
        {981, "Altitude, m     = 1E+15"},
        {982, ""},
        {983, "End of file"},
    };
    for (const auto& [n, text] : expected) EXPECT_EQ(lines[n - 1], text) << "line " << n;
    for (int n = 8; n <= 15; ++n)
        EXPECT_EQ(lines[n - 1], std::to_string(100 + n - 7)) << "line " << n;
    const std::string bytes = support::readBytes(report);
    // "End of file" has 11 characters and its line end 2, hence 13.
    EXPECT_EQ(bytes.substr(bytes.size() - 13), "End of file\r\n");
    EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1);

    ASSERT_EQ(rig->launcher.starts.size(), 1u);
    EXPECT_EQ(rig->launcher.starts[0].program, OutsideProgram::TextEditor);
    EXPECT_EQ(rig->launcher.starts[0].path,
              QDir::toNativeSeparators(QFileInfo(report).absoluteFilePath()));

    // A second run must replace the report with the same bytes, not append to it, and leave no
    // other file beside it.
    rig->proc.ListFile();
    EXPECT_EQ(support::readBytes(report), bytes);
    EXPECT_EQ(folders::files(rig->root.paths().view()), QStringList{"12.txt"});
}

INSTANTIATE_TEST_SUITE_P(Separators, Listing, ::testing::Values('.', ','));

TEST(ListingFailures, MissingViewFolderStopsBeforeTheEditor) {
    support::Rig rig;
    rig.openProject(1);
    rig.root.writePosition(1, 0, PositionFixture());
    EXPECT_THROW(rig.proc.ListFile(), KemdraError);
    EXPECT_TRUE(rig.launcher.starts.empty());
}

}  // namespace
