/*
 * Checks the survey track from reading position files to writing it as CSV, GeoJSON, GPX and KML
 * text, and back again from the archived GeoJSON. Tracks come from files in a test work root, from
 * the result of the preparation pass, or directly from points built here; expected text is
 * compared exactly where the form matters. The cases cover coordinates and dates at their limits,
 * positions that name no place, refused input and edited archives. Distances along the track are
 * computed with the same geodesic function, which has its own cases against known lengths.
 */
#include "positions/survey_track.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <cstdio>
#include <functional>
#include <optional>

#include "fs/kemdra_error.h"
#include "positions/geodesic.h"
#include "test_support.h"

namespace {

using support::PositionFixture;
using Format = SurveyTrack::Format;

// The coordinates are passed as text, so that a test can put anything on the navigation lines,
// including text that is no number. Latitude is nav[4] and longitude nav[5]; fields 16 to 20 are
// day, month, year, hours and minutes.
PositionFixture at(const char* lat, const char* lng, std::int32_t position) {
    PositionFixture fx;
    fx.nav[4] = lat;
    fx.nav[5] = lng;
    fx.setAll(15, position);
    // 5 March 2022, 09:07.
    fx.setAll(16, 5);
    fx.setAll(17, 3);
    fx.setAll(18, 2022);
    fx.setAll(19, 9);
    fx.setAll(20, 7);
    return fx;
}

// Splits on LF alone and leaves out the LF itself. Text after the last LF would not become a line,
// so the check of start against the size is what reports it. The checks are EXPECT and not ASSERT
// because ASSERT cannot be used in a function that returns a value.
std::vector<std::string> csvLines(const SurveyTrack& track) {
    std::vector<std::string> lines;
    const std::string text = track.text(Format::Csv);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends in LF";
    EXPECT_EQ(text.find('\r'), std::string::npos) << "no CR";
    return lines;
}

const std::string kHeader =
    "WKT,file,position,date,time,latitude,longitude,altitude,distance,column";

// The CSV line of a point of the fixture (altitude 150, no column), its
// distance along the track given.
std::string row(const std::string& file, const std::string& position, const std::string& lat,
                const std::string& lng, const std::string& date, double distance = 0) {
    char metres[64];
    std::snprintf(metres, sizeof metres, "%.3f", distance);
    // The time column is the date from its "T" on: "2022-03-05T09:07:00Z" gives "T09:07:00Z". The
    // empty date is handled apart because substr(10) on an empty string throws.
    const std::string time = date.empty() ? "" : date.substr(10);
    // The WKT point names longitude first, while the columns further on have latitude first. The
    // line ends in a comma because the last column is empty.
    return "\"POINT (" + lng + ' ' + lat + ")\"," + file + ',' + position + ',' + date + ',' +
           time + ',' + lat + ',' + lng + ",150.0," + metres + ',';
}

TEST(SurveyTrack, OnePointPerPositionFileFromRecord000) {
    support::WorkRoot root;
    PositionFixture second = at("55.76", "37.61", 12);
    // Only record 000 counts, as for the first and last point of the pictures.
    second.fields[0][0][1][15] = 99;
    // The changed hour shows that the date too comes from record 000: the second row must say
    // 23:07, though the other records of that file say 09:07.
    second.fields[0][0][0][19] = 23;
    root.writePosition(7, 0, at("55.75", "37.6", 10));
    root.writePosition(7, 1, second);
    root.writePosition(7, 2, at("55.77", "37.62", 14));

    const SurveyTrack track = SurveyTrack::read(root.paths(), 7);
    const double one = geodesic::distance(55.75, 37.6, 55.76, 37.61);
    // The distance column adds up the legs from the first point, so the third row holds both of
    // them and not the last one alone.
    const double two = one + geodesic::distance(55.76, 37.61, 55.77, 37.62);
    EXPECT_EQ(csvLines(track), (std::vector<std::string>{
                                   kHeader, row("0", "10", "55.75", "37.6", "2022-03-05T09:07:00Z"),
                                   row("1", "12", "55.76", "37.61", "2022-03-05T23:07:00Z", one),
                                   row("2", "14", "55.77", "37.62", "2022-03-05T09:07:00Z", two)}));
}

struct CoordinateCase {
    std::string description;
    const char* navigationLine;
    const char* written;  // in the CSV; nullptr for a file the reader refuses
};

class Coordinates : public ::testing::TestWithParam<CoordinateCase> {};

// Follows one latitude from its navigation line to the CSV. The single file makes the distance 0,
// so a difference in the row can only come from how the latitude is read or written.
TEST_P(Coordinates, AreWrittenWithAPointAndReadBackTheSame) {
    const CoordinateCase& c = GetParam();
    support::WorkRoot root;
    root.writePosition(1, 0, at(c.navigationLine, "37.5", 1));
    if (!c.written) {
        // A point that cannot be placed is named with its file and line, as
        // Generate names it; the track never silently leaves it out.
        try {
            SurveyTrack::read(root.paths(), 1);
            ADD_FAILURE() << "the track was read";
        } catch (const KemdraError& e) {
            EXPECT_NE(std::string(e.what()).find("0.txt, line"), std::string::npos) << e.what();
        }
        // A refused file has no track to look into, so the case ends here.
        return;
    }
    const auto lines = csvLines(SurveyTrack::read(root.paths(), 1));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], row("0", "1", c.written, "37.5", "2022-03-05T09:07:00Z"));
}

// Numbers are written in the shortest form that reads back as the same double, without an
// exponent: 55.7500000 becomes 55.75 and 5.5e1 becomes 55. Reading stops at the first character
// that does not belong to the number, so "55,75" gives 55. A value that overflows, such as 1e999,
// fails the whole read.
INSTANTIATE_TEST_SUITE_P(
    SurveyTrack, Coordinates,
    ::testing::Values(CoordinateCase{"seven decimals as the instruments write them", "55.7512345",
                                     "55.7512345"},
                      CoordinateCase{"trailing zeros dropped", "55.7500000", "55.75"},
                      CoordinateCase{"southern latitude", "-33.8688197", "-33.8688197"},
                      CoordinateCase{"tiny value without exponent", "0.0000001", "0.0000001"},
                      CoordinateCase{"exponent in the file", "5.5e1", "55"},
                      CoordinateCase{"comma is no decimal point", "55,75", "55"},
                      CoordinateCase{"more digits than a double holds", "55.12345678901234567",
                                     "55.123456789012344"},
                      CoordinateCase{"overflow is refused with its place", "1e999", nullptr}),
    support::CaseName());

struct DateCase {
    std::string description;
    std::int32_t day, month, year, hours, minutes;
    const char* iso;
};

class Dates : public ::testing::TestWithParam<DateCase> {};

// isoDate works on the point's five numbers alone, so no file is needed. The seconds are written
// as 00, since a position file holds none.
TEST_P(Dates, AreIso8601OrEmptyWhenTheyMakeNoDate) {
    const DateCase& c = GetParam();
    SurveyTrack::Point p;
    p.day = c.day;
    p.month = c.month;
    p.year = c.year;
    p.hours = c.hours;
    p.minutes = c.minutes;
    EXPECT_EQ(SurveyTrack::isoDate(p), c.iso);
}

// The refused cases each break one limit: 2023 has no 29 February, the hours end at 23, and the
// year must fit four digits.
INSTANTIATE_TEST_SUITE_P(
    SurveyTrack, Dates,
    ::testing::Values(
        DateCase{"padded parts", 5, 3, 2022, 9, 7, "2022-03-05T09:07:00Z"},
        DateCase{"last minute of a year", 31, 12, 2021, 23, 59, "2021-12-31T23:59:00Z"},
        DateCase{"leap day", 29, 2, 2024, 0, 0, "2024-02-29T00:00:00Z"},
        DateCase{"no leap day", 29, 2, 2023, 0, 0, ""}, DateCase{"month 13", 1, 13, 2022, 0, 0, ""},
        DateCase{"hour 24", 1, 1, 2022, 24, 0, ""},
        DateCase{"negative minutes", 1, 1, 2022, 0, -1, ""},
        DateCase{"all zero, as an instrument without a fix writes", 0, 0, 0, 0, 0, ""},
        DateCase{"five-digit year", 1, 1, 20220, 0, 0, ""}),
    support::CaseName());

TEST(SurveyTrack, DateThatIsNoDateIsEmptyInEveryFormat) {
    support::WorkRoot root;
    PositionFixture fx = at("55.75", "37.6", 1);
    // Month 13 gives a date that cannot be made while the coordinates stay good, so the point
    // itself must remain in the track.
    fx.setAll(17, 13);
    root.writePosition(7, 0, fx);
    root.writePosition(7, 1, fx);
    const SurveyTrack track = SurveyTrack::read(root.paths(), 7);
    // Index 0 is the header, so index 1 is the first point. Both its date and its time column are
    // empty.
    EXPECT_EQ(csvLines(track)[1], row("0", "1", "55.75", "37.6", ""));
    EXPECT_NE(track.text(Format::GeoJson).find("\"date\":null"), std::string::npos);
    EXPECT_EQ(track.text(Format::Kml).find("<TimeStamp>"), std::string::npos);
}

// A line needs two points, so with one the formats leave the LineString out while the point itself
// is still written.
TEST(SurveyTrack, SinglePointHasNoLine) {
    support::WorkRoot root;
    root.writePosition(7, 0, at("55.75", "37.6", 1));
    const SurveyTrack track = SurveyTrack::read(root.paths(), 7);
    EXPECT_EQ(track.text(Format::GeoJson).find("LineString"), std::string::npos);
    EXPECT_EQ(track.text(Format::GeoJsonLine).find("LineString"), std::string::npos);
    EXPECT_EQ(track.text(Format::Kml).find("LineString"), std::string::npos);
    EXPECT_NE(track.text(Format::Kml).find("<Point><coordinates>37.6,55.75</coordinates>"),
              std::string::npos);
}

TEST(SurveyTrack, IsTheSameWhateverTheOperatorsLocale) {
    // The track never goes through the operator's number format: a GIS reads
    // it with "." on every machine.
    support::WorkRoot root;
    root.writePosition(7, 0, at("55.75", "37.6", 1));
    root.writePosition(7, 1, at("55.76", "37.61", 2));
    const std::string before = SurveyTrack::read(root.paths(), 7).text(Format::GeoJsonLine);
    // A default-constructed QLocale is a copy of the current default, kept so that it can be put
    // back. The default is shared by the whole process and would otherwise stay German for the
    // tests that run later.
    const QLocale previous;
    // German writes a decimal comma, so a number that went through the default locale would come
    // out as 37,6.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string after = SurveyTrack::read(root.paths(), 7).text(Format::GeoJsonLine);
    QLocale::setDefault(previous);
    EXPECT_EQ(before, after);
    // Two equal texts could both lack the points, so the line's coordinates are looked for as
    // well.
    EXPECT_NE(before.find("[37.6,55.75],[37.61,55.76]"), std::string::npos);
}

// arrange fills an empty work root before the track is read, and fragment is the part of the
// message that must name the trouble.
struct RefusalCase {
    std::string description;
    std::function<void(const support::WorkRoot&)> arrange;
    QString fragment;
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, NameTheFileAsThePreparationPassDoes) {
    const RefusalCase& c = GetParam();
    support::WorkRoot root;
    c.arrange(root);
    // ADD_FAILURE reports a read that succeeds. An exception other than KemdraError is not caught
    // here and fails the test by itself.
    try {
        SurveyTrack::read(root.paths(), 7);
        ADD_FAILURE() << "no KemdraError";
    } catch (const KemdraError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.fragment)) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    SurveyTrack, Refusals,
    ::testing::Values(RefusalCase{"missing project folder", [](const support::WorkRoot&) {},
                                  QStringLiteral("The project folder")},
                      RefusalCase{"a stray file makes a number missing",
                                  [](const support::WorkRoot& r) {
                                      r.writePosition(7, 0, PositionFixture());
                                      // The stray file makes the folder hold two files, so numbers
                                      // 0 and 1 are expected and 1.txt is the one found missing.
                                      r.writeFile(QStringLiteral("In/7/notes.txt"), "x");
                                  },
                                  QStringLiteral("1.txt does not exist")},
                      RefusalCase{"a line that is no integer",
                                  [](const support::WorkRoot& r) {
                                      std::vector<std::string> lines = PositionFixture().lines();
                                      std::string text;
                                      lines[15] = "42.0";
                                      for (const auto& l : lines) text += l + "\r\n";
                                      r.writeFile(QStringLiteral("In/7/0.txt"), text);
                                  },
                                  QStringLiteral("line 16: \"42.0\" is not an integer")},
                      RefusalCase{"a file ending before its navigation values",
                                  [](const support::WorkRoot& r) {
                                      r.writeFile(QStringLiteral("In/7/0.txt"), "1\r\n2\r\n");
                                  },
                                  QStringLiteral("line 793")}),
    support::CaseName());

// A position whose coordinates name no place on earth is left out of every
// format and counted, never written as a point at 0,0 or as a 309-digit
// number; the positions around it stay in their order.
struct PlaceCase {
    std::string description;
    const char* latitude;
    const char* longitude;
};

class NoPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(NoPlace, IsLeftOutOfEveryFormatAndCounted) {
    const PlaceCase& c = GetParam();
    support::WorkRoot root;
    root.writePosition(7, 0, at("55.75", "37.6", 10));
    root.writePosition(7, 1, at(c.latitude, c.longitude, 11));
    root.writePosition(7, 2, at("55.77", "37.62", 12));
    const SurveyTrack track = SurveyTrack::read(root.paths(), 7);
    // leftOut holds file numbers, and the position without a place is in 1.txt.
    EXPECT_EQ(track.leftOut(), std::vector<std::int32_t>{1});
    ASSERT_EQ(track.points().size(), 2u);
    // The points keep the numbers of their files and are not counted anew, so the second point
    // still belongs to file 2.
    EXPECT_EQ(track.points()[1].file, 2);
    // The distance runs straight from the point before the gap to the one after it. A leg through
    // the bad coordinates would make the last column useless.
    EXPECT_EQ(csvLines(track), (std::vector<std::string>{
                                   kHeader, row("0", "10", "55.75", "37.6", "2022-03-05T09:07:00Z"),
                                   row("2", "12", "55.77", "37.62", "2022-03-05T09:07:00Z",
                                       geodesic::distance(55.75, 37.6, 55.77, 37.62))}));
    for (Format f : SurveyTrack::formats()) {
        if (f == Format::GeoPackage) continue;  // no text to look into
        const std::string text = track.text(f);
        // The position left out is 11, looked for with the characters that surround a value in
        // CSV, in the XML formats and in JSON. A bare "11" could also turn up inside some other
        // number.
        EXPECT_EQ(text.find(",11,"), std::string::npos) << SurveyTrack::name(f).toStdString();
        EXPECT_EQ(text.find(">11<"), std::string::npos) << SurveyTrack::name(f).toStdString();
        EXPECT_EQ(text.find(":11,"), std::string::npos) << SurveyTrack::name(f).toStdString();
        EXPECT_LT(text.size(), 2000u) << SurveyTrack::name(f).toStdString();
    }
    // The line joins the two neighbours directly, with longitude first in each pair.
    EXPECT_NE(track.text(Format::GeoJsonLine).find("[[37.6,55.75],[37.62,55.77]]"),
              std::string::npos);
}

// The preparation pass keeps the track that a merge drawn from it archives:
// the same points left out as the track read alone leaves out.
TEST_P(NoPlace, IsLeftOutOfThePreparationPassTrack) {
    const PlaceCase& c = GetParam();
    support::Rig rig;
    rig.root.writePosition(7, 0, at("55.75", "37.6", 10));
    rig.root.writePosition(7, 1, at(c.latitude, c.longitude, 11));
    rig.root.writePosition(7, 2, at("55.77", "37.62", 12));
    rig.openProject(7);
    const PassResult found = rig.proc.GenFile();
    const SurveyTrack read = SurveyTrack::read(rig.root.paths(), 7);
    // The pass hands over points and left out file numbers separately; together with the project
    // number they make the same kind of track as read gives.
    const SurveyTrack passed(7, found.track, found.trackLeftOut);
    EXPECT_EQ(passed.leftOut(), read.leftOut());
    // The texts are compared instead of the points, so a difference in any value that reaches a
    // format shows, the distances included.
    for (Format f : SurveyTrack::formats())
        EXPECT_EQ(passed.text(f), read.text(f)) << SurveyTrack::name(f).toStdString();
}

// These values pass the reader, unlike 1e999, which overflows and stops it: 1e308 is a finite
// double and only fails the limits of 90 and 180 degrees. Text without a leading number, such as
// "N55.76" or "-", must not turn into a coordinate of 0.
INSTANTIATE_TEST_SUITE_P(
    SurveyTrack, NoPlace,
    ::testing::Values(PlaceCase{"latitude beyond the pole", "90.5", "37.61"},
                      PlaceCase{"latitude beyond the south pole", "-91", "37.61"},
                      PlaceCase{"longitude beyond the date line", "55.76", "180.01"},
                      PlaceCase{"longitude of a largest real", "55.76", "1e308"},
                      PlaceCase{"latitude that is no number", "N55.76", "37.61"},
                      PlaceCase{"empty longitude line", "55.76", ""},
                      PlaceCase{"longitude of a lone sign", "55.76", "-"}),
    support::CaseName());

// The counterpart of the cases above: a written zero is a real coordinate, and the limits
// themselves, 90 and 180 of either sign, belong to the earth. A check that took 0 for a missing
// value, or used a strict comparison, would fail here.
TEST(SurveyTrack, ZeroWrittenAsANumberAndTheEdgesOfTheEarthAreKept) {
    support::WorkRoot root;
    root.writePosition(7, 0, at("0", "0.0", 1));
    root.writePosition(7, 1, at("-90", "180", 2));
    root.writePosition(7, 2, at("90", "-180", 3));
    const SurveyTrack track = SurveyTrack::read(root.paths(), 7);
    EXPECT_TRUE(track.leftOut().empty());
    EXPECT_EQ(track.points().size(), 3u);
}

// Every layer holds one kind of geometry: the points apart from the line.
TEST(SurveyTrack, EachLayerHoldsOneKindOfGeometry) {
    support::WorkRoot root;
    root.writePosition(7, 0, at("55.75", "37.6", 1));
    root.writePosition(7, 1, at("55.76", "37.61", 2));
    const SurveyTrack track = SurveyTrack::read(root.paths(), 7);
    const std::string points = track.text(Format::GeoJson);
    EXPECT_EQ(points.find("LineString"), std::string::npos);
    // GeoJSON pairs are longitude then latitude, the reverse of the order in which the fixture
    // takes them.
    EXPECT_NE(points.find("\"type\":\"Point\",\"coordinates\":[37.61,55.76]"), std::string::npos);
    const std::string line = track.text(Format::GeoJsonLine);
    EXPECT_EQ(line.find("\"Point\""), std::string::npos);
    EXPECT_NE(line.find("\"LineString\",\"coordinates\":[[37.6,55.75],[37.61,55.76]]"),
              std::string::npos);
    const std::string gpx = track.text(Format::Gpx);
    // GPX carries the file number as the name of a track point, and position, distance and time of
    // day as extensions. The first point's distance is 0.000.
    EXPECT_NE(gpx.find("<trkseg>\n<trkpt lat=\"55.75\" lon=\"37.6\"><ele>150.0</ele><time>"
                       "2022-03-05T09:07:00Z</time><name>0</name><extensions><kemdra:position>1"
                       "</kemdra:position><kemdra:distance>0.000</kemdra:distance><kemdra:time>"
                       "T09:07:00Z</kemdra:time></extensions></trkpt>\n<trkpt lat=\"55.76\" "
                       "lon=\"37.61\">"),
              std::string::npos)
        << gpx;
    const std::string kml = track.text(Format::Kml);
    EXPECT_NE(kml.find("<Folder>\n<name>Track</name>\n<Placemark>"), std::string::npos);
}

// name and formatNamed must undo each other for each format in the list.
TEST(SurveyTrack, FormatsGoByTheirNames) {
    for (Format f : SurveyTrack::formats())
        EXPECT_EQ(SurveyTrack::formatNamed(SurveyTrack::name(f)), f);
    EXPECT_EQ(SurveyTrack::formatNamed(QStringLiteral("GPX")), Format::Gpx);
    // The line layer uses the plain geojson extension, so an extension does not tell which layer a
    // file holds; the name does.
    EXPECT_EQ(SurveyTrack::extension(Format::GeoJsonLine), QStringLiteral("geojson"));
    // An unknown name gives an empty optional and no exception.
    EXPECT_FALSE(SurveyTrack::formatNamed(QStringLiteral("shp")));
}

// --- the archived track read back -------------------------------------------------

SurveyTrack::Point point(std::int32_t file, double lat, double lon, int month = 3) {
    SurveyTrack::Point p;
    p.file = file;
    // The positions are -5 for file 0, 5 for file 1 and 15 for file 2. The remainder keeps the
    // product within 32 bits: file 214748365 times 10 would be 2147483650, past the largest value,
    // while its remainder 48365 gives 483645.
    p.position = (file % 100000) * 10 - 5;
    p.day = 5;
    p.month = month;
    p.year = 2022;
    p.hours = 9;
    p.minutes = 7;
    p.latitude = lat;
    p.longitude = lon;
    return p;
}

struct ArchivedCase {
    std::string description;
    std::vector<SurveyTrack::Point> points;
};

class ArchivedTrack : public ::testing::TestWithParam<ArchivedCase> {};

// The archived GeoJSON gives back points that write every format as the
// track it was written from does.
TEST_P(ArchivedTrack, ReadsBackAsTheTrackItWasWrittenFrom) {
    // Altitude and column are not set by point, so these tracks are written with neither.
    const SurveyTrack written(4, GetParam().points);
    support::WorkRoot root;
    const QString file = root.path() + QStringLiteral("/Out/4.geojson");
    support::WorkRoot::writeAt(file, written.text(Format::GeoJson));
    const SurveyTrack read = SurveyTrack::readArchived(file, 4);
    EXPECT_TRUE(read.leftOut().empty());
    ASSERT_EQ(read.points().size(), written.points().size());
    // The comparison is between texts because the points may differ: month 13 is archived as a
    // null date and cannot be read back as 13, yet both tracks must write it the same way.
    for (Format f : SurveyTrack::formats())
        EXPECT_EQ(read.text(f), written.text(f)) << SurveyTrack::name(f).toStdString();
}

// The cases aim at values that are easily lost in text: 0.1 + 0.2 needs 17 digits, negative zero
// must keep its sign, and the two file numbers lie on either side of the point where ten times the
// number leaves the 32-bit range.
INSTANTIATE_TEST_SUITE_P(
    SurveyTrack, ArchivedTrack,
    ::testing::Values(
        ArchivedCase{"no points", {}}, ArchivedCase{"one point", {point(0, 55.75, 37.6)}},
        ArchivedCase{"south west with long fractions",
                     {point(0, -33.868800000000003, -151.2093), point(1, 0.1 + 0.2, 1e-7),
                      point(2, -90, 180)}},
        ArchivedCase{"zero on both sides of the equator",
                     {point(0, 0.0, -0.0), point(1, -0.0, 0.0), point(2, 12.5, -0.0)}},
        ArchivedCase{"dates that make none", {point(0, 1, 2, 13), point(1, 1, 2, 0)}},
        ArchivedCase{"the largest file numbers",
                     {point(2147483647 / 10, 1.5, 2.5), point(2147483647 / 10 + 1, 1.5, 2.5)}}),
    support::CaseName());

// edit receives the whole archived text and returns what is put in the file, so a case can change
// a few bytes or replace everything.
struct EditCase {
    std::string description;
    std::function<std::string(std::string)> edit;
};

class EditedTrack : public ::testing::TestWithParam<EditCase> {};

// Anything but the file Kemdra wrote is refused by name, even when it is a
// GeoJSON file a GIS would take.
TEST_P(EditedTrack, IsRefusedByName) {
    const SurveyTrack written(4, {point(0, 55.5, 37.25), point(1, 55.75, 37.5)});
    support::WorkRoot root;
    const QString file = root.path() + QStringLiteral("/Out/4.geojson");
    support::WorkRoot::writeAt(file, GetParam().edit(written.text(Format::GeoJson)));
    try {
        SurveyTrack::readArchived(file, 4);
        FAIL() << "an edited track was taken";
    } catch (const KemdraError& e) {
        // The message must hold the path in the form shown to the user, so that the operator can
        // tell which archive was refused.
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(displayPath(file)), -1) << e.what();
    }
}

// Replaces the first match only. If the text is not there, the check names it and the text is
// returned unchanged, because replace would throw at a position of npos.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Several of these edits leave the meaning of the JSON as it was: 55.50 equals 55.5, and CR LF is
// only white space. They are refused because the archive has to match, byte for byte, what the
// writer would produce.
INSTANTIATE_TEST_SUITE_P(
    SurveyTrack, EditedTrack,
    ::testing::Values(
        EditCase{"a coordinate written another way",
                 [](std::string t) { return replaced(t, "55.5]", "55.50]"); }},
        EditCase{"CR LF line ends",
                 [](std::string t) {
                     std::string out;
                     for (char c : t) {
                         // Puts a CR before each LF and leaves the other characters as they are.
                         if (c == '\n') out += '\r';
                         out += c;
                     }
                     return out;
                 }},
        EditCase{"a byte-order mark before it", [](std::string t) { return "\xEF\xBB\xBF" + t; }},
        EditCase{"cut short", [](std::string t) { return t.substr(0, t.size() - 8); }},
        EditCase{"a property added",
                 [](std::string t) {
                     return replaced(t, "\"position\":-5,", "\"position\":-5,\"x\":1,");
                 }},
        EditCase{
            "a date in another form",
            [](std::string t) { return replaced(t, "2022-03-05T09:07:00", "2022-03-05T09:07"); }},
        EditCase{"the line layer in its place",
                 [](std::string) {
                     // This text is also written by the track, but as the line layer, which has no
                     // properties of the single points to read back.
                     return SurveyTrack(4, {point(0, 55.5, 37.25), point(1, 55.75, 37.5)})
                         .text(Format::GeoJsonLine);
                 }},
        EditCase{"not JSON", [](std::string) { return std::string("file,position\r\n"); }},
        EditCase{"empty", [](std::string) { return std::string(); }}),
    support::CaseName());

}  // namespace

namespace {

// Adds altitude and column to a point; an empty column stands for a point that has none.
SurveyTrack::Point measured(std::int32_t file, double lat, double lon, double altitude,
                            std::optional<std::int32_t> column) {
    SurveyTrack::Point p = point(file, lat, lon);
    p.altitude = altitude;
    p.column = column;
    return p;
}

// The archived track keeps what the points carry beyond their place: an
// altitude (zero of either sign written as 0.0, one that is no finite number
// as none) and a column.
TEST(SurveyTrack, ArchivedAltitudesAndColumnsReadBack) {
    // The three altitudes are an ordinary one, a negative zero and an infinity (1.0 / 0.0), and
    // the middle point has no column. Each takes its own way through the text: 150.25, 0.0 and
    // null.
    const SurveyTrack written(
        4, {measured(0, 55.5, 37.25, 150.25, 10), measured(1, 55.6, 37.5, -0.0, std::nullopt),
            measured(2, 55.7, 37.75, 1.0 / 0.0, 30)});
    support::WorkRoot root;
    const QString file = root.path() + QStringLiteral("/Out/4.geojson");
    support::WorkRoot::writeAt(file, written.text(Format::GeoJson));
    const SurveyTrack read = SurveyTrack::readArchived(file, 4);
    ASSERT_EQ(read.points().size(), 3u);
    EXPECT_EQ(read.points()[0].altitude, 150.25);
    EXPECT_EQ(read.points()[0].column, 10);
    // Negative and positive zero compare equal, so this line cannot see the sign. The comparison
    // of the formats below does, as the original track holds -0.0 and the one read back comes from
    // "0.0".
    EXPECT_EQ(read.points()[1].altitude, 0.0);
    EXPECT_FALSE(read.points()[1].column);
    // The infinite altitude was archived as null and comes back as no value, not as 0.
    EXPECT_FALSE(read.points()[2].altitude);
    EXPECT_EQ(read.points()[2].column, 30);
    for (Format f : SurveyTrack::formats())
        EXPECT_EQ(read.text(f), written.text(f)) << SurveyTrack::name(f).toStdString();
}

// A work root archived by an earlier Kemdra keeps its track in the form of
// that time: it is read, and every format is made of it, without altitudes
// and columns, the distances measured from the coordinates.
TEST(SurveyTrack, TrackArchivedInTheEarlierFormIsRead) {
    // This form has CR LF line ends, a date without the closing Z, and no time, altitude, distance
    // or column. It is spelled out here because text writes only the present form.
    const std::string earlier =
        "{\"type\":\"FeatureCollection\",\"name\":\"positions\",\"features\":[\r\n"
        "{\"type\":\"Feature\",\"properties\":{\"file\":0,\"position\":3,\"date\":"
        "\"2022-03-05T09:07:00\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[37.25,55.5]}},"
        "\r\n{\"type\":\"Feature\",\"properties\":{\"file\":1,\"position\":5,\"date\":null},"
        "\"geometry\":{\"type\":\"Point\",\"coordinates\":[37.5,55.75]}}\r\n]}\r\n";
    support::WorkRoot root;
    const QString file = root.path() + QStringLiteral("/Out/4.geojson");
    support::WorkRoot::writeAt(file, earlier);
    const SurveyTrack read = SurveyTrack::readArchived(file, 4);
    ASSERT_EQ(read.points().size(), 2u);
    EXPECT_EQ(read.points()[1].position, 5);
    EXPECT_FALSE(read.points()[0].altitude);
    EXPECT_FALSE(read.points()[0].column);
    // The Z is added when the date is written, so points of either form give the same text.
    EXPECT_EQ(SurveyTrack::isoDate(read.points()[0]), "2022-03-05T09:07:00Z");
    const std::vector<std::string> lines = csvLines(read);
    ASSERT_EQ(lines.size(), 3u);
    char metres[64];
    std::snprintf(metres, sizeof metres, "%.3f", geodesic::distance(55.5, 37.25, 55.75, 37.5));
    // The row is built by hand because row always writes an altitude of 150.0. The empty places
    // are date, time and altitude, and the closing comma stands before an empty column.
    EXPECT_EQ(lines[2], std::string("\"POINT (37.5 55.75)\",1,5,,,55.75,37.5,,") + metres + ',');
    // The earlier form written otherwise than Kemdra wrote it is refused.
    support::WorkRoot::writeAt(file, replaced(earlier, "55.75]", "55.750]"));
    // 55.750 is the same number as 55.75, so the refusal shows that this form is compared by its
    // bytes too.
    EXPECT_THROW(SurveyTrack::readArchived(file, 4), KemdraError);
}

// The file number is the index into the list of columns. File 2 is the second point but takes 30,
// not 20, so positions left out do not shift the columns; file 5 lies past the four entries and
// gets none.
TEST(SurveyTrack, ColumnsGoToThePointsByFileNumber) {
    SurveyTrack track(4, {point(0, 1, 2), point(2, 1, 2), point(5, 1, 2)});
    track.setColumns({10, 20, 30, 40});
    EXPECT_EQ(track.points()[0].column, 10);
    EXPECT_EQ(track.points()[1].column, 30);
    EXPECT_FALSE(track.points()[2].column);
}

struct GeodesicCase {
    std::string description;
    double lat1, lon1, lat2, lon2;
    double metres;  // published or exact values
};

class Geodesic : public ::testing::TestWithParam<GeodesicCase> {};

TEST_P(Geodesic, MeasuresOnTheWgs84Ellipsoid) {
    const GeodesicCase& c = GetParam();
    EXPECT_NEAR(geodesic::distance(c.lat1, c.lon1, c.lat2, c.lon2), c.metres, 0.001);
    // The way back must have the same length. The tolerance of 0.001 is a millimetre, the last
    // decimal the formats write.
    EXPECT_NEAR(geodesic::distance(c.lat2, c.lon2, c.lat1, c.lon1), c.metres, 0.001);
}

// Degrees, minutes and seconds are turned into decimal degrees: 37 + 57 / 60.0 + 3.72030 / 3600 is
// about 37.951033. The 60.0 matters, since 57 / 60 in integers would be 0, and the minus sign
// stands outside the brackets so that it covers minutes and seconds too.
INSTANTIATE_TEST_SUITE_P(
    SurveyTrack, Geodesic,
    ::testing::Values(
        // Vincenty's own worked example, Flinders Peak to Buninyong.
        GeodesicCase{"Flinders Peak to Buninyong", -(37 + 57 / 60.0 + 3.72030 / 3600),
                     144 + 25 / 60.0 + 29.52440 / 3600, -(37 + 39 / 60.0 + 10.15610 / 3600),
                     143 + 55 / 60.0 + 35.38390 / 3600, 54972.271},
        // A degree of the equator: the semi-major axis times pi / 180.
        GeodesicCase{"a degree along the equator", 0, 0, 0, 1, 111319.490793},
        GeodesicCase{"a degree of the meridian from the equator", 0, 0, 1, 0, 110574.388556},
        GeodesicCase{"the same point", 55.75, 37.6, 55.75, 37.6, 0}),
    support::CaseName());

}  // namespace

namespace {

// The points' GeoJSON, byte for byte, for points at the edges of what a double
// holds: the smallest subnormal and the largest exponents written out in full,
// zero of either sign, an altitude that is no finite number, a date that makes
// none, a point without a column. The text is the one the archive keeps and
// reads back byte for byte, so that it must never change with the writer.
TEST(SurveyTrack, GeoJsonPointsAreWrittenByteForByte) {
    // month is set to 13 after the point is built, which makes both the date and the time null
    // while the other values stay.
    SurveyTrack::Point undated = measured(1, 0.1 + 0.2, -151.2093, -0.0, std::nullopt);
    undated.month = 13;
    // The latitude comes before the longitude in these calls but after it in the text: -0.0 and
    // 5e-324 are written as "0.000...5,-0". Only the coordinate keeps the sign of zero; an
    // altitude of -0.0 becomes 0.0.
    const SurveyTrack track(
        4, {measured(0, -0.0, 5e-324, 1e22, 7), undated, measured(2, -90, 180, 123.456, -3),
            measured(3, 1e-7, -1e-300, 1.0 / 0.0, std::nullopt)});
    std::string pieces;
    // The pieces are appended in the order they arrive. Joined without anything between them they
    // must give the same bytes as text, so a caller can write the file piece by piece.
    track.geoJsonPieces([&](std::string_view piece) { pieces.append(piece); });
    const std::string whole = track.text(Format::GeoJson);
    EXPECT_EQ(pieces, whole);
    // Each feature begins with its own line break and the comma follows the feature before it, so
    // the last one is closed without a comma.
    const std::string feature = "\n{\"type\":\"Feature\",\"properties\":{";
    const std::string dated = "\"date\":\"2022-03-05T09:07:00Z\",\"time\":\"T09:07:00Z\",";
    const std::string point = "},\"geometry\":{\"type\":\"Point\",\"coordinates\":[";
    // The zeros follow from the exponents: 5e-324 has its digit at decimal place 324, after 323
    // zeros, and 1e-300 after 299. The distances grow from feature to feature because each one
    // adds its leg to the sum so far.
    EXPECT_EQ(whole,
              "{\"type\":\"FeatureCollection\",\"name\":\"positions\",\"features\":[" +
                  feature + "\"file\":0,\"position\":-5," + dated +
                  "\"altitude\":10000000000000000000000.0,\"distance\":0.000,\"column\":7" +
                  point + "0." + std::string(323, '0') + "5,-0]}}," + feature +
                  "\"file\":1,\"position\":5,\"date\":null,\"time\":null,\"altitude\":0.0,"
                  "\"distance\":16832381.415,\"column\":null" +
                  point + "-151.2093,0.30000000000000004]}}," + feature +
                  "\"file\":2,\"position\":15," + dated +
                  "\"altitude\":123.456,\"distance\":26867519.430,\"column\":-3" + point +
                  "180,-90]}}," + feature + "\"file\":3,\"position\":25," + dated +
                  "\"altitude\":null,\"distance\":36869485.170,\"column\":null" + point +
                  "-0." + std::string(299, '0') + "1,0.0000001]}}\n]}\n");
}

}  // namespace
