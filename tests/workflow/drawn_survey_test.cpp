#include "workflow/drawn_survey.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <cstdlib>
#include <functional>
#include <string>

#include "pictures/drawing_surface.h"
#include "records/channel_codes.h"
#include "test_support.h"
#include "workflow/workflow.h"

namespace {

constexpr int kProject = 7;

struct SoundingCase {
    std::string description;
    std::function<void(ControlRecord&)> settings;
    NumberFormat fmt;
    const char* cornerZ;
};

class Soundings : public ::testing::TestWithParam<SoundingCase> {};

QRgb dotColour(int code) {
    const QRgb colours[] = {colours::Red, colours::Orange, colours::Green, colours::Blue};
    return colours[code % 4];
}

// Every sounding of a channel on the canvas stands where its picture shows a
// dot of the channel's colour, and every pixel of that colour in the picture belongs to
// a sounding's dot: the table holds exactly the dots the drawing drew.
TEST_P(Soundings, AreTheDotsOfTheTracedPictures) {
    const SoundingCase& c = GetParam();
    support::Rig rig(c.fmt);
    ControlRecord record = kControlDefaults;
    c.settings(record);
    for (int n = 0; n < 6; ++n) {
        support::PositionFixture fx = support::positionAt(n);
        fx.nav[0] = c.cornerZ;
        // Positions that step unevenly, so that "Poz" tracks are no straight line.
        fx.setAll(15, 100 + 10 * n + (n % 2) * 3);
        rig.root.writePosition(kProject, n, fx);
    }
    rig.openProject(kProject, record);
    rig.workflow.generate(record[Slot::FirstDuration] != 0
                              ? GenerateMode::Apart
                              : GenerateMode::ApartWithoutFirstDuration);
    const ControlRecord drawn = rig.workflow.state().arrVar;

    for (const int code : {0, 5, 14, 27, 35}) {
        SCOPED_TRACE(Namearr[size_t(code)]);
        const DrawnSurvey survey =
            DrawnSurvey::read(rig.root.paths(), kProject, drawn, c.fmt, {code});
        ASSERT_FALSE(survey.soundings().empty());
        QImageReader reader(rig.root.paths().tracedPicture(Namearr[size_t(code)]));
        reader.setDecideFormatFromContent(true);
        const QImage picture = reader.read().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(picture.isNull());
        const QRgb colour = dotColour(code);
        const auto near = [](const Sounding& s, int x, int y) {
            return x >= s.column - 1 && x <= s.column + 2 && y >= s.row - 1 && y <= s.row + 2;
        };
        int visible = 0;
        for (const Sounding& s : survey.soundings()) {
            EXPECT_EQ(s.code, code);
            // A dot off the canvas is drawn and clipped: it stays in the table.
            if (!picture.valid(s.column, s.row) || !picture.valid(s.column + 1, s.row + 1))
                continue;
            ++visible;
            bool seen = false;
            for (int y = s.row - 1; y <= s.row + 2; ++y)
                for (int x = s.column - 1; x <= s.column + 2; ++x)
                    seen = seen || (picture.valid(x, y) && picture.pixel(x, y) == colour);
            EXPECT_TRUE(seen) << "no dot at " << s.column << ", " << s.row << " (file " << s.file
                              << ", pair " << s.pair << ")";
        }
        int dotPixels = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                if (picture.pixel(x, y) != colour) continue;
                ++dotPixels;
                bool explained = false;
                for (const Sounding& s : survey.soundings()) explained = explained || near(s, x, y);
                EXPECT_TRUE(explained) << "a dot at " << x << ", " << y << " has no sounding";
            }
        EXPECT_GT(dotPixels, 0);
        EXPECT_GT(visible, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    DrawnSurvey, Soundings,
    ::testing::Values(
        SoundingCase{"the default settings", [](ControlRecord&) {}, NumberFormat('.', ','), "180"},
        SoundingCase{"Poz steps at an angle with more digits than the prepared file keeps",
                     [](ControlRecord& r) { r[Slot::Width] = 900; }, NumberFormat(',', ' '),
                     "179.12345678901234567"},
        SoundingCase{"NoPoz, a track not scaled",
                     [](ControlRecord& r) {
                         r[Slot::Placement] = 1;
                         r[Slot::TrackScale] = 1;
                     },
                     NumberFormat(',', ' '), "179.12345678901234567"},
        SoundingCase{"without the first duration, exaggerated and faster",
                     [](ControlRecord& r) {
                         r[Slot::FirstDuration] = 0;
                         r[Slot::Exaggeration] = 3;
                         r[Slot::Velocity] = 2000;
                         r[Slot::Height] = 700;
                     },
                     NumberFormat('.', ','), "170"}),
    support::CaseName());

// The depth is the projected duration at the wave velocity, there and back,
// positive below the track; the duration is the one recorded.
TEST(DrawnSurvey, DepthIsVelocityTimesTheProjectedDurationHalved) {
    support::Rig rig;
    support::PositionFixture fx = support::positionAt(0);
    fx.nav[0] = "180";
    rig.root.writePosition(kProject, 0, fx);
    ControlRecord record = kControlDefaults;
    record[Slot::Velocity] = 1500;
    const DrawnSurvey survey =
        DrawnSurvey::read(rig.root.paths(), kProject, record, NumberFormat('.', ','), {0});
    ASSERT_EQ(survey.soundings().size(), 5u);
    const Sounding& s = survey.soundings()[1];
    EXPECT_EQ(s.pair, 2);
    EXPECT_EQ(s.duration, 200 * 3);  // field 2 of the fixture
    EXPECT_EQ(s.vertical, -599);     // the factor 3.1415 / 180 leaves cos just above -1
    EXPECT_DOUBLE_EQ(s.depth, 599 * 1500 / 2000000.0);
    EXPECT_EQ(survey.track().points().size(), 1u);
    EXPECT_TRUE(survey.track().points()[0].column);
}

}  // namespace

namespace {

// The track a merge archives gives each point the column the merge's drawing
// put it at, and the track read from the position files under the same
// settings gives the same columns; also when the settings were changed
// between the picture command and the merge, so that the merge draws at
// another place than the pictures.
TEST(DrawnSurvey, ArchivedTrackHasTheColumnsOfTheDrawing) {
    struct Case {
        std::int32_t generated, merged;  // the placement of each
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{0, 1}, Case{1, 0}}) {
        SCOPED_TRACE(testing::Message() << "placement " << c.generated << " then " << c.merged);
        support::Rig rig;
        for (int n = 0; n < 5; ++n) {
            support::PositionFixture fx = support::positionAt(n);
            fx.setAll(15, 100 + 7 * n * n);
            rig.root.writePosition(kProject, n, fx);
        }
        ControlRecord record = kControlDefaults;
        record[Slot::Placement] = c.generated;
        rig.openProject(kProject, record);
        rig.workflow.generate(GenerateMode::Apart);
        ControlRecord atMerge = rig.workflow.state().arrVar;
        atMerge[Slot::Placement] = c.merged;
        rig.handOver(atMerge);
        rig.workflow.edit();
        std::vector<bool> ticked(36, false);
        ticked[3] = true;
        rig.workflow.merge(ticked);
        rig.workflow.moveToArchive();
        const SurveyTrack archived =
            SurveyTrack::readArchived(rig.root.paths().archivedTrack(kProject), kProject);
        const SurveyTrack read =
            DrawnSurvey::read(rig.root.paths(), kProject, atMerge, NumberFormat('.', ','), {0})
                .track();
        ASSERT_EQ(archived.points().size(), 5u);
        ASSERT_EQ(read.points().size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            ASSERT_TRUE(archived.points()[i].column);
            EXPECT_EQ(archived.points()[i].column, read.points()[i].column) << i;
        }
        // The columns step as the track does: evenly in NoPoz, by the
        // position counters in Poz.
        const std::int32_t first = *archived.points()[0].column;
        const std::int32_t second = *archived.points()[1].column;
        const std::int32_t third = *archived.points()[2].column;
        if (c.merged)
            EXPECT_EQ(third - second, second - first);
        else
            EXPECT_NE(third - second, second - first);
    }
}

}  // namespace
