// Reading a picture back by the drawing rules: which position a column is,
// what depth a row stands for, and where each dot lies, checked by hand on the
// worked example and against the pixels the real drawing set.

#include "pictures/picture_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "picture_project.h"
#include "pictures/block_feed.h"
#include "records/channel_codes.h"

using namespace pictures_test;

namespace {

ControlRecord noPoz() {
    ControlRecord r = kControlDefaults;
    r[Slot::Placement] = 1;
    return r;
}

PositionFixture dotBelow() {
    PositionFixture fx;
    fx.setAll(0, 400);  // one echo of 400 µs; the angle of 180 degrees puts it below
    return fx;
}

// Reads a channel's prepared file back into one block per position file, in file order. The block
// count and the number format both come from the project, so the file is parsed as it was written.
// Call it only after generate(): drawn() throws std::logic_error until a Generate has drawn.
std::vector<PictureGeometry::PreparedBlock> blocksOf(PictureProject& pr, const char* code) {
    std::vector<PictureGeometry::PreparedBlock> blocks(size_t(pr.drawn().pass->counters.numFiles));
    BlockFeed feed(pr.paths().preparedFile(code), pr.drawn().pass->counters.numFiles, pr.proc().format());
    for (auto& b : blocks) feed.next(b.data());
    return blocks;
}

// Builds the geometry from the settings and the two counters of the pass, not from the scale the
// drawing reports. That keeps the comparison with drawn().scale a real check. Like blocksOf, it
// needs an earlier generate().
PictureGeometry geometryOf(PictureProject& pr) {
    const ControlRecord& r = pr.rig.workflow.state().arrVar;
    return PictureGeometry(r, r[Slot::Width], r[Slot::Height], pr.drawn().pass->counters.numFiles,
                           pr.drawn().pass->counters.nowpoz);
}

// The worked example: NoPoz, 58 files, x0 = 10, y0 = 200, 20 pixels a metre.
class ReadBack : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come first: the geometry and the blocks are both taken from the last Generate's
        // drawing.
        pr.generate();
        track = geometry().trace(0, blocksOf(pr, "000"));
    }
    PictureGeometry geometry() { return geometryOf(pr); }
    PictureProject pr{dotBelow(), 58, noPoz()};
    std::vector<PictureGeometry::Step> track;
};

TEST_F(ReadBack, TheScaleIsTheDrawingsOwn) {
    const PictureGeometry g = geometry();
    // The scale values are compared without a tolerance, so the geometry has to arrive at the same
    // results as the drawing, not merely close ones.
    EXPECT_EQ(g.maxpoz(), pr.drawn().scale.maxpoz);
    EXPECT_EQ(g.steppic(), pr.drawn().scale.steppic);
    EXPECT_EQ(g.stepperm(), pr.drawn().scale.stepperm);
    EXPECT_EQ(g.picpermkc(), pr.drawn().scale.picpermkc);
    EXPECT_EQ(g.stepym(), pr.drawn().scale.stepym);
    EXPECT_EQ(g.x0(), 10);
    EXPECT_EQ(g.y0(), 200);
    // In pixels: 2.9 m between ticks at 20 pixels a metre is 58. That it equals the number of
    // files here is a coincidence.
    EXPECT_EQ(g.tickSpacing(), 58);
}

struct ColumnCase {
    const char* what;
    int column;
    std::size_t position;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one ReadBack already has.
class Columns : public ReadBack, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(Columns, AColumnIsTheNearestPosition) {
    ASSERT_EQ(track.size(), 58u);
    EXPECT_EQ(PictureGeometry::nearestPosition(track, GetParam().column), GetParam().position)
        << GetParam().what;
}

// Positions stand 10 columns apart from column 20, so the last is at 20 + 57 x 10 = 590. Column 25
// is 5 away from both 20 and 30 and goes to the earlier; 26 is 6 from one and 4 from the other.
// Columns beyond either end give the end position. The names use the index because test names may
// not hold spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, Columns,
                         ::testing::Values(ColumnCase{"the first position's column", 20, 0},
                                           ColumnCase{"left of the first", 0, 0},
                                           ColumnCase{"nearer the first", 24, 0},
                                           ColumnCase{"half way: the earlier", 25, 0},
                                           ColumnCase{"nearer the second", 26, 1},
                                           ColumnCase{"the last position's column", 590, 57},
                                           ColumnCase{"right of the last", 599, 57}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

struct RowCase {
    const char* what;
    int row;
    double metres;
};

class Rows : public ReadBack, public ::testing::WithParamInterface<RowCase> {};

TEST_P(Rows, ARowIsADepthBelowTheReferenceLine) {
    const auto depth = geometry().depthAt(GetParam().row);
    ASSERT_TRUE(depth.has_value());
    // A row is 1 / 20 = 0.05 m high, so the tolerance is a tenth of a row. It is needed for the
    // echo: row 206 reads as 6 / 20 = 0.3 m, while the echo's exact depth is 0.29925 m.
    EXPECT_NEAR(*depth, GetParam().metres, 0.005) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Cases, Rows,
                         ::testing::Values(RowCase{"the reference line", 200, 0.0},
                                           // velocity x duration / 2 = 1500 x 399 µs / 2 = 0.299 m
                                           RowCase{"the dot of the 399 µs echo", 206,
                                                   1500 * 399e-6 / 2},
                                           RowCase{"the lowest tick, 4 x 2.9 m below", 432, 11.6},
                                           RowCase{"the highest tick, 3 x 2.9 m above", 26, -8.7}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(ReadBack, TheDepthTicksAreThoseDrawnWithTheirDepths) {
    std::vector<int> rows;
    for (const PictureGeometry::Tick& t : geometry().depthTicks()) {
        rows.push_back(t.row);
        // The integer division gives the tick's whole number from the reference line, negative
        // above it: row 142 gives -1 and so -2.9 m. It would truncate a row that is off the
        // 58-pixel grid, which the comparison of the rows below catches.
        EXPECT_NEAR(t.metres, (t.row - 200) / 58 * 2.9, 1e-9) << t.row;
    }
    // The order counts too: the reference line, then upwards from it, then downwards.
    EXPECT_EQ(rows, (std::vector<int>{200, 142, 84, 26, 258, 316, 374, 432}));
    // Each of them is black on the left edge of the picture.
    const QImage img = pr.picture("000");
    for (int row : rows) EXPECT_EQ(rgb(img, 6, row), 0u) << row;
}

TEST_F(ReadBack, EachPositionHasItsDotBoxSixRowsBelowIt) {
    for (std::size_t n = 0; n < track.size(); ++n) {
        EXPECT_EQ(track[n].at, QPoint(20 + 10 * int(n), 200)) << n;
        // Stops the test before dots[0] is read from an empty list.
        ASSERT_EQ(track[n].dots.size(), 1u) << n;
        EXPECT_EQ(track[n].dots[0].box, QPoint(20 + 10 * int(n), 206)) << n;
        EXPECT_EQ(track[n].dots[0].line, 12);
    }
}

// The real drawing, read back: every dot box of the geometry shows the
// channel's colour, and every pixel of a channel's colour is some dot's.
struct DrawnCase {
    const char* what;
    ControlRecord settings;
    bool merge;
};

class Drawn : public ::testing::TestWithParam<DrawnCase> {};

// Checks both directions for each channel. Going from dots to pixels finds a dot the geometry
// misplaces; going from pixels to dots finds one it leaves out.
TEST_P(Drawn, TheDotsLieWhereTheDrawingPutThem) {
    const DrawnCase& c = GetParam();
    std::vector<PositionFixture> files;
    for (int n = 0; n < 12; ++n) files.push_back(support::positionAt(n));
    PictureProject pr(files, c.settings);
    pr.generate();
    // These indices must match those in the channel list below, which pairs each with its code and
    // colour.
    if (c.merge) pr.merge({0, 13});
    // One geometry serves the single picture and the merged one, so the merge case also shows that
    // merging keeps the scale and the origin.
    const PictureGeometry g = geometryOf(pr);
    struct Channel {
        const char* code;
        int index;
        QRgb colour;
    };
    // Kept in drawing order: the check of the dots' colour relies on the last entry being the
    // channel drawn on top.
    std::vector<Channel> channels = {{"000", 0, colours::Red}};
    if (c.merge) channels.push_back({"101", 13, colours::Orange});
    const QImage img = c.merge ? pr.merged() : pr.picture("000");
    for (const Channel& ch : channels) {
        const auto track = g.trace(ch.index, blocksOf(pr, ch.code));
        ASSERT_EQ(track.size(), 12u);
        int dots = 0;
        for (const auto& step : track)
            for (const auto& dot : step.dots) {
                ++dots;
                // A later channel may cover an earlier one's dot, and the
                // position's marker, drawn after its dots, may cover a dot close
                // to the track; nothing else.
                const QRgb at =
                    img.rect().contains(dot.box) ? rgb(img, dot.box.x(), dot.box.y()) : 0;
                // Compares addresses, so ch has to stay a reference into the vector. Dots of an
                // earlier channel are only counted here; their pixels are still checked below. A
                // dot outside the picture was given 0 above and passes as black.
                if (&ch == &channels.back())
                    EXPECT_TRUE(at == rgb(ch.colour) || at == 0)
                        << c.what << ": " << ch.code << " dot at " << dot.box.x() << ","
                        << dot.box.y();
            }
        // More dots than the 12 positions, so at least one position has several and the loops
        // above cannot pass on an empty track.
        EXPECT_GT(dots, 12) << c.what;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                // Works only while nothing else in the picture, such as the ticks or the markers,
                // uses a channel's colour.
                if (rgb(img, x, y) != rgb(ch.colour)) continue;
                bool covered = false;
                for (const auto& step : track)
                    for (const auto& dot : step.dots)
                        covered = covered || PictureGeometry::covers(dot.box, QPoint(x, y));
                EXPECT_TRUE(covered) << c.what << ": " << ch.code << " pixel " << x << "," << y;
            }
    }
}

// Placement stays at its default, which is the Poz one. A TrackScale of 0 is the value that
// applies Y* to the track as well.
ControlRecord pozScaled() {
    ControlRecord r = kControlDefaults;
    r[Slot::Exaggeration] = 2;
    r[Slot::TrackScale] = 0;
    r[Slot::Width] = 700;
    return r;
}

ControlRecord withoutFirst() {
    ControlRecord r = noPoz();
    // generate() looks up the entry whose AllInOne and FirstDuration match the record, so this
    // value also decides which Generate runs.
    r[Slot::FirstDuration] = 0;
    // Unlike the worked example's 1500, so a geometry that ignored the setting would fail: an echo
    // of 399 µs lies at 900 x 399e-6 / 2 = 0.18 m instead of 0.299 m.
    r[Slot::Velocity] = 900;
    return r;
}

INSTANTIATE_TEST_SUITE_P(Cases, Drawn,
                         ::testing::Values(DrawnCase{"Poz, track scaled, Y* 2", pozScaled(), false},
                                           DrawnCase{"NoPoz without the first duration",
                                                     withoutFirst(), false},
                                           DrawnCase{"a merge of 000 and 101", noPoz(), true}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
