/*
 * Draws traces from small made-up surveys and checks single pixels, rows and columns of the saved
 * pictures against positions worked out by hand. A PictureProject is built from position fixtures
 * and a control record; generate prepares and draws in one go, while the failure tests call
 * prepare and drawPictures apart to damage files in between. Labels are compared with the same
 * texts drawn on the project's own canvas. The groups cover scale and ticks, label texts, the
 * track, dot colours, clearing between pictures, settings without a usable scale, and failures.
 */
#include "pictures/trace_drawing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cmath>
#include <set>

#include "fs/kemdra_error.h"
#include "picture_project.h"

namespace {

using namespace pictures_test;

// Every record carries duration 400 in field 0: projected at the default tilt
// of 180 degrees that is the pair (-399, 0), a dot straight below the track.
PositionFixture dotBelow(std::int32_t duration = 400) {
    PositionFixture fx;
    fx.setAll(0, duration);
    return fx;
}

// With Placement 1 the point moves one step right per position file, whatever the Position field
// holds, which keeps dot columns easy to predict.
ControlRecord noPoz() {
    ControlRecord r = kControlDefaults;
    r[Slot::Placement] = 1;
    return r;
}

// Draws texts on a fresh copy of the project's canvas, for comparing label areas.
QImage reference(const WorkPaths& paths,
                 const std::vector<std::tuple<QString, double, double>>& texts) {
    // Loading the canvas of the same project gives the texts the same background and size, so
    // areas can be compared pixel by pixel.
    DrawingSurface s;
    QString message;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a picture.
    EXPECT_EQ(s.load(paths.canvas(), message), DrawingSurface::Load::Done);
    for (const auto& [text, x, y] : texts) s.text(text, x, y);
    return s.image();
}

// Whether [x0, x1) x [y0, y1) holds the same pixels in both pictures.
bool sameArea(const QImage& a, const QImage& b, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (rgb(a, x, y) != rgb(b, x, y)) return false;
    return true;
}

// Black means exactly 0, so any other colour counts as no tick. The column should cross the ticks
// and miss other black drawing.
std::set<int> blackAlongColumn(const QImage& img, int x) {
    std::set<int> rows;
    for (int y = 0; y < img.height(); ++y)
        if (rgb(img, x, y) == 0) rows.insert(y);
    return rows;
}

std::set<int> blackAlongRow(const QImage& img, int y) {
    std::set<int> cols;
    for (int x = 0; x < img.width(); ++x)
        if (rgb(img, x, y) == 0) cols.insert(x);
    return cols;
}

// A tick line of width 2 at t covers t - 1 and t, as far as they lie on the picture.
void addTick(std::set<int>& s, int t, int size = 1 << 20) {
    for (int v : {t - 1, t})
        if (v >= 0 && v < size) s.insert(v);
}

struct Separator {
    char decimal;
    const char* stepLabel;
};

// GoogleTest calls PrintTo to name the parameter in its output, instead of dumping the bytes of
// the struct.
void PrintTo(const Separator& c, std::ostream* os) {
    *os << "separator " << c.decimal;
}

class WorkedExample : public ::testing::TestWithParam<Separator> {};

// 600 x 450, V 1500, step 50 cm, Y0 250, Y* 1, NoPoz, 58 position files.
TEST_P(WorkedExample, ScaleTicksLabelsAndDots) {
    // The other separator takes the role of the grouping character, so the two are never the same.
    const Separator& sep = GetParam();
    PictureProject pr(dotBelow(), 58, noPoz(),
                      NumberFormat(sep.decimal, sep.decimal == '.' ? ',' : ' '));
    pr.generate();
    const TraceScale& scale = pr.drawn().scale;
    EXPECT_EQ(scale.maxpoz, 58);
    EXPECT_EQ(scale.steppic, 10);
    // steppic = 600 / (58 + 2) = 10 pixels for a step of 50 cm, hence 20 pixels per metre.
    EXPECT_EQ(scale.stepperm, 20);
    // 1500 * 20 / 2e6 = 0.015 pixels per unit of depth.
    EXPECT_DOUBLE_EQ(scale.picpermkc, 0.015);
    // Ticks stand 58 pixels apart, and 58 / 20 = 2.9 m. With Y* 1 the vertical step is the same.
    EXPECT_DOUBLE_EQ(scale.stepxm, 2.9);
    EXPECT_DOUBLE_EQ(scale.stepym, 2.9);
    EXPECT_TRUE(pr.rig.sink.boxes.empty());

    for (const char* code : Namearr) EXPECT_EQ(pr.picture(code).size(), QSize(600, 450)) << code;
    const QImage img = pr.picture("000");

    // Bottom ticks every s = 58 pixels from x0 = 10; the one at 648 falls outside.
    std::set<int> bottom = {0, 1};  // the left edge
    // The last tick is at 10 + 10 * 58 = 590.
    for (int t = 10; t <= 590; t += 58) addTick(bottom, t);
    EXPECT_EQ(blackAlongRow(img, 444), bottom);

    // Left ticks from y0 = 200: up to 26 (-32 is outside), down to 432 (490 is outside).
    std::set<int> left = {448, 449};  // the bottom edge
    for (int t : {26, 84, 142, 200, 258, 316, 374, 432}) addTick(left, t);
    EXPECT_EQ(blackAlongColumn(img, 6), left);

    // Each position moves the point 10 pixels right; its dot box lies at (x, y + 6).
    for (int n = 0; n < 58; ++n) {
        // The point starts at x0 = 10 and moves before the first dot, so position 0 lies at 20.
        // The depth is -399 * 0.015 = -5.985, rounded to 6 pixels below the track at 200.
        const int x = 20 + 10 * n;
        EXPECT_EQ(rgb(img, x, 206), rgb(colours::Red)) << "position " << n;
        EXPECT_EQ(rgb(img, x + 1, 207), rgb(colours::Red)) << "position " << n;
        EXPECT_EQ(rgb(img, x, 200), 0u) << "track and marker at position " << n;
    }
    // No red above or below the row of dots: nothing else may be drawn in the dot colour.
    EXPECT_EQ(count(img, colours::Red, 0, 0, 600, 205), 0);
    EXPECT_EQ(count(img, colours::Red, 0, 209, 600, 450), 0);
    EXPECT_EQ(rgb(img, 300, 300), kCanvas);

    // The scale labels, compared with the same texts drawn at (x0, 4) and (x0, 20).
    const QString xLabel = QStringLiteral("Step X = %1 m;").arg(QLatin1String(sep.stepLabel));
    const QString yLabel = QStringLiteral("Step Y = %1 m;").arg(QLatin1String(sep.stepLabel));
    const QImage ref = reference(pr.paths(), {{xLabel, 10, 4}, {yLabel, 10, 20}});
    // Makes sure there is text at all, since two blank areas would also be the same.
    EXPECT_GT(count(img, colours::Black, 11, 0, 140, 38), 100);
    EXPECT_TRUE(sameArea(img, ref, 11, 0, 140, 38)) << xLabel.toStdString();

    // Progress is reported once per picture, counting from 1 to 36.
    std::vector<std::pair<int, int>> expected;
    for (int i = 1; i <= 36; ++i) expected.emplace_back(i, 36);
    EXPECT_EQ(pr.progress.drawing, expected);
}

INSTANTIATE_TEST_SUITE_P(Separators, WorkedExample,
                         ::testing::Values(Separator{'.', "2.9"}, Separator{',', "2,9"}));

TEST(TraceDrawing, YStarScalesTheYLabelAndTheDepths) {
    ControlRecord r = noPoz();
    r[Slot::Exaggeration] = 2;
    PictureProject pr(dotBelow(), 58, r);
    pr.generate();
    // Y* divides the metres per vertical tick, 2.9 / 2 = 1.45, and multiplies the drawn depth. The
    // X label must stay at 2.9.
    EXPECT_DOUBLE_EQ(pr.drawn().scale.stepym, 1.45);
    const QImage img = pr.picture("000");
    const QImage ref =
        reference(pr.paths(), {{"Step X = 2.9 m;", 10, 4}, {"Step Y = 1.45 m;", 10, 20}});
    EXPECT_TRUE(sameArea(img, ref, 11, 0, 140, 38));
    // round(-399 * 0.015 * 2) = -12: the dot box 12 pixels below the track.
    EXPECT_EQ(rgb(img, 20, 212), rgb(colours::Red));
    // This is where the dot lies with Y* 1; it must have moved, not been drawn twice.
    EXPECT_EQ(rgb(img, 20, 206), kCanvas);
}

TEST(TraceDrawing, TickRunEndsExactlyAtAWholeMultiple) {
    // y0 = 450 - 218 = 232 = 4 s: the upper run's last tick lies on row 0.
    ControlRecord r = noPoz();
    r[Slot::ReferenceLine] = 218;
    PictureProject pr(PositionFixture(), 58, r);
    pr.generate();
    std::set<int> left = {448, 449};
    // Of the tick at 0 only row 0 is on the picture, as its other row would be -1. A loop that
    // stopped short of 0 would lose it.
    for (int t : {0, 58, 116, 174, 232}) addTick(left, t);  // up from y0
    for (int t : {290, 348, 406}) addTick(left, t);         // down; 464 lies outside
    EXPECT_EQ(blackAlongColumn(pr.picture("000"), 6), left);
}

TEST(TraceDrawing, LabelBlockFromWidth500) {
    PositionFixture first, last;
    // Fields 16 to 20 are day, month, year, hours and minutes, set here for channel 000 only, the
    // one picture the test looks at.
    for (int f = 16; f <= 20; ++f)
        first.fields[0][0][0][f] = std::array{5, 3, 2022, 9, 7}[size_t(f - 16)];
    for (int f = 16; f <= 20; ++f)
        last.fields[0][0][0][f] = std::array{10, 12, 2021, 23, 59}[size_t(f - 16)];
    first.nav[4] = "55.5";
    first.nav[5] = "37.25";
    last.nav[4] = "-0.000012";
    last.nav[5] = "37.5";
    // Three files give steppic = width / (3 + 2): 99.8 at width 499 and 100 at 500. The middle
    // file keeps the fixture's defaults, so the labels must come from the first and the last file.
    for (int width : {499, 500}) {
        ControlRecord r = noPoz();
        r[Slot::Width] = width;
        PictureProject pr({first, PositionFixture(), last}, r);
        pr.generate();
        const QImage img = pr.picture("000");
        // Label positions count from the truncated value, so 99.8 becomes 99.
        const int x0 = int(pr.drawn().scale.steppic);
        // Starts right of the scale labels, so that only the block of point and date labels is
        // counted.
        const int blockBlack = count(img, colours::Black, x0 + 136, 0, width, 56);
        if (width == 499) {
            EXPECT_EQ(x0, 99);
            EXPECT_EQ(blockBlack, 0);
            continue;
        }
        EXPECT_EQ(x0, 100);
        EXPECT_GT(blockBlack, 300);
        // Coordinates are shown as numbers, not as the text of the input: -0.000012 comes out as
        // -1.2E-05.
        const QImage ref = reference(pr.paths(), {{"First ", x0 + 138, 4},
                                                  {"point:", x0 + 138, 20},
                                                  {"Date:", x0 + 138, 36},
                                                  {"Lat:  55.5", x0 + 190, 4},
                                                  {"Lng: 37.25", x0 + 190, 20},
                                                  {"05.03.2022 09:07", x0 + 178, 36},
                                                  {"Last  ", x0 + 320, 4},
                                                  {"point:", x0 + 320, 20},
                                                  {"Date:", x0 + 320, 36},
                                                  {"Lat:  -1.2E-05", x0 + 372, 4},
                                                  {"Lng: 37.5", x0 + 372, 20},
                                                  {"10.12.2021 23:59", x0 + 360, 36}});
        EXPECT_TRUE(sameArea(img, ref, x0 + 136, 0, width, 56));
    }
}

// The parts are doubles, as a block holds them, and must still print as whole numbers.
struct DateCase {
    double day, month, year, hours, minutes;
    char decimal;
    const char* text;
};

void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.text;
}

class DateLabel : public ::testing::TestWithParam<DateCase> {};

// Day, month, hours and minutes are padded to two digits while the year is left as it is, so 0
// gives "00.00.0 00:00". The dots belong to the date and stay dots with a decimal comma.
TEST_P(DateLabel, TwoDigitPartsAndThePlainYear) {
    const DateCase& c = GetParam();
    EXPECT_EQ(
        trace::dateLabel(NumberFormat(c.decimal, ' '), c.day, c.month, c.year, c.hours, c.minutes)
            .toStdString(),
        c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, DateLabel,
                         ::testing::Values(DateCase{10, 12, 2021, 23, 59, '.', "10.12.2021 23:59"},
                                           DateCase{1, 1, 2022, 0, 0, '.', "01.01.2022 00:00"},
                                           DateCase{5, 3, 2022, 9, 7, ',', "05.03.2022 09:07"},
                                           DateCase{0, 0, 0, 0, 0, '.', "00.00.0 00:00"},
                                           DateCase{31, 9, 999, 10, 9, '.', "31.09.999 10:09"}));

TEST(PixelSteps, RoundHalfAwayFromZeroAndStayInRange) {
    EXPECT_EQ(trace::movePixel(10, 2.5), 13);
    // The step is rounded, not the sum: -2.5 becomes -3 and gives 7, whereas rounding 7.5 would
    // give 8.
    EXPECT_EQ(trace::movePixel(10, -2.5), 7);
    EXPECT_EQ(trace::movePixel(10, 2.4999), 12);
    EXPECT_EQ(trace::movePixel(10, -5.985), 4);
    // A step that is not a number leaves the pixel where it is.
    EXPECT_EQ(trace::movePixel(10, NAN), 10);
    // Infinite and huge steps stop at the limit instead of overflowing an int, and from the limit
    // a further step goes nowhere.
    EXPECT_EQ(trace::movePixel(10, INFINITY), trace::kPixelLimit);
    EXPECT_EQ(trace::movePixel(10, -1e300), -trace::kPixelLimit);
    EXPECT_EQ(trace::movePixel(trace::kPixelLimit, 5), trace::kPixelLimit);
}

struct TrackCase {
    const char* description;
    std::int32_t yStar, trackScale;
    // Row where the track ends, counted up from y0 = 350 by three steps of 40 pixels, or of 80
    // when Y* 2 applies.
    int endY;
};

void PrintTo(const TrackCase& c, std::ostream* os) {
    *os << c.description;
}

class PozTrack : public ::testing::TestWithParam<TrackCase> {};

// Poz at tilt 90 degrees: each step goes straight up by steppic x difference,
// times Y* when the track is scaled (slot 11 = 0).
TEST_P(PozTrack, StepsByTheAngleAndScalesOnlyWhenAsked) {
    // Positions 1, 2 and 3 give a difference of 1 each time, the first one counted from 0. At 90
    // degrees x stays at x0 = 40.
    const TrackCase& c = GetParam();
    std::vector<PositionFixture> files(3);
    for (int n = 0; n < 3; ++n) {
        files[size_t(n)].setAll(15, n + 1);
        files[size_t(n)].nav[0] = "90";
    }
    ControlRecord r = kControlDefaults;
    r[Slot::Width] = 200;          // steppic = 200 / (3 + 2) = 40
    r[Slot::ReferenceLine] = 100;  // y0 = 350
    r[Slot::Exaggeration] = c.yStar;
    r[Slot::TrackScale] = c.trackScale;
    PictureProject pr(files, r);
    pr.generate();
    const QImage img = pr.picture("000");
    // Black just inside the end, canvas just beyond it and black halfway: together they fix the
    // length of the track and show that it is unbroken.
    EXPECT_EQ(rgb(img, 40, c.endY + 1), 0u) << c.description;
    EXPECT_EQ(rgb(img, 40, c.endY - 4), kCanvas) << c.description;
    EXPECT_EQ(rgb(img, 40, (350 + c.endY) / 2), 0u) << c.description;
}

INSTANTIATE_TEST_SUITE_P(Cases, PozTrack,
                         ::testing::Values(TrackCase{"not scaled", 2, 1, 350 - 3 * 40},
                                           TrackCase{"scaled by Y* 2", 2, 0, 350 - 3 * 80},
                                           TrackCase{"scaled by Y* 1", 1, 0, 350 - 3 * 40}));

TEST(PozTrack, ABlockWithoutPositionChangeKeepsThePoint) {
    // Positions 5, 5, 8: maxpoz 8, steppic 60; the second block does not move.
    std::vector<PositionFixture> files(3);
    // The steps are 5, 0 and 3 positions, so x goes from 60 to 360, stays there, and ends at 540.
    const std::int32_t pos[] = {5, 5, 8};
    // Depths 399 and 799 give 35.91 and 71.91 pixels, rounded to 36 and 72. The last duration is 0
    // and must leave no dot.
    const std::int32_t dur[] = {400, 800, 0};
    for (int n = 0; n < 3; ++n) {
        files[size_t(n)].setAll(15, pos[n]);
        files[size_t(n)].setAll(0, dur[n]);
    }
    PictureProject pr(files);
    pr.generate();
    const QImage img = pr.picture("000");
    // picpermkc = 1500 * 120 / 2e6 = 0.09: dots 36 and 72 pixels below (360, 200).
    EXPECT_EQ(rgb(img, 360, 236), rgb(colours::Red));
    EXPECT_EQ(rgb(img, 360, 272), rgb(colours::Red));
    // Every red pixel belongs to one of those two dots.
    EXPECT_EQ(count(img, colours::Red, 0, 0, 600, 450),
              count(img, colours::Red, 355, 230, 366, 280));
    // The track: 60 -> 360, then 360 -> 540, and nothing further right.
    EXPECT_EQ(rgb(img, 200, 200), 0u);
    EXPECT_EQ(rgb(img, 450, 200), 0u);
    // 560 is beyond the end at 540; black here would mean that the second block had moved the
    // point after all.
    EXPECT_EQ(rgb(img, 560, 200), kCanvas);
}

// The last digit of the code is the channel digit, so 003 and 113 share a colour although their
// other digits differ.
struct DotColour {
    const char* code;
    QRgb colour;
};

void PrintTo(const DotColour& c, std::ostream* os) {
    *os << c.code;
}

class DotColours : public ::testing::TestWithParam<DotColour> {};

// One file, NoPoz: steppic 200, picpermkc 0.3; the dot of (-399, 0) lies at (400, 320).
TEST_P(DotColours, FollowTheChannelDigit) {
    // x = 200 + 200 = 400, and 399 * 0.3 = 119.7 puts the dot 120 pixels below the track at 200.
    PictureProject pr(dotBelow(), 1, noPoz());
    pr.generate();
    EXPECT_EQ(rgb(pr.picture(GetParam().code), 400, 320), rgb(GetParam().colour))
        << GetParam().code;
}

INSTANTIATE_TEST_SUITE_P(
    Channels, DotColours,
    ::testing::Values(DotColour{"000", colours::Red}, DotColour{"001", colours::Orange},
                      DotColour{"002", colours::Green}, DotColour{"003", colours::Blue},
                      DotColour{"113", colours::Blue}, DotColour{"222", colours::Green}));

TEST(DotColours, AnyOtherChannelDigitDrawsBlack) {
    PictureProject pr(dotBelow(), 1, noPoz());
    pr.prepare();
    auto lines = support::readLines(pr.paths().preparedFile("000"));
    // The first line of a block holds the channel digit, and the colour must follow it rather than
    // the file name. With one position file there is just one block to change.
    lines[0] = "7";
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    pr.rig.root.writeFile("Project/Prepare/000.txt", text);
    // Has to come after the rewrite; pictures drawn from the unchanged values would still show
    // red.
    pr.drawPictures();
    const QImage img = pr.picture("000");
    EXPECT_EQ(rgb(img, 400, 320), 0u);
    EXPECT_EQ(count(img, colours::Red, 0, 0, 600, 450), 0);
}

TEST(ClearingModes, SeparateStartsEachPictureAfterTheFirstOnWhite) {
    // Only one record of 000 and one of 001 carry a duration, so a dot seen on the other picture
    // can only be left over. The depth for 600 is 599 * 0.3 = 179.7, hence row 380.
    PositionFixture fx;
    fx.fields[0][0][0][0] = 400;  // 000: dot at (400, 320)
    fx.fields[0][0][1][0] = 600;  // 001: dot at (400, 380)
    PictureProject pr(fx, 1, noPoz());
    pr.generate();
    const QImage p000 = pr.picture("000"), p001 = pr.picture("001");
    EXPECT_EQ(rgb(p000, 300, 300), kCanvas);
    EXPECT_EQ(rgb(p000, 400, 320), rgb(colours::Red));
    EXPECT_EQ(rgb(p001, 300, 300), rgb(colours::White));
    // The dot of 000 must be gone from the next picture.
    EXPECT_EQ(rgb(p001, 400, 320), rgb(colours::White));
    EXPECT_EQ(rgb(p001, 400, 380), rgb(colours::Orange));
    // The last picture stands for the rest of the run: white ground as well.
    EXPECT_EQ(rgb(pr.picture("223"), 300, 300), rgb(colours::White));
    // The frame and labels are drawn on every picture.
    EXPECT_EQ(blackAlongColumn(p001, 6), blackAlongColumn(p000, 6));
}

TEST(ClearingModes, AllInOneKeepsEveryChannelBefore) {
    PositionFixture fx;
    fx.fields[0][0][0][0] = 400;
    fx.fields[0][0][1][0] = 600;
    ControlRecord r = noPoz();
    r[Slot::AllInOne] = 1;
    PictureProject pr(fx, 1, r);
    pr.generate();
    // Dots add up in drawing order, so the first picture cannot show the dot of 001 yet.
    EXPECT_EQ(rgb(pr.picture("000"), 400, 380), kCanvas);
    for (const char* code : {"001", "223"}) {
        const QImage img = pr.picture(code);
        EXPECT_EQ(rgb(img, 300, 300), kCanvas) << code;
        EXPECT_EQ(rgb(img, 400, 320), rgb(colours::Red)) << code;
        EXPECT_EQ(rgb(img, 400, 380), rgb(colours::Orange)) << code;
    }
}

// The middle digit of the code decides: 010 and 223 lose their first pair when slot 10 is 0, while
// 100 and 203, with 0 in the middle, keep it.
struct FirstPairCase {
    const char* code;
    std::int32_t keepFirst;  // slot 10
    bool firstPairDrawn;
};

void PrintTo(const FirstPairCase& c, std::ostream* os) {
    *os << c.code << " slot 10 = " << c.keepFirst;
}

class FirstDuration : public ::testing::TestWithParam<FirstPairCase> {};

// Field 0 gives a dot at (400, 320), field 2 one at (400, 380).
TEST_P(FirstDuration, DroppedOnGainSettingsOneAndTwoOnly) {
    const FirstPairCase& c = GetParam();
    PositionFixture fx = dotBelow(400);
    fx.setAll(2, 600);
    ControlRecord r = noPoz();
    r[Slot::FirstDuration] = c.keepFirst;
    PictureProject pr(fx, 1, r);
    pr.generate();
    const QImage img = pr.picture(c.code);
    // Compared with white because none of these codes is the first picture, so each is drawn on a
    // cleared ground.
    EXPECT_EQ(rgb(img, 400, 320) != rgb(colours::White), c.firstPairDrawn) << c.code;
    EXPECT_NE(rgb(img, 400, 380), rgb(colours::White)) << c.code;
    // The block handed back is the last one drawn. Dropping the first pair moves fout on by one
    // pair, two values, from 12 to 14.
    EXPECT_EQ(pr.drawn().block.fout, c.keepFirst ? 12 : 14) << "the last channel, 223";
}

INSTANTIATE_TEST_SUITE_P(Codes, FirstDuration,
                         ::testing::Values(FirstPairCase{"010", 0, false},
                                           FirstPairCase{"100", 0, true},
                                           FirstPairCase{"223", 0, false},
                                           FirstPairCase{"203", 0, true},
                                           FirstPairCase{"010", 1, true}));

// Settings that give no usable scale must still end with every picture saved.
struct OddScale {
    // Most cases get their odd scale from the position, which sets maxpoz, or from one control
    // slot changed from its default.
    const char* description;
    std::int32_t position;  // every record's Position (Poz)
    int slot;
    std::int32_t value;
    int onlyTickAt;  // x of the single bottom tick, or -1 when ticks repeat
};

void PrintTo(const OddScale& c, std::ostream* os) {
    *os << c.description;
}

class OddScales : public ::testing::TestWithParam<OddScale> {};

TEST_P(OddScales, EndWithEveryPictureSaved) {
    const OddScale& c = GetParam();
    PositionFixture fx = dotBelow();
    fx.setAll(15, c.position);
    ControlRecord r = kControlDefaults;
    r[c.slot] = c.value;
    PictureProject pr(fx, 3, r);
    pr.generate();
    EXPECT_TRUE(pr.rig.sink.boxes.empty()) << c.description;
    for (const char* code : Namearr) EXPECT_EQ(pr.picture(code).size(), QSize(600, 450)) << code;
    const QImage img = pr.picture("000");
    if (c.onlyTickAt >= 0) {
        std::set<int> bottom = {0, 1};
        // The size matters for x0 = 600, where only column 599 is on the picture. For x0 = 0 the
        // tick disappears in the left edge.
        addTick(bottom, c.onlyTickAt, 600);
        EXPECT_EQ(blackAlongRow(img, 444), bottom) << c.description;
    }
    EXPECT_GT(count(img, colours::Black, 0, 0, 600, 450), 1000)
        << "frame and labels: " << c.description;
}

// x0 is 600 / (maxpoz + 2): 300 for maxpoz 0, 600 for -1 and 100 for 4. For -2 the divisor is 0,
// and the tick is expected at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, OddScales,
    ::testing::Values(OddScale{"maxpoz -2: no width per step", -2, 0, 0, 0},
                      OddScale{"maxpoz 0: no tick spacing", 0, 0, 0, 300},
                      OddScale{"maxpoz -1: negative spacing", -1, 0, 0, 600},
                      OddScale{"step 0 cm: infinite pixels per metre", 4, 2, 0, 100},
                      OddScale{"Y* 0: infinite vertical metres", 4, 8, 0, -1},
                      OddScale{"huge velocity throws the dots far out", 4, 1, 2147483647, -1},
                      OddScale{"huge Y0: the lower run starts far below", 4, 7, -2147483647 - 1,
                               -1},
                      OddScale{"huge Y0 above", 4, 7, 2147483647, -1}));

TEST(OddScales, InfiniteAndFarValuesStayOffThePicture) {
    PositionFixture fx = dotBelow();
    fx.setAll(15, 4);
    ControlRecord r = kControlDefaults;
    r[Slot::Step] = 0;
    PictureProject pr(fx, 3, r);
    pr.generate();
    // A step of 0 cm divides by zero in floating point and gives infinity. Dots placed with that
    // scale must not land on the picture.
    EXPECT_TRUE(std::isinf(pr.drawn().scale.stepperm));
    EXPECT_EQ(count(pr.picture("000"), colours::Red, 0, 0, 600, 450), 0);
    // Back to the defaults, so that the step of 0 does not carry over into the Y* case.
    r = kControlDefaults;
    r[Slot::Exaggeration] = 0;
    PictureProject flat(fx, 3, r);
    flat.generate();
    EXPECT_TRUE(std::isinf(flat.drawn().scale.stepym));
}

// --- failures ---

TEST(TraceFailures, CanvasThatCannotBeOpenedIsReportedInABox) {
    PictureProject pr(dotBelow(), 2);
    pr.prepare();
    // Removes the canvas together with the prepared files. The box names the canvas, so it has to
    // be opened before any prepared file is read: a missing one of those throws instead.
    QDir(pr.paths().prepare()).removeRecursively();
    EXPECT_NO_THROW(pr.drawPictures());
    ASSERT_EQ(pr.rig.sink.boxes.size(), 1u);
    const auto& box = pr.rig.sink.boxes[0];
    EXPECT_EQ(box.caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(box.icon, MessageIcon::None);
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Cannot open ") +
                                    QDir::toNativeSeparators(pr.paths().canvas())))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith(QStringLiteral(")\nНе удалось открыть файл")))
        << box.text.toStdString();
    EXPECT_TRUE(folders::files(pr.paths().picture()).isEmpty());
}

TEST(TraceFailures, PictureThatCannotBeSavedEndsTheRunInABox) {
    PictureProject pr(dotBelow(), 2);
    // A folder of that name cannot be written as a file, so the fourth save fails while the three
    // before it succeed.
    QDir().mkpath(pr.paths().tracedPicture("003"));  // a folder where the picture goes
    pr.generate();
    ASSERT_EQ(pr.rig.sink.boxes.size(), 1u);
    const auto& box = pr.rig.sink.boxes[0];
    EXPECT_EQ(box.caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    EXPECT_TRUE(box.text.contains(QDir::toNativeSeparators(pr.paths().tracedPicture("003"))))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith(QStringLiteral("\n Не удалось сохранить файл")))
        << box.text.toStdString();
    // Pictures already saved stay in place. The blocking folder is not listed, since only files
    // are.
    EXPECT_EQ(folders::files(pr.paths().picture()), (QStringList{"000.bmp", "001.bmp", "002.bmp"}));
    // Progress is reported for saved pictures only, so it stops at 3.
    EXPECT_EQ(pr.progress.drawing.size(), 3u);
}

struct BrokenPrepared {
    const char* description;
    const char* code;
    // Turns the prepared file's text into the broken one; nullptr deletes it.
    std::string (*breakIt)(const std::string&);
    // Follows the native path of the prepared file directly; the whole text is compared, not just
    // a part.
    const char* message;
    // Equals the place of the code in the drawing order: 013 comes after 000 to 003 and 010 to
    // 012, so 7 pictures exist by then.
    int picturesBefore;
};

void PrintTo(const BrokenPrepared& c, std::ostream* os) {
    *os << c.description;
}

class PreparedFailures : public ::testing::TestWithParam<BrokenPrepared> {};

// A broken prepared file throws KemdraError and shows no box, unlike a canvas that cannot be
// opened. Pictures finished before it are kept.
TEST_P(PreparedFailures, StopTheRunWithPathAndLine) {
    const BrokenPrepared& c = GetParam();
    PictureProject pr(dotBelow(), 2);
    pr.prepare();
    const QString path = pr.paths().preparedFile(c.code);
    if (c.breakIt)
        pr.rig.root.writeFile(QStringLiteral("Project/Prepare/%1.txt").arg(QLatin1String(c.code)),
                              c.breakIt(support::readBytes(path)));
    else
        ASSERT_TRUE(QFile::remove(path)) << path.toStdString();
    try {
        pr.drawPictures();
        // Reached only when nothing was thrown. An exception of another type is not caught below
        // and fails the test as well.
        FAIL() << c.description;
    } catch (const KemdraError& e) {
        EXPECT_EQ(std::string(e.what()), QDir::toNativeSeparators(path).toStdString() + c.message)
            << c.description;
    }
    EXPECT_EQ(folders::files(pr.paths().picture()).size(), c.picturesBefore) << c.description;
    EXPECT_TRUE(pr.rig.sink.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreparedFailures,
    ::testing::Values(
        BrokenPrepared{"missing", "013", nullptr, ": the file does not exist", 7},
        BrokenPrepared{
            "short", "000", [](const std::string& s) { return s.substr(0, s.size() - 4); },
            ", line 44: the file ends here, but it must hold 22 lines for each of the 2 position "
            "files (44 lines)",
            0},
        BrokenPrepared{
            "one block only", "001", [](const std::string& s) { return s.substr(0, s.size() / 2); },
            ", line 23: the file ends here, but it must hold 22 lines for each of the 2 position "
            "files (44 lines)",
            1},
        BrokenPrepared{"not a number", "002",
                       [](const std::string& s) {
                           std::string t = s;
                           return t.replace(t.find("55.5"), 4, "55x5");
                       },
                       ", line 10: \"55x5\" is not a number", 2}));

TEST(TraceFailures, UndecodableCanvasIsThrownWithItsPath) {
    PictureProject pr(dotBelow(), 2);
    // The pass is kept because the test calls ReadVar and DrawTrace itself instead of going
    // through drawPictures.
    const auto pass = std::make_shared<const PassResult>(pr.prepare());
    pr.proc().ReadVar();
    // The file can be opened but not decoded. That is thrown, whereas a canvas that cannot be
    // opened is shown in a box.
    pr.rig.root.writeFile("Project/Prepare/000.bmp", "not a picture at all");
    try {
        pr.proc().DrawTrace(pass);
        FAIL();
    } catch (const KemdraError& e) {
        EXPECT_NE(
            std::string(e.what()).find(QDir::toNativeSeparators(pr.paths().canvas()).toStdString() +
                                       " cannot be read as a picture"),
            std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(pr.rig.sink.boxes.empty());
}

TEST(TraceFailures, CanvasSizeOutOfRangeStopsThePictureCommand) {
    ControlRecord r = kControlDefaults;
    // Preparing does not depend on the width, so the failure comes only with the picture command,
    // before a picture is saved.
    r[Slot::Width] = 0;
    PictureProject pr(dotBelow(), 2, r);
    pr.prepare();
    EXPECT_THROW(pr.drawPictures(), KemdraError);
    EXPECT_TRUE(folders::files(pr.paths().picture()).isEmpty());
}

}  // namespace

namespace {

using namespace pictures_test;

TEST(TraceDrawing, APictureWiderThan32767PixelsIsDrawnToItsFarEdge) {
    ControlRecord r = kControlDefaults;
    r[Slot::Placement] = 1;
    // 32767 is the largest signed 16-bit value; 40000 goes well past it, while a height of 10
    // keeps the pictures small.
    r[Slot::Width] = 40000;
    r[Slot::Height] = 10;
    r[Slot::ReferenceLine] = 5;
    PictureProject pr(PositionFixture(), 2, r);
    pr.generate();
    EXPECT_TRUE(pr.rig.sink.boxes.empty());
    const QImage img = pr.picture("223");
    ASSERT_EQ(img.size(), QSize(40000, 10));
    // The frame's lower line runs from the left edge to the right one.
    EXPECT_GT(count(img, colours::Black, 39980, 7, 39998, 10), 0);
    // Looks on both sides of 32767, where a line cut at the 16-bit limit would break off.
    EXPECT_GT(count(img, colours::Black, 32760, 7, 32780, 10), 0);
}

}  // namespace
