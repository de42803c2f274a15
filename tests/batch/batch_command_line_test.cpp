/*
 * Checks what BatchCommandLine makes of the words of a line, from the object it builds and without
 * running the command. The lines go through parse(), which supplies the program name and a fixed
 * default root. Two tables drive most of the tests: one pairs lines with checks on the resulting
 * BatchRequest, the other pairs lines with a piece of the expected usage error. A line ends in a
 * request, a usage error or information such as the help text, so request() has to be tested
 * before it is dereferenced. The last tests tie the accepted track formats to the texts that list
 * them, and cover help and version.
 */
#include "batch/batch_command_line.h"

#include <gtest/gtest.h>

#include <functional>

#include "test_support.h"

namespace {

using Command = BatchRequest::Command;
// The window's root as the caller gives it: an absolute name of the system's.
#ifdef _WIN32
const QString kDefaultRoot = QStringLiteral("C:/Kemdra");
#else
const QString kDefaultRoot = QStringLiteral("/home/operator/Kemdra");
#endif

// Splits at single spaces and knows no quoting, so an argument in these tables cannot hold a
// space, and two spaces in a row would pass an empty argument. The program name goes first, as in
// a real argument list.
BatchCommandLine parse(const QString& line) {
    QStringList args{QStringLiteral("kemdra-batch")};
    // Splitting an empty string would give one empty argument. Skipping it leaves the program name
    // alone, which is what the case "nothing" needs to get "no command given".
    if (!line.isEmpty()) args += line.split(QLatin1Char(' '));
    return BatchCommandLine(args, kDefaultRoot);
}

struct GoodCase {
    // Handed to support::CaseName() through the parameter, to name the case. GoogleTest wants the
    // names within a suite to be unique, so give a new case a description of its own.
    std::string description;
    const char* line;
    // Runs after the request is known to exist, so it may read the fields directly. What it
    // doesn't check goes unnoticed: a case should look at the fields its line is about.
    std::function<void(const BatchRequest&)> check;
};

class GoodLines : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodLines, GiveTheRequest) {
    const BatchCommandLine cl = parse(QLatin1String(GetParam().line));
    // Comes before the check of request() so that a refused line fails with the parser's own
    // message. Both are ASSERTs because the check below dereferences the request.
    ASSERT_TRUE(cl.usageError().isEmpty()) << cl.usageError().toStdString();
    ASSERT_TRUE(cl.request());
    GetParam().check(*cl.request());
}

INSTANTIATE_TEST_SUITE_P(
    BatchCommandLine, GoodLines,
    ::testing::Values(
        GoodCase{"generate keeps stored values and the window's root", "generate 7",
                 [](const BatchRequest& r) {
                     EXPECT_EQ(r.command, Command::Generate);
                     EXPECT_EQ(r.project, 7);
                     // Without --root the request carries the root passed to the constructor,
                     // unchanged.
                     EXPECT_EQ(r.root, kDefaultRoot);
                     EXPECT_FALSE(r.allInOne);
                     EXPECT_FALSE(r.withoutFirst);
                     // slotValues holds just the settings named on the line. An empty map
                     // therefore means that nothing stored is to be overridden, which is different
                     // from a map filled with defaults.
                     EXPECT_TRUE(r.slotValues.empty());
                 }},
        GoodCase{"drawing options set their slots truncated toward zero",
                 "generate 7 --velocity 1600.9 --step 40 --x 800 --y 500 --y0 -300.5 --ystar 2 "
                 "--nopoz --scale-track --all-in-one --without-first",
                 [](const BatchRequest& r) {
                     // The keys are control slots. 1600.9 becomes 1600 and -300.5 becomes -300,
                     // where rounding down would give -301. Two switches store the reverse of what
                     // their names suggest: --nopoz puts 1 in slot 3, and --scale-track puts 0 in
                     // slot 11. The whole map is compared, so a slot set without its option fails
                     // too.
                     const std::map<int, std::int32_t> slotValues{{1, 1600}, {2, 40},  {3, 1},
                                                                  {5, 800},  {6, 500}, {7, -300},
                                                                  {8, 2},    {11, 0}};
                     EXPECT_EQ(r.slotValues, slotValues);
                     // These two have fields of their own and add no entry to the slot map above.
                     EXPECT_TRUE(r.allInOne);
                     EXPECT_TRUE(r.withoutFirst);
                 }},
        GoodCase{"the opposite radio buttons", "generate 7 --poz --no-scale-track",
                 [](const BatchRequest& r) {
                     // The other half of each pair writes an explicit value: --poz gives 0 in slot
                     // 3. Leaving the slot out would let a stored 1 stand.
                     EXPECT_EQ(r.slotValues, (std::map<int, std::int32_t>{{3, 0}, {11, 1}}));
                 }},
        GoodCase{"project with leading zeros opens as its number", "generate 007",
                 [](const BatchRequest& r) { EXPECT_EQ(r.project, 7); }},
        GoodCase{"relative root is made absolute", "--root season/../work/7 archive 7",
                 [](const BatchRequest& r) {
                     // A relative root is taken from the current folder, not from the default
                     // root, and "season/.." cancels out, leaving work/7. The expected value is
                     // computed because the current folder depends on where the test is started.
                     EXPECT_EQ(r.root, QDir::cleanPath(QDir::current().absoluteFilePath(
                                           QStringLiteral("work/7"))));
                     EXPECT_EQ(r.command, Command::Archive);
                 }},
        GoodCase{"merge ticks channels by code index", "merge 7 000 101 223 --archive",
                 [](const BatchRequest& r) {
                     // The digits of a code are pulse, gain and channel, and the index is pulse *
                     // 12 + gain * 4 + channel. So 101 gives 12 + 0 + 1 = 13, and 223 gives 24 + 8
                     // + 3 = 35, the last of the 36 channels.
                     EXPECT_EQ(r.channels, (std::vector<int>{0, 13, 35}));
                     EXPECT_TRUE(r.archiveAfterMerge);
                 }},
        GoodCase{"delete takes several numbers", "delete 7 2 4",
                 [](const BatchRequest& r) {
                     EXPECT_EQ(r.numbers, (std::vector<std::int32_t>{2, 4}));
                 }},
        GoodCase{
            "delete by content, each digest once, in lower case",
            "delete 7 --sha256 AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA "
            "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb "
            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
            [](const BatchRequest& r) {
                EXPECT_TRUE(r.numbers.empty());
                // Three digests go in and two come out: the capitals are lowered before duplicates
                // are dropped, so the first and third count as one. The order of first appearance
                // is kept.
                EXPECT_EQ(r.digests, (QStringList{QString(64, 'a'), QString(64, 'b')}));
            }},
        GoodCase{"no --wait: leave a busy root at once", "archive 7",
                 [](const BatchRequest& r) { EXPECT_FALSE(r.waitSeconds.has_value()); }},
        GoodCase{"--wait: as long as it takes, anywhere on the line", "archive --wait 7",
                 [](const BatchRequest& r) { EXPECT_EQ(r.waitSeconds, -1); }},
        GoodCase{"--wait=SECONDS", "--wait=30 -q merge 7 000",
                 [](const BatchRequest& r) {
                     // The seconds belong to --wait only when joined by "=". In "archive --wait 7"
                     // above, the 7 is still the project, and the wait is -1, for no limit;
                     // without the option the field has no value.
                     EXPECT_EQ(r.waitSeconds, 30);
                     EXPECT_EQ(r.talk, BatchRequest::Talk::Quiet);
                 }},
        GoodCase{
            "listing of file 0", "listing 7 0",
            [](const BatchRequest& r) { EXPECT_EQ(r.numbers, (std::vector<std::int32_t>{0})); }},
        GoodCase{"track to a file", "track 7 --format KML -o out.kml",
                 [](const BatchRequest& r) {
                     // The format name is matched whatever its case: KML is taken like kml.
                     EXPECT_EQ(r.format, SurveyTrack::Format::Kml);
                     EXPECT_EQ(r.output, QStringLiteral("out.kml"));
                 }},
        GoodCase{"track to standard output", "track 7 --format geojson",
                 [](const BatchRequest& r) {
                     EXPECT_EQ(r.format, SurveyTrack::Format::GeoJson);
                     // An empty output stands for standard output.
                     EXPECT_TRUE(r.output.isEmpty());
                 }},
        GoodCase{"track format from the file's extension", "track 7 -o out.GPX",
                 [](const BatchRequest& r) { EXPECT_EQ(r.format, SurveyTrack::Format::Gpx); }},
        GoodCase{"track format given over the extension", "track 7 --format csv -o out.txt.kml",
                 [](const BatchRequest& r) { EXPECT_EQ(r.format, SurveyTrack::Format::Csv); }},
        GoodCase{
            "track as a GeoPackage", "track 7 -o survey.gpkg",
            [](const BatchRequest& r) { EXPECT_EQ(r.format, SurveyTrack::Format::GeoPackage); }},
        GoodCase{"soundings of every channel as CSV to standard output", "soundings 7",
                 [](const BatchRequest& r) {
                     EXPECT_EQ(r.command, BatchRequest::Command::Soundings);
                     // An empty list stands for all channels here, while merge refuses a line
                     // without codes.
                     EXPECT_TRUE(r.channels.empty());
                     EXPECT_EQ(r.format, SurveyTrack::Format::Csv);
                     EXPECT_TRUE(r.output.isEmpty());
                 }},
        GoodCase{"soundings of two channels drawn otherwise",
                 "soundings 7 --channels 013,220 -o s.gpkg --velocity 1600 --without-first",
                 [](const BatchRequest& r) {
                     // One argument with commas between the codes, unlike merge's separate words.
                     // By the same formula 013 gives 4 + 3 = 7, and 220 gives 24 + 8 = 32.
                     EXPECT_EQ(r.channels, (std::vector<int>{7, 32}));
                     EXPECT_EQ(r.format, SurveyTrack::Format::GeoPackage);
                     // at() throws if the slot was not set, which fails the case instead of
                     // comparing a made-up zero.
                     EXPECT_EQ(r.slotValues.at(int(Slot::Velocity)), 1600);
                     EXPECT_TRUE(r.withoutFirst);
                 }},
        GoodCase{"export", "export 7 --to share",
                 [](const BatchRequest& r) { EXPECT_EQ(r.exportDir, QStringLiteral("share")); }}),
    support::CaseName());

struct BadCase {
    std::string description;
    const char* line;
    // Looked for anywhere in the usage error, with case respected. It must not be empty, since an
    // empty string is contained in every text.
    const char* fragment;
};

class BadLines : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadLines, AreUsageErrorsThatSayWhy) {
    const BatchCommandLine cl = parse(QLatin1String(GetParam().line));
    // EXPECT is enough, as nothing is dereferenced, and a line wrongly accepted still shows its
    // error text below.
    EXPECT_FALSE(cl.request());
    EXPECT_TRUE(cl.usageError().contains(QLatin1String(GetParam().fragment)))
        << cl.usageError().toStdString();
}

// Some lines need their exact form. In "generate -- -7" the "--" ends the options, so -7 reaches
// the number check instead of being read as an option. 3e9 is a valid number but exceeds
// 2147483647, the most a 32-bit slot holds. Delete refuses 0 while listing accepts it, as archived
// pictures count from 1 and position files from 0.
INSTANTIATE_TEST_SUITE_P(
    BatchCommandLine, BadLines,
    ::testing::Values(
        BadCase{"nothing", "", "no command given"},
        BadCase{"unknown command", "draw 7", "unknown command \"draw\""},
        BadCase{"unknown option", "generate 7 --colour red", "colour"},
        BadCase{"no project", "generate", "wants a project number"},
        BadCase{"project not a number", "generate seven", "\"seven\" is no project number"},
        BadCase{"negative project", "generate -- -7", "is no project number"},
        BadCase{"option of another command", "archive 7 --velocity 1600",
                "archive does not take the option --velocity"},
        BadCase{"all in one is no merge", "merge 7 000 --all-in-one",
                "does not take the option --all-in-one"},
        BadCase{"velocity with a decimal comma", "generate 7 --velocity 1600,5",
                "--velocity wants a number, not \"1600,5\""},
        BadCase{"velocity beyond a control slot", "generate 7 --velocity 3e9",
                "--velocity wants a number"},
        BadCase{"both radio buttons", "generate 7 --poz --nopoz", "were both given"},
        BadCase{"merge without channels", "merge 7", "at least one channel code"},
        BadCase{"channel code out of range", "merge 7 000 230", "\"230\" is no channel code"},
        BadCase{"delete number zero", "delete 7 0", "\"0\" is no archived picture number"},
        BadCase{"delete by a digest too short",
                "delete 7 --sha256 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                "is no SHA-256 digest (64 hexadecimal digits)"},
        BadCase{"delete by no digest", "delete 7 --sha256", "wants the SHA-256 digests"},
        BadCase{"--sha256 is delete's", "archive 7 --sha256", "does not take the option --sha256"},
        BadCase{"--settings is for drawing", "archive 7 --settings s.txt",
                "does not take the option --settings"},
        BadCase{"--wait with a negative time", "--wait=-1 archive 7",
                "--wait= wants whole seconds, not \"-1\""},
        BadCase{"--wait with a word", "--wait=soon archive 7", "wants whole seconds"},
        BadCase{"listing of two files", "listing 7 1 2", "listing takes one position file"},
        BadCase{"listing without a file", "listing 7", "the number of a position file"},
        BadCase{"track without format", "track 7", "--format"},
        BadCase{"track to a file whose extension names no format", "track 7 -o out.txt",
                "its extension names no format"},
        BadCase{"a GeoPackage to standard output", "track 7 --format gpkg", "give -o FILE.gpkg"},
        BadCase{"soundings in a track format", "soundings 7 --format kml",
                "soundings are written as csv or gpkg"},
        BadCase{"soundings of no channel code", "soundings 7 --channels 000,300",
                "\"300\" is no channel code"},
        BadCase{"soundings take no archive", "soundings 7 --archive",
                "does not take the option --archive"},
        BadCase{"track in an unknown format", "track 7 --format shp", "unknown format \"shp\""},
        BadCase{"export without a folder", "export 7", "--to DIR"},
        BadCase{"extra argument", "generate 7 8", "unexpected \"8\""}),
    support::CaseName());

// Every track format the track can be written in is named wherever the command
// line speaks of formats: the help, the usage error of a missing or an unknown
// format, and it is taken.
TEST(BatchCommandLine, EveryTrackFormatIsNamedWhereFormatsAreListed) {
    const QString help = parse(QStringLiteral("--help")).information();
    const QString missing = parse(QStringLiteral("track 7")).usageError();
    const QString unknown = parse(QStringLiteral("track 7 --format shp")).usageError();
    // Going through formats() brings a newly added format under this test without an edit here.
    for (SurveyTrack::Format f : SurveyTrack::formats()) {
        const QString name = SurveyTrack::name(f);
        EXPECT_TRUE(help.contains(name)) << name.toStdString();
        // The space asks for the name at the start of a word, so a mention such as FILE.gpkg does
        // not count as listing gpkg.
        EXPECT_TRUE(missing.contains(QStringLiteral(" ") + name)) << missing.toStdString();
        EXPECT_TRUE(unknown.contains(QStringLiteral(" ") + name)) << unknown.toStdString();
        // A GeoPackage is a database file: it is never written to standard output.
        const QString to = f == SurveyTrack::Format::GeoPackage ? QStringLiteral(" -o track.gpkg")
                                                                 : QString();
        const BatchCommandLine taken = parse(QStringLiteral("track 7 --format ") + name + to);
        // The request is dereferenced next, so the first refused format ends the test, with the
        // parser's reason.
        ASSERT_TRUE(taken.request()) << taken.usageError().toStdString();
        EXPECT_EQ(taken.request()->format, f);
    }
}

TEST(BatchCommandLine, HelpAndVersionAreInformationNotRequests) {
    const BatchCommandLine help = parse(QStringLiteral("--help"));
    EXPECT_FALSE(help.request());
    // Empty on purpose: a caller can tell a request for help from a mistake, though neither yields
    // a request.
    EXPECT_TRUE(help.usageError().isEmpty());
    for (const char* command :
         {"generate", "merge", "archive", "delete", "listing", "track", "export", "soundings",
          "--channels", "gpkg", "--scale-track", "--root"})
        EXPECT_TRUE(help.information().contains(QLatin1String(command))) << command;
    // Just the start is compared, so a new version number leaves this test alone.
    EXPECT_TRUE(parse(QStringLiteral("--version")).information().startsWith("kemdra-batch "));
}

}  // namespace
