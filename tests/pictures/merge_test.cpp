/*
 * Merges chosen channels into one picture and checks the result by pixel, by file bytes and by the
 * order of disk steps. A test typically builds a project from position fixtures and a control
 * record, runs generate() to get the prepared files and traced pictures, then merges a selection.
 * mergeAlone() works from the selection file in the merge folder, so a test calling it directly
 * must set that folder up first. Failures arrive as a KemdraError or as a recorded message box,
 * and the tests check which one came and what was left on disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <map>

#include "picture_project.h"
#include "pictures/trace_drawing.h"

namespace {

using namespace pictures_test;

// One position file, NoPoz: the dot of duration 400 lies at (400, 320), of 600 at (400, 380).
struct MergeProject : PictureProject {
    // Static, like record(), because both are called while the base class is being initialised,
    // when no member function of the object may be used yet.
    static PositionFixture fixture() {
        PositionFixture fx;
        // The row follows the duration: 200 more units put the dot 60 pixels lower, so 400 and 600
        // land on rows 320 and 380 of one column, and a single pixel tells whether each channel
        // was drawn.
        fx.fields[0][0][0][0] = 400;  // 000, Red
        fx.fields[1][0][1][0] = 600;  // 101, Orange
        return fx;
    }
    static ControlRecord record() {
        ControlRecord r = kControlDefaults;
        r[Slot::Placement] = 1;
        return r;
    }
    explicit MergeProject(const NumberFormat& fmt = NumberFormat('.', ','))
        : PictureProject(fixture(), 1, record(), fmt) {}

    // File name to whole content, so comparing two of these maps shows a file added, removed or
    // altered by even one byte.
    std::map<QString, std::string> pictureFolder() const {
        std::map<QString, std::string> files;
        for (const QString& name : folders::files(paths().picture()))
            files[name] = support::readBytes(paths().picture() + QLatin1Char('/') + name);
        return files;
    }
};

TEST(MergePicture, DrawsTheChosenChannelsOverOneAnother) {
    MergeProject pr;
    pr.generate();
    const auto before = pr.pictureFolder();
    ASSERT_EQ(before.size(), 36u);
    // generate() reported its own progress into the same recorder; without clearing it, those
    // entries would stand before the two of the merge.
    pr.progress.drawing.clear();
    pr.merge({0, 13});
    EXPECT_FALSE(pr.proc().flMer);
    const QImage img = pr.merged();
    ASSERT_EQ(img.size(), QSize(600, 450));
    EXPECT_EQ(rgb(img, 400, 320), rgb(colours::Red));
    EXPECT_EQ(rgb(img, 400, 380), rgb(colours::Orange));
    // Drawn on the canvas as loaded and never cleared.
    EXPECT_EQ(rgb(img, 300, 300), kCanvas);
    EXPECT_EQ(pr.pictureFolder(), before) << "the merge writes nothing in Picture";
    // The exact list also shows that no temporary file stays behind in the merge folder.
    EXPECT_EQ(folders::files(pr.paths().merge()), (QStringList{"7.csv", "Mer.txt", "Pr7.bmp"}));
    // Each pair is the count done and the total, and the total is the number of chosen channels,
    // 2, not all 36.
    EXPECT_EQ(pr.progress.drawing, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_TRUE(pr.rig.sink.boxes.empty());
}

TEST(MergePicture, ReplacesAnOlderMergedPictureAndIgnoresTheClearingSetting) {
    MergeProject pr;
    pr.generate();
    pr.merge({13});
    const QImage orangeOnly = pr.merged();
    // Red is absent here, so the red pixel found after the second merge can only come from that
    // merge and not from the picture it replaced.
    EXPECT_EQ(rgb(orangeOnly, 400, 320), kCanvas);
    // A merged picture left in place (the window empties !Merge, the command need not rely on it).
    pr.set(Slot::AllInOne, 0);
    MergeSelection sel{};
    sel[0] = 1;
    sel[13] = 1;
    SaveMer(pr.paths(), sel);
    pr.mergeAlone();
    const QImage both = pr.merged();
    EXPECT_EQ(rgb(both, 400, 320), rgb(colours::Red));
    EXPECT_EQ(rgb(both, 400, 380), rgb(colours::Orange));
}

TEST(MergePicture, AnyValueOtherThanZeroInTheSelectionChoosesItsChannel) {
    MergeProject pr;
    pr.generate();
    folders::create(pr.paths().merge());
    MergeSelection sel{};
    // The braces above set all other entries to zero, so channel 101 at index 13 is the only one
    // chosen.
    sel[13] = 5;  // a selection file written by hand
    SaveMer(pr.paths(), sel);
    pr.mergeAlone();
    EXPECT_EQ(rgb(pr.merged(), 400, 380), rgb(colours::Orange));
    EXPECT_EQ(rgb(pr.merged(), 400, 320), kCanvas) << "channel 000 was not chosen";
}

TEST(MergePicture, NoChannelChosenWritesOnlyTheCsv) {
    MergeProject pr;
    pr.generate();
    pr.merge({});
    EXPECT_FALSE(QFileInfo::exists(pr.paths().mergedPicture(7)));
    EXPECT_TRUE(QFileInfo::exists(pr.paths().cornerCsv(7)));
    // The recorder was not cleared after generate(), so 36 means one entry per channel from that
    // command and none added by the merge.
    EXPECT_TRUE(pr.progress.drawing.size() == 36u) << "only the picture command reported progress";
}

struct CsvCase {
    char decimal;
    const char* text;
};

// GoogleTest calls this to show the parameter; without it the raw bytes of the struct would be
// printed, among them a pointer that can differ from run to run.
void PrintTo(const CsvCase& c, std::ostream* os) {
    *os << "separator " << c.decimal;
}

class CornerCsv : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CornerCsv, FirstAndLastCoordinatesInTheLocale) {
    const CsvCase& c = GetParam();
    PositionFixture first, middle, last;
    // The navigation fields are given with a dot in both cases; only the number format of the
    // project decides how the CSV writes them.
    first.nav[4] = "55.5";
    first.nav[5] = "37.25";
    last.nav[4] = "55.75";
    last.nav[5] = "37.5";
    // Differs from both ends, so a row taken from the middle file would show up as a wrong first
    // coordinate.
    middle.nav[4] = "1";
    ControlRecord r = kControlDefaults;
    // The second separator must differ from the decimal one, hence a comma beside the dot and a
    // space beside the comma.
    PictureProject pr({first, middle, last}, r,
                      NumberFormat(c.decimal, c.decimal == '.' ? ',' : ' '));
    pr.generate();
    // An older CSV of 500 bytes, far longer than the 32 bytes expected. Writing over it without
    // cutting it short would leave a tail of x and fail the comparison.
    pr.rig.root.writeFile("Project/!Merge/7.csv", std::string(500, 'x'));
    pr.set(Slot::Project, 7);
    MergeSelection none{};
    SaveMer(pr.paths(), none);
    pr.mergeAlone();
    EXPECT_EQ(support::readBytes(pr.paths().cornerCsv(7)), c.text);
}

// The columns are parted by a comma and a space in both cases, so with a decimal comma the same
// character plays two roles: "55,5, 37,25, 1" still holds three columns.
INSTANTIATE_TEST_SUITE_P(Separators, CornerCsv,
                         ::testing::Values(CsvCase{'.', "55.5, 37.25, 1\r\n55.75, 37.5, 2\r\n"},
                                           CsvCase{',', "55,5, 37,25, 1\r\n55,75, 37,5, 2\r\n"}));

// Runs apart from the parameterised tests, whose suite carries the prefix "Separators/", so
// sharing the name CornerCsv causes no clash.
TEST(CornerCsv, SingleFileGivesTheSamePointTwice) {
    PositionFixture only;
    only.nav[4] = "-12.125";
    only.nav[5] = "0.000001";
    PictureProject pr({only});
    pr.generate();
    pr.merge({});
    // The coordinates are read as numbers and written anew, not copied as text: 0.000001 comes out
    // as 1E-06. First and last are the same file, so only the counters 1 and 2 differ.
    EXPECT_EQ(support::readBytes(pr.paths().cornerCsv(7)),
              "-12.125, 1E-06, 1\r\n-12.125, 1E-06, 2\r\n");
}

// --- failures ---

TEST(MergeFailures, CanvasThatCannotBeOpenedStillWritesTheCsv) {
    MergeProject pr;
    pr.generate();
    QFile::remove(pr.paths().canvas());
    // No exception is expected: this failure goes to a message box and the merge carries on to the
    // CSV, unlike the failures in the tests below, which throw and end it.
    pr.merge({0});
    ASSERT_EQ(pr.rig.sink.boxes.size(), 1u);
    const auto& box = pr.rig.sink.boxes[0];
    EXPECT_EQ(box.caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(box.icon, MessageIcon::None);
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Cannot open ") +
                                    QDir::toNativeSeparators(pr.paths().canvas())));
    EXPECT_TRUE(box.text.endsWith(QStringLiteral("\nНе удалось открыть файл")));
    EXPECT_FALSE(QFileInfo::exists(pr.paths().mergedPicture(7)));
    EXPECT_EQ(support::readBytes(pr.paths().cornerCsv(7)), "55.5, 37.25, 1\r\n55.5, 37.25, 2\r\n");
    EXPECT_FALSE(pr.proc().flMer);
}

TEST(MergeFailures, OldMergedPictureThatCannotBeDeletedStopsBeforeTheCsv) {
    MergeProject pr;
    pr.generate();
    folders::create(pr.paths().merge());
    // Must come before SaveMer, or the selection file would be deleted along with the rest.
    folders::deleteFiles(pr.paths().merge());
    // Sets only the first entry, channel 000; the others are zero.
    SaveMer(pr.paths(), MergeSelection{1});
    // Creates Pr7.bmp as a folder with a subfolder in it, so that removing it as an empty folder
    // cannot succeed either.
    QDir().mkpath(pr.paths().mergedPicture(7) + "/held");
    try {
        pr.mergeAlone();
        // FAIL() records the failure and returns from the test; it throws nothing, so the handler
        // below does not see it.
        FAIL();
    } catch (const KemdraError& e) {
        EXPECT_NE(std::string(e.what()).find("Pr7.bmp is a folder"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(pr.proc().flMer);
    EXPECT_FALSE(QFileInfo::exists(pr.paths().cornerCsv(7)));
    EXPECT_TRUE(pr.rig.sink.boxes.empty());
}

TEST(MergeFailures, PreparedFileMissingStopsBeforeTheCsvAndLeavesNormalMode) {
    MergeProject pr;
    pr.generate();
    // Channel 101 comes second in the selection, so channel 000 is already drawn and saved when
    // the missing file is met.
    QFile::remove(pr.paths().preparedFile("101"));
    try {
        pr.merge({0, 13});
        FAIL();
    } catch (const KemdraError& e) {
        EXPECT_NE(std::string(e.what()).find("101.txt: the file does not exist"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(pr.proc().flMer);
    EXPECT_FALSE(QFileInfo::exists(pr.paths().cornerCsv(7)));
    // The first chosen channel was saved before the failure.
    EXPECT_EQ(rgb(pr.merged(), 400, 320), rgb(colours::Red));

    // The next picture command draws in normal mode again.
    pr.generate();
    EXPECT_EQ(folders::files(pr.paths().picture()).size(), 36);
}

TEST(MergeFailures, MissingSelectionFileStopsBeforeDrawing) {
    MergeProject pr;
    pr.generate();
    // The folder exists and is empty, so the exception comes from the missing selection file and
    // not from a missing folder.
    folders::create(pr.paths().merge());
    EXPECT_THROW(pr.mergeAlone(), KemdraError);
    EXPECT_FALSE(pr.proc().flMer);
    EXPECT_TRUE(folders::files(pr.paths().merge()).isEmpty());
}

// --- what Generate drew, set again by the merge ---------------------------------

// The merge sets the pixels that Generate drew of each channel's blocks instead
// of reading them again, but only while what they were drawn from is unchanged:
// after any change between Generate and Merge it writes what a merge that never
// kept them writes.
struct ChangeAfterGenerate {
    const char* description;
    // Runs once, after Generate and before both merges, so the two of them meet the same changed
    // state.
    std::function<void(PictureProject&)> change;
};

class KeptDrawing : public ::testing::TestWithParam<ChangeAfterGenerate> {};

// Twelve files with different durations, so that no two blocks of a channel are alike and a change
// in their order changes the prepared file.
std::vector<PositionFixture> differingFiles() {
    std::vector<PositionFixture> files(12);
    for (size_t n = 0; n < files.size(); ++n) {
        files[n].setAll(15, 1);
        files[n].setAll(0, 300 + 97 * std::int32_t(n));
        // Placed after setAll so that it overrides the value for channel 000 alone: that channel
        // runs from 200 to 640, the others from 300 to 1367.
        files[n].fields[0][0][0][0] = 200 + 40 * std::int32_t(n);
    }
    return files;
}

ControlRecord noPozRecord() {
    ControlRecord r = kControlDefaults;
    // The project number selects the control file that SaveVar writes, so changeSlot() needs it to
    // replace the file of this very project.
    r[Slot::Project] = PictureProject::kProject;
    r[Slot::Placement] = 1;
    return r;
}

// Starts from the record Generate used, so exactly one slot differs. Only the control file is
// written; what is already loaded stays as it was until the file is read again.
void changeSlot(PictureProject& p, Slot slot, std::int32_t value) {
    ControlRecord r = noPozRecord();
    r[slot] = value;
    SaveVar(p.paths(), r);
}

// Merged picture, CSV and what was reported, of a merge of channels 000, 011, 101.
std::string mergeOutcome(PictureProject& p) {
    folders::create(p.paths().merge());
    // Clears what the previous call left, so the second outcome cannot contain files written by
    // the first merge. The selection is saved only afterwards.
    folders::deleteFiles(p.paths().merge());
    MergeSelection chosen{};
    for (int i : {0, 5, 13}) chosen[size_t(i)] = 1;
    SaveMer(p.paths(), chosen);
    p.rig.sink.boxes.clear();
    std::string out;
    try {
        p.mergeAlone();
    } catch (const KemdraError& e) {
        // A failure is part of the outcome: when a prepared file is gone, both ways of merging
        // must fail with the same message.
        out += std::string("thrown: ") + e.what() + "\n";
    }
    for (const auto& b : p.rig.sink.boxes) out += "box: " + b.text.toStdString() + "\n";
    // Whole files are joined on, and a missing one is marked, so it cannot pass for an empty one.
    for (const QString& file : {p.paths().mergedPicture(PictureProject::kProject),
                                p.paths().cornerCsv(PictureProject::kProject)})
        out += QFileInfo::exists(file) ? support::readBytes(file) : std::string("(none)");
    return out;
}

TEST_P(KeptDrawing, MergeWritesWhatAMergeWithoutItWrites) {
    PictureProject pr(differingFiles(), noPozRecord());
    pr.generate();
    GetParam().change(pr);
    pr.proc().keepDrawnLayers(false);
    const std::string drawnAgain = mergeOutcome(pr);
    pr.proc().keepDrawnLayers(true);
    const std::string kept = mergeOutcome(pr);
    // Compared inside EXPECT_TRUE to keep picture bytes out of the report. The first 200
    // characters are enough to show a thrown message or a box, which stand at the front.
    EXPECT_TRUE(kept == drawnAgain) << kept.substr(0, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptDrawing,
    ::testing::Values(
        ChangeAfterGenerate{"nothing", [](PictureProject&) {}},
        ChangeAfterGenerate{"wave velocity",
                            [](PictureProject& p) { changeSlot(p, Slot::Velocity, 3000); }},
        ChangeAfterGenerate{"vertical exaggeration",
                            [](PictureProject& p) { changeSlot(p, Slot::Exaggeration, 3); }},
        ChangeAfterGenerate{"without first duration",
                            [](PictureProject& p) { changeSlot(p, Slot::FirstDuration, 0); }},
        ChangeAfterGenerate{"placement by position counter",
                            [](PictureProject& p) { changeSlot(p, Slot::Placement, 0); }},
        ChangeAfterGenerate{"canvas of another width",
                            [](PictureProject& p) {
                                changeSlot(p, Slot::Width, 500);
                                // The new width has to be loaded from the control file before the
                                // canvas is created from it.
                                p.proc().ReadVar();
                                p.proc().CreateBmp8();
                            }},
        ChangeAfterGenerate{"prepared file's blocks in reverse order, same size",
                            [](PictureProject& p) {
                                const QString path = p.paths().preparedFile("000");
                                const std::string text = support::readBytes(path);
                                std::vector<std::string> blocks;
                                size_t at = 0;
                                while (at < text.size()) {
                                    size_t end = at;
                                    // Moves past 22 line ends, the lines of one block. If fewer
                                    // remain, the search yields npos and the block takes the rest
                                    // of the text, so the outer loop still advances and ends.
                                    for (int k = 0; k < 22 && end != std::string::npos; ++k) {
                                        end = text.find('\n', end);
                                        if (end != std::string::npos) ++end;
                                    }
                                    if (end == std::string::npos) end = text.size();
                                    blocks.push_back(text.substr(at, end - at));
                                    at = end;
                                }
                                std::string reversed;
                                for (auto b = blocks.rbegin(); b != blocks.rend(); ++b)
                                    reversed += *b;
                                // Equal size and different content: a comparison by file size
                                // alone would miss this change. A failed ASSERT leaves only this
                                // lambda, not the test.
                                ASSERT_EQ(reversed.size(), text.size());
                                ASSERT_NE(reversed, text);
                                QFile f(path);
                                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                                // The file is closed when f goes out of scope at the end of the
                                // lambda, so the merges read the complete new content.
                                f.write(reversed.data(), qint64(reversed.size()));
                            }},
        ChangeAfterGenerate{
            "prepared file deleted",
            [](PictureProject& p) { QFile::remove(p.paths().preparedFile("101")); }}),
    support::CaseName());

// The merged picture is saved once per chosen channel, each save replacing
// the one before; only the last reaches the disk before the merge goes on
// (the file flushed, then its folder), and the corner CSV after it.
struct FlushCase {
    std::string description;
    // Must not be empty, since the test marks the last save, and must include 0 and 13, whose dots
    // are looked up in the final picture.
    std::vector<int> chosen;
    bool oldMergedPicture;  // a merged picture of an earlier merge is there
};

class MergeFlushes : public ::testing::TestWithParam<FlushCase> {};

TEST_P(MergeFlushes, OnlyTheLastSaveOfTheMergedPictureAndTheCsvAreFlushed) {
    using filesteps::Step;
    MergeProject pr;
    pr.generate();
    if (GetParam().oldMergedPicture) pr.merge({5});
    const QString picture = QDir::cleanPath(pr.paths().mergedPicture(PictureProject::kProject));
    const QString csv = QDir::cleanPath(pr.paths().cornerCsv(PictureProject::kProject));
    const QString folder = QDir::cleanPath(pr.paths().merge());
    std::vector<support::StepWatch::Seen> seen;
    {
        // Watches the merge under test only: generate() and the earlier merge are over, and the
        // steps are copied out before the watch ends.
        support::StepWatch watch;
        pr.merge(GetParam().chosen);
        seen = watch.seen;
    }
    ASSERT_TRUE(pr.rig.sink.boxes.empty());
    // Whether the temporary file that took each name was flushed, in order.
    std::vector<bool> pictureSaves, csvSaves;
    // Belongs to the temporary file being written: Create clears it, Sync sets it, Rename reads
    // it. Create then Rename gives false; Create, Sync, Rename gives true.
    bool synced = false;
    int lastPictureRename = -1, folderFlushAfter = -1, removals = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        const QString path = QDir::cleanPath(seen[i].path);
        switch (seen[i].step) {
            case Step::Create:
                synced = false;
                break;
            case Step::Sync:
                synced = true;
                break;
            case Step::Rename:
                if (path == picture) {
                    pictureSaves.push_back(synced);
                    lastPictureRename = int(i);
                    // A folder flush seen before this rename does not cover it, so the search
                    // starts again after each save.
                    folderFlushAfter = -1;
                }
                if (path == csv) csvSaves.push_back(synced);
                break;
            case Step::Remove:
                if (path == picture) ++removals;
                break;
            case Step::SyncFolder:
                if (path == folder && lastPictureRename >= 0 && folderFlushAfter < 0)
                    folderFlushAfter = int(i);
                break;
            default:
                break;
        }
    }
    // Only the last save is flushed: two channels give false, true, and 36 channels give 35 times
    // false and then true.
    std::vector<bool> expected(GetParam().chosen.size(), false);
    expected.back() = true;
    EXPECT_EQ(pictureSaves, expected);
    EXPECT_EQ(csvSaves, std::vector<bool>{true});
    // Deleted before each save but the first of a merge that found none.
    EXPECT_EQ(removals, int(GetParam().chosen.size()) - (GetParam().oldMergedPicture ? 0 : 1));
    // Without a folder flush after the last rename the value is still -1, which fails here too.
    EXPECT_GT(folderFlushAfter, lastPictureRename) << "the folder is flushed after the last save";
    // The k-th save held the first k channels: the last holds every one.
    const QImage img = pr.merged();
    EXPECT_EQ(rgb(img, 400, 320), rgb(colours::Red));
    EXPECT_EQ(rgb(img, 400, 380), rgb(colours::Orange));
}

std::vector<int> allChannels() {
    std::vector<int> all(36);
    for (int i = 0; i < 36; ++i) all[size_t(i)] = i;
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Selections, MergeFlushes,
    ::testing::Values(FlushCase{"two channels over an old picture", {0, 13}, true},
                      FlushCase{"two channels first merge", {0, 13}, false},
                      FlushCase{"every channel", allChannels(), true}),
    support::CaseName());

// The 36 traced pictures are each replaced whole as they are saved, in channel
// order, and all flushed to the disk, their folder after them, before the
// picture command ends.
TEST(TracedPictureFlushes, EveryPictureIsOnTheDiskWhenGenerateEnds) {
    using filesteps::Step;
    MergeProject pr;
    std::vector<support::StepWatch::Seen> seen;
    {
        support::StepWatch watch;
        pr.generate();
        seen = watch.seen;
    }
    ASSERT_TRUE(pr.rig.sink.boxes.empty());
    const QString folder = QDir::cleanPath(pr.paths().picture());
    std::vector<QString> renamed;
    // Positions in the recorded steps; a later step on the same path overwrites the earlier one,
    // so the last position counts.
    std::map<QString, int> renamedAt, syncedAt;
    int folderAt = -1;
    for (size_t i = 0; i < seen.size(); ++i) {
        const QString path = QDir::cleanPath(seen[i].path);
        if (seen[i].step == Step::Rename && path.startsWith(folder + "/")) {
            renamed.push_back(path);
            renamedAt[path] = int(i);
        }
        // Recorded under the picture's final name, so this is a flush made after the rename,
        // whereas the merged picture is flushed as a temporary file before it.
        if (seen[i].step == Step::Sync && path.startsWith(folder + "/")) syncedAt[path] = int(i);
        if (seen[i].step == Step::SyncFolder && path == folder) folderAt = int(i);
    }
    std::vector<QString> expected;
    for (const char* code : Namearr)
        expected.push_back(QDir::cleanPath(pr.paths().tracedPicture(code)));
    EXPECT_EQ(renamed, expected);  // saved in channel order
    for (const QString& picture : expected) {
        // Checked first because operator[] would insert a missing picture with position 0 and hide
        // that it was never flushed.
        ASSERT_TRUE(syncedAt.count(picture)) << picture.toStdString() << " was never flushed";
        EXPECT_GT(syncedAt[picture], renamedAt[picture]) << picture.toStdString();
#ifndef _WIN32
        // Since folderAt is the last flush of the folder, this holds only if that flush follows
        // the flush of every picture.
        EXPECT_GT(folderAt, syncedAt[picture]) << "the folder is flushed after the pictures";
#endif
    }
}

}  // namespace
