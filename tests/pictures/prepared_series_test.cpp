/*
 * Checks the blocks a pass keeps as numbers against the prepared text files written by the same
 * pass. The comparison suite runs one survey twice in separate work roots, once with the series
 * and once with it dropped, and expects equal pictures, last block and failure text. Another test
 * reads both sources side by side, block by block, without drawing. The last one fills a series by
 * hand beyond its memory budget and checks which channels remain and that a remaining one still
 * reads back correctly.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demo_survey.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "pictures/block_feed.h"
#include "processor/processor.h"
#include "records/channel_codes.h"
#include "test_support.h"

// The picture command right after a pass draws from the pass's blocks as
// numbers; whatever it draws from, it draws the same pictures and fails the
// same way as when it reads the prepared files back.
namespace {

constexpr int kProject = 5;

struct SeriesCase {
    std::string description;
    char decimal;
    // Changes the survey (or what the pass left) before the pictures are drawn.
    std::function<void(support::Rig&)> arrange;
    std::function<void(support::Rig&)> afterPass;
};

// The pictures, the last block drawn and the failure, of a picture command.
struct Drawn {
    std::vector<std::string> pictures;
    std::vector<double> lastBlock;
    std::string failure;
    bool operator==(const Drawn&) const = default;
};

// Runs pass, change and picture command in a rig of its own, so two calls share no files. The
// order matters: arrange acts before the pass, afterPass between the pass and the drawing.
Drawn draw(const SeriesCase& c, bool fromSeries, bool* seriesKept = nullptr) {
    support::Rig rig(NumberFormat(c.decimal, c.decimal == '.' ? ',' : ' '));
    rig.openProject(kProject);
    writeDemoSurvey(rig.root.path(), kProject, 30, 7);
    c.arrange(rig);
    Drawn d;
    // A KemdraError from either command becomes part of the result, so failing cases can be
    // compared as well. The last block then stays empty.
    try {
        PassResult pass = rig.proc.GenFile();
        if (seriesKept) *seriesKept = pass.series != nullptr;
        // Without the series, GenPicture has only the prepared files to draw from.
        if (!fromSeries) pass.series.reset();
        c.afterPass(rig);
        const DrawingResult drawn = rig.proc.GenPicture(std::move(pass));
        d.lastBlock.assign(std::begin(drawn.block.Datearr), std::end(drawn.block.Datearr));
    } catch (const KemdraError& e) {
        d.failure = e.what();
    }
    // Read after a failure too, so the pictures saved before it are compared as well.
    for (const char* code : Namearr)
        d.pictures.push_back(support::readBytes(rig.root.paths().tracedPicture(code)));
    // Errors shown in a box join the thrown ones in one string, so a failure reported differently
    // by the two runs shows up as a difference.
    for (const auto& box : rig.sink.boxes) d.failure += box.text.toStdString();
    // The work roots differ: their paths, in either notation, are taken out.
    for (const QString& root : {rig.root.path(), QDir::toNativeSeparators(rig.root.path())}) {
        const std::string text = root.toStdString();
        // Searches from the start after each replacement; this ends because "<root>" does not
        // contain the path.
        for (size_t at; (at = d.failure.find(text)) != std::string::npos;)
            d.failure.replace(at, text.size(), "<root>");
    }
    return d;
}

void nothing(support::Rig&) {}

class PreparedSeriesDrawing : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(PreparedSeriesDrawing, DrawsWhatTheFilesDraw) {
    const SeriesCase& c = GetParam();
    const Drawn fromFiles = draw(c, false);
    const Drawn fromSeries = draw(c, true);
    EXPECT_EQ(fromSeries.failure, fromFiles.failure) << c.description;
    EXPECT_EQ(fromSeries.lastBlock, fromFiles.lastBlock) << c.description;
    EXPECT_TRUE(fromSeries.pictures == fromFiles.pictures) << c.description;
    // Two runs that drew nothing would also compare equal. This holds for the failing cases too:
    // the first picture must be saved before the run stops.
    EXPECT_FALSE(fromFiles.pictures[0].empty()) << c.description << ": nothing was drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreparedSeriesDrawing,
    ::testing::Values(SeriesCase{"demo survey", '.', nothing, nothing},
                      SeriesCase{"decimal comma", ',', nothing, nothing},
                      SeriesCase{"without first duration, no placement", '.',
                                 [](support::Rig& r) {
                                     // Starts from the record in force and changes two slots, so
                                     // the other settings stay as the rig set them.
                                     ControlRecord rec = r.workflow.state().arrVar;
                                     rec[Slot::FirstDuration] = 1;
                                     rec[Slot::Placement] = 1;
                                     r.handOver(rec);
                                 },
                                 nothing},
                      SeriesCase{"a prepared file changed after the pass", '.', nothing,
                                 [](support::Rig& r) {
                                     const QString f = r.root.paths().preparedFile("013");
                                     std::string text = support::readBytes(f);
                                     // Old and new text are both five characters, so the file
                                     // keeps its length and only its content tells that it
                                     // changed. Were the pattern absent, replace would throw
                                     // out_of_range rather than leave the file as it was.
                                     text.replace(text.find("\r\n1\r\n"), 5, "\r\n9\r\n");
                                     support::writeBytes(f, text);
                                 }},
                      SeriesCase{"a prepared file gone after the pass", '.', nothing,
                                 [](support::Rig& r) {
                                     // Drawing from the series must report the missing file just
                                     // as reading it would.
                                     QFile::remove(r.root.paths().preparedFile("102"));
                                 }}),
    support::CaseName());

TEST(PreparedSeries, GivesTheValuesTheFilesGiveBack) {
    support::Rig rig;
    rig.openProject(kProject);
    writeDemoSurvey(rig.root.path(), kProject, 50, 3);
    const PassResult pass = rig.proc.GenFile();
    ASSERT_TRUE(pass.series);
    for (int i = 0; i < 36; ++i) {
        const QString path = rig.root.paths().preparedFile(Namearr[size_t(i)]);
        // The series must accept the file as the pass left it before the values are worth
        // comparing.
        ASSERT_TRUE(pass.series->matches(i, path));
        BlockFeed file(path, 50, rig.proc.format());
        PreparedSeries::Feed numbers(*pass.series, i);
        for (int n = 0; n < 50; ++n) {
            double want[22], got[22];
            file.next(want);
            numbers.next(got);
            for (int k : {int(Block::Channel), int(Block::DifPoz), int(Block::CornerZ)})
                ASSERT_EQ(got[k], want[k]) << Namearr[size_t(i)] << " block " << n << " line " << k;
            // A pair takes two lines, hence the + 1 to include the second half of the last pair.
            for (int k = Block::FirstPair; k <= Block::LastPair + 1; ++k)
                ASSERT_EQ(got[k], want[k]) << Namearr[size_t(i)] << " block " << n << " line " << k;
            // The last block is handed back by the picture command, so here all 22 lines must
            // agree, not just those compared above.
            if (n == 49) {
                for (int k = 0; k < 22; ++k) ASSERT_EQ(got[k], want[k]) << "last block, line " << k;
            }
        }
    }
}

}  // namespace

namespace {

TEST(PreparedSeries, BeyondItsBudgetGivesUpTheLastChannelsFirst) {
    const NumberFormat fmt('.', ',');
    // Six bytes a block, in pieces of room.
    constexpr int kPositions = 12000;
    // Rounded up to whole pieces: 6 * 12000 = 72000 bytes for one channel, plus whatever fills its
    // last piece.
    constexpr std::size_t kPieces =
        (6 * kPositions + PreparedSeries::kPiece - 1) / PreparedSeries::kPiece;
    // 18 channels' worth of pieces is half of the 36 that are fed in.
    constexpr std::size_t kRoom =
        std::size_t(kPositions) * 24 + 18 * kPieces * PreparedSeries::kPiece;
    // Room for the positions and about half the channels' blocks.
    PreparedSeries series(fmt, kPositions, kRoom);
    NavValues nav = {0, 0, 0, 0, 55.5, 37.25, 0};
    std::int32_t record[22] = {};
    for (int n = 0; n < kPositions; ++n) {
        ASSERT_TRUE(series.addPosition(nav));
        for (int i = 0; i < 36; ++i) {
            // Durations rise by 7 from block to block: channel 0 gets 1000, 1007, 1014 and so on
            // in field 0.
            for (int k = 0; k < 10; k += 2) record[k] = 1000 + 7 * n + 100 * k + i;
            series.addBlock(i, n, 1, record);
        }
    }
    ASSERT_TRUE(series.usable());
    EXPECT_TRUE(series.holds(0));
    EXPECT_FALSE(series.holds(35));
    int held = 0;
    for (int i = 0; i < 36; ++i) {
        held += series.holds(i);
        // Once one channel has been given up, no later one may still be held.
        if (i > 0) {
            EXPECT_LE(series.holds(i), series.holds(i - 1)) << "the first ones stay";
        }
    }
    EXPECT_GT(held, 0);
    EXPECT_LT(held, 36);
    EXPECT_LE(series.bytes(), kRoom);
    // What it holds is whole: channel 0's durations come back from their differences.
    PreparedSeries::Feed feed(series, 0);
    double v[22];
    // Stops before the last block, so this loop compares only the blocks ahead of it.
    for (int n = 0; n < kPositions - 1; ++n) {
        feed.next(v);
        ASSERT_EQ(v[Block::FirstPair], double(1000 + 7 * n)) << n;  // at angle 0
    }
}

}  // namespace
