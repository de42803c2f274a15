#include "archive/archive_export.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "file_links.h"
#include "fs/durable_file.h"
#include "fs/file_steps.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "pictures/drawn_record.h"
#include "positions/survey_track.h"
#include "test_support.h"

// The export of an archive: taken from the archive alone, one state the
// archive had even while another run changes it, and the folder replaced
// whole whatever step a kill or a failure stops.
namespace {

// The journal of an archiving that ended, in the form an earlier Kemdra left
// it (unchecked), which the archive takes as the record it is.
const char* const kDoneJournal =
    "merge\tPr1."
    "bmp\taaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\taaaaaaaaaaaaaaaaaaaaaaa"
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\taaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
    "aaaaaaaaaaaaa\taaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n"
    "copy\tPr1.bmp\t2Pr1.bmp\r\nreplace\t1.csv\t1.csv\r\nreplace\t1.geojson\t1.geojson\r\n"
    "view\r\ndone\r\n";

using support::readBytes;
using support::StepWatch;
using Format = SurveyTrack::Format;

// A picture as the archive holds it: a small BMP of one colour, told apart by
// its shade of red.
std::string bmpOf(int shade) {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(QColor(shade, 255 - shade, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

int shadeOf(const QString& path) {
    const QImage image(path);
    return image.isNull() ? -1 : qRed(image.pixel(0, 0));
}

SurveyTrack trackOf(int points) {
    std::vector<SurveyTrack::Point> out;
    for (int i = 0; i < points; ++i) {
        SurveyTrack::Point p;
        p.file = i;
        p.position = 100 + i;
        p.day = 5;
        p.month = 3;
        p.year = 2022;
        p.hours = 9;
        p.minutes = i;
        p.latitude = 55.5 + i / 100.0;
        p.longitude = -37.25 - i / 64.0;
        out.push_back(p);
    }
    return SurveyTrack(1, out);
}

// What an archive holds, or what an export of it shows: the pictures' shades
// in sequence order, the CSV and the track (as its GeoJSON text).
struct Model {
    std::vector<int> shades;
    std::string csv;
    std::string track;
    auto operator<=>(const Model&) const = default;
};

Model modelOf(std::vector<int> shades, int version) {
    return {std::move(shades), "csv of merge " + std::to_string(version) + "\r\n",
            trackOf(2 + version).text(Format::GeoJson)};
}

// Writes the archive of project 1 as "Move to archive" leaves it, each file
// whole, as Kemdra writes it.
void writeArchive(const WorkPaths& paths, const Model& m) {
    folders::create(paths.archiveDir(1));
    folders::deleteFiles(paths.archiveDir(1));
    for (size_t i = 0; i < m.shades.size(); ++i)
        durable::writeAll(paths.archivedPicture(1, int(i + 1)), bmpOf(m.shades[i]));
    durable::writeAll(paths.archivedCsv(1), m.csv);
    durable::writeAll(paths.archivedTrack(1), m.track);
}

// The export folder read back as a model. Every track format must be made
// from the same points as the GeoJSON.
Model exported(const QString& folder) {
    Model m;
    for (int k = 1; QFileInfo::exists(QStringLiteral("%1/%2Pr1.png").arg(folder).arg(k)); ++k)
        m.shades.push_back(shadeOf(QStringLiteral("%1/%2Pr1.png").arg(folder).arg(k)));
    m.csv = readBytes(folder + "/1.csv");
    m.track = readBytes(folder + "/1-track.geojson");
    const SurveyTrack track = SurveyTrack::readArchived(folder + "/1-track.geojson", 1);
    for (Format f : SurveyTrack::formats())
        EXPECT_EQ(readBytes(folder + '/' + archive::ArchiveExport::trackName(1, f)), track.text(f))
            << SurveyTrack::name(f).toStdString();
    return m;
}

// Every file below a folder with its content.
std::map<QString, std::string> contents(const QString& folder) {
    std::map<QString, std::string> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        out[QDir(folder).relativeFilePath(it.filePath())] = readBytes(it.filePath());
    }
    return out;
}

class Export : public ::testing::Test {
  protected:
    WorkPaths paths() const { return root.paths(); }
    void exportTo(const QString& folder) { archive::ArchiveExport(paths(), 1).writeTo(folder); }
    // What exports leave beside the folder while they work.
    QStringList siblings() const {
        return QDir(root.path())
            .entryList({QStringLiteral(".share.export-*")},
                       QDir::AllEntries | QDir::Hidden | QDir::System);
    }
    std::string failureOf(const std::function<void()>& run) {
        try {
            run();
        } catch (const KemdraError& e) {
            return e.what();
        }
        return {};
    }

    support::WorkRoot root;
    const QString share = root.path() + QStringLiteral("/share");
};

// --- what each picture was drawn with -----------------------------------------------

// A merge of channels 000 and 101 drawn on a 6 x 4 canvas from three positions.
DrawnRecord drawnRecord() {
    DrawnRecord r;
    r.drawn.width = 6;
    r.drawn.height = 4;
    r.drawn.numFiles = 3;
    r.drawn.nowpoz = 102;
    r.drawn.merged = true;
    r.drawn.channels[0] = r.drawn.channels[13] = 1;
    r.track = trackOf(3).points();
    for (int i = 0; i < 3; ++i) r.track[std::size_t(i)].column = 100 * (i + 1);
    return r;
}

struct RecordCase {
    const char* what;
    std::string record;  // Out/1.drawn/{digest of picture 1}.json; none when empty
    bool facts;          // the export carries them
};

class DrawnWith : public Export, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(DrawnWith, GoesIntoThePngAndBesideIt) {
    const RecordCase& c = GetParam();
    writeArchive(paths(), modelOf({10, 20}, 1));
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(bmpOf(10)), QCryptographicHash::Sha256)
            .toHex());
    if (!c.record.empty()) {
        folders::create(paths().drawnRecords(1));
        durable::writeAll(paths().drawnRecord(1, digest), c.record);
    }
    exportTo(share);
    QImageReader first(share + "/1Pr1.png");
    ASSERT_TRUE(first.canRead());
    if (c.facts) {
        EXPECT_EQ(first.text("Channels").toStdString(),
                  "000 (pulse 0, gain 0, channel 0, #ff0000), "
                  "101 (pulse 1, gain 0, channel 1, #ffa500)");
        EXPECT_EQ(first.text("Settings").toStdString(), "0 1500 50 0 0 600 450 250 1 0 1 1");
        EXPECT_EQ(first.text("FirstPosition").toStdString(),
                  "file 0, position 100, 2022-03-05T09:00:00Z, latitude 55.5, longitude -37.25");
        EXPECT_EQ(first.text("LastPosition").toStdString(),
                  "file 2, position 102, 2022-03-05T09:02:00Z, latitude 55.52, "
                  "longitude -37.28125");
        EXPECT_EQ(readBytes(share + "/1Pr1.json"), drawnRecord().json().toStdString());
        const std::optional<DrawnRecord> back =
            DrawnRecord::fromJson(QByteArray::fromStdString(readBytes(share + "/1Pr1.json")));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->drawn, drawnRecord().drawn);
        EXPECT_EQ(back->track.size(), 3u);
    } else {
        EXPECT_TRUE(first.textKeys().isEmpty()) << first.textKeys().join(",").toStdString();
        EXPECT_FALSE(QFileInfo::exists(share + "/1Pr1.json"));
    }
    // The pixels are the archive's either way; a picture without a record has no facts.
    EXPECT_EQ(exported(share), modelOf({10, 20}, 1));
    EXPECT_TRUE(QImageReader(share + "/2Pr1.png").textKeys().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(share + "/2Pr1.json"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawnWith,
    ::testing::Values(RecordCase{"a record", drawnRecord().json().toStdString(), true},
                      RecordCase{"no record", "", false},
                      RecordCase{"a record cut short", drawnRecord().json().left(40).toStdString(),
                                 false},
                      RecordCase{"a record of another program", "{\"channels\": []}", false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// --- the archive alone --------------------------------------------------------------

class TrackFormat : public Export, public ::testing::WithParamInterface<Format> {};

// The track is the archived one, in whatever format: the position files of
// the project play no part (here there are none at all).
TEST_P(TrackFormat, IsTheArchivedTrackWithoutThePositionFiles) {
    const Model archive = modelOf({10, 20}, 3);
    writeArchive(paths(), archive);
    ASSERT_FALSE(QFileInfo::exists(paths().inProject(1)));
    exportTo(share);
    EXPECT_EQ(readBytes(share + '/' + archive::ArchiveExport::trackName(1, GetParam())),
              trackOf(5).text(GetParam()));
    EXPECT_EQ(exported(share), archive);
}

INSTANTIATE_TEST_SUITE_P(Export, TrackFormat, ::testing::ValuesIn(SurveyTrack::formats()),
                         [](const auto& info) {
                             QString name = SurveyTrack::name(info.param);
                             return name.remove(QLatin1Char('-')).toStdString();
                         });

// A work root archived by an earlier Kemdra holds its track in the form of
// that time (CR LF, points without altitude, distance and column): it is
// exported in every format all the same, with LF and the distances measured.
TEST_F(Export, TakesATrackArchivedInTheEarlierForm) {
    Model archive = modelOf({10}, 1);
    archive.track =
        "{\"type\":\"FeatureCollection\",\"name\":\"positions\",\"features\":[\r\n"
        "{\"type\":\"Feature\",\"properties\":{\"file\":0,\"position\":3,\"date\":"
        "\"2022-03-05T09:07:00\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[37.25,55.5]}},"
        "\r\n{\"type\":\"Feature\",\"properties\":{\"file\":1,\"position\":5,\"date\":"
        "\"2022-03-05T09:08:00\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[37.5,55.75]}}"
        "\r\n]}\r\n";
    writeArchive(paths(), archive);
    exportTo(share);
    const std::string gpx = readBytes(share + "/1-track.gpx");
    EXPECT_EQ(gpx.find('\r'), std::string::npos);
    EXPECT_NE(gpx.find("<time>2022-03-05T09:08:00Z</time>"), std::string::npos) << gpx;
    EXPECT_EQ(gpx.find("<ele>"), std::string::npos) << gpx;
    const std::string line = readBytes(share + "/1-line.geojson");
    EXPECT_NE(line.find("\"distance\":3"), std::string::npos) << line;  // some 31 km
    EXPECT_NE(readBytes(share + "/1-track.geojson").find("\"altitude\":null"), std::string::npos);
}

struct RefusalCase {
    std::string description;
    std::function<void(const WorkPaths&)> spoil;
    std::function<QString(const WorkPaths&)> named;  // the file the message names
    const char* says;
    bool linksAFile = false;
};

class Refused : public Export, public ::testing::WithParamInterface<RefusalCase> {};

// A refused export names the file and leaves the export folder as it was.
TEST_P(Refused, NamesTheFileAndLeavesTheFolderAlone) {
    const RefusalCase& c = GetParam();
    if (c.linksAFile && !support::canLinkFiles(root.path()))
        GTEST_SKIP() << "this system lets the test make no link to a file";
    writeArchive(paths(), modelOf({10, 20}, 1));
    support::WorkRoot::writeAt(share + "/README.txt", "mine");
    support::WorkRoot::writeAt(share + "/1.csv", "an older export");
    const auto before = contents(share);
    c.spoil(paths());
    const std::string said = failureOf([&] { exportTo(share); });
    EXPECT_NE(said.find(displayPath(c.named(paths())).toStdString()), std::string::npos) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(contents(share), before);
    EXPECT_EQ(siblings(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Export, Refused,
    ::testing::Values(
        RefusalCase{"a track saved again by another program",
                    [](const WorkPaths& p) {
                        std::string text = readBytes(p.archivedTrack(1));
                        text.replace(text.find("55.5]"), 5, "55.50]");
                        support::WorkRoot::writeAt(p.archivedTrack(1), text);
                    },
                    [](const WorkPaths& p) { return p.archivedTrack(1); },
                    "is not the survey track Kemdra archived"},
        RefusalCase{
            "no archived track", [](const WorkPaths& p) { QFile::remove(p.archivedTrack(1)); },
            [](const WorkPaths& p) { return p.archivedTrack(1); }, "has no archived survey track"},
        RefusalCase{"no archived CSV", [](const WorkPaths& p) { QFile::remove(p.archivedCsv(1)); },
                    [](const WorkPaths& p) { return p.archivedCsv(1); },
                    "has not been archived yet"},
#ifndef _WIN32
        RefusalCase{"a pipe among the pictures",
                    [](const WorkPaths& p) {
                        ASSERT_EQ(::mkfifo(QFile::encodeName(p.archivedPicture(1, 3)), 0600), 0);
                    },
                    [](const WorkPaths& p) { return p.archivedPicture(1, 3); }, "not a plain file"},
#endif
        RefusalCase{"a link among the pictures",
                    [](const WorkPaths& p) {
                        support::WorkRoot::writeAt(p.root() + "/elsewhere.bmp", bmpOf(50));
                        ASSERT_TRUE(support::makeLink(p.root() + "/elsewhere.bmp",
                                                      p.archivedPicture(1, 3)));
                    },
                    [](const WorkPaths& p) { return p.archivedPicture(1, 3); },
                    "is a symbolic link", true},
        RefusalCase{"a picture that is none",
                    [](const WorkPaths& p) {
                        support::WorkRoot::writeAt(p.archivedPicture(1, 2), "not a picture");
                    },
                    [](const WorkPaths& p) { return p.archivedPicture(1, 2); },
                    "the picture cannot be read"}),
    support::CaseName());

// Files of the folder that are not the export's own stay; the export's
// pictures that the archive no longer holds go.
TEST_F(Export, CarriesTheUsersFilesOverAndDropsPicturesNoLongerArchived) {
    writeArchive(paths(), modelOf({10}, 1));
    support::WorkRoot::writeAt(share + "/README.txt", "mine");
    support::WorkRoot::writeAt(share + "/notes/day 1.txt", "also mine");
    support::WorkRoot::writeAt(share + "/2Pr1.png", "a picture deleted from the archive since");
    support::WorkRoot::writeAt(share + "/1Pr2.png", "project 2's export");
    support::WorkRoot::writeAt(share + "/2.csv", "project 2's CSV");
    exportTo(share);
    EXPECT_EQ(exported(share), modelOf({10}, 1));
    EXPECT_FALSE(QFileInfo::exists(share + "/2Pr1.png"));
    EXPECT_EQ(readBytes(share + "/README.txt"), "mine");
    EXPECT_EQ(readBytes(share + "/notes/day 1.txt"), "also mine");
    EXPECT_EQ(readBytes(share + "/1Pr2.png"), "project 2's export");
    EXPECT_EQ(readBytes(share + "/2.csv"), "project 2's CSV");
    EXPECT_EQ(siblings(), QStringList());
}

// --- stopped at any step --------------------------------------------------------

class StoppedExport : public Export, public ::testing::WithParamInterface<StepWatch::Stop> {};

// Whatever step a kill or a refusal stops, the folder is the old export or the
// new one (or, killed between the two renames, the old one set aside), and the
// next export makes the new one and leaves nothing beside it.
TEST_P(StoppedExport, LeavesTheOldFolderOrTheNewOne) {
    writeArchive(paths(), modelOf({10, 20, 30}, 2));
    const auto writeOld = [&] {
        QDir(share).removeRecursively();
        for (const QString& name : siblings()) QDir(root.path() + '/' + name).removeRecursively();
        support::WorkRoot::writeAt(share + "/README.txt", "mine");
        support::WorkRoot::writeAt(share + "/1Pr1.png", "the older export's picture");
        support::WorkRoot::writeAt(share + "/4Pr1.png", "deleted from the archive since");
        support::WorkRoot::writeAt(share + "/1.csv", "the older export's CSV");
    };
    writeOld();
    const auto old = contents(share);
    exportTo(share);
    const auto made = contents(share);
    ASSERT_EQ(exported(share), modelOf({10, 20, 30}, 2));

    bool reachedEnd = false;
    for (int at = 1; at < 1000 && !reachedEnd; ++at) {
        SCOPED_TRACE(at);
        writeOld();
        bool crashed = false;
        {
            StepWatch watch(GetParam(), at);
            try {
                exportTo(share);
            } catch (const StepWatch::Crash&) {
                crashed = true;
            } catch (const KemdraError&) {
            }
            reachedEnd = !watch.stopped;
        }
        if (QFileInfo::exists(share)) {
            const auto now = contents(share);
            EXPECT_TRUE(now == old || now == made) << StepWatch::lastStepName();
        } else {
            // Only a kill between the two renames leaves no folder, and then
            // the old one waits beside it.
            EXPECT_TRUE(crashed);
            const QStringList aside = siblings().filter(QStringLiteral(".old"));
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(contents(root.path() + '/' + aside.front()), old);
        }
        exportTo(share);
        EXPECT_EQ(contents(share), made);
        EXPECT_EQ(siblings(), QStringList());
    }
    EXPECT_TRUE(reachedEnd);
}

INSTANTIATE_TEST_SUITE_P(Export, StoppedExport,
                         ::testing::Values(StepWatch::Stop::Crash, StepWatch::Stop::Fail),
                         [](const auto& info) {
                             return info.param == StepWatch::Stop::Crash ? "Crash" : "Fail";
                         });

// --- beside a writer ------------------------------------------------------------

// Makes a change to the archive once, at the first file the export writes:
// after it has listed the archive and read its first picture.
class ChangeOnFirstWrite : public filesteps::Observer {
  public:
    explicit ChangeOnFirstWrite(std::function<void()> change) : change_(std::move(change)) {
        filesteps::setObserver(this);
    }
    ~ChangeOnFirstWrite() override { filesteps::setObserver(nullptr); }
    int before(filesteps::Step step, const QString& path) override {
        if (step == filesteps::Step::Write && path.contains(QLatin1String(".export-")) &&
            !changed) {
            changed = true;
            filesteps::setObserver(nullptr);  // the change's own steps are not the export's
            change_();
            filesteps::setObserver(this);
        }
        return 0;
    }
    bool changed = false;

  private:
    std::function<void()> change_;
};

struct ChangeCase {
    std::string description;
    std::function<void(const WorkPaths&)> change;
    Model after;
};

class ChangedWhileRead : public Export, public ::testing::WithParamInterface<ChangeCase> {};

// A change that comes while the export reads makes it read again: the export
// is the archive after the change, never a mixture, and never a picture that
// "cannot be read" because its name moved.
TEST_P(ChangedWhileRead, ExportsTheArchiveAsItStandsAfter) {
    writeArchive(paths(), modelOf({10, 20, 30}, 1));
    ChangeOnFirstWrite watch([&] { GetParam().change(paths()); });
    exportTo(share);
    EXPECT_TRUE(watch.changed);
    EXPECT_EQ(exported(share), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Export, ChangedWhileRead,
    ::testing::Values(ChangeCase{"a deletion renumbers the archive",
                                 [](const WorkPaths& p) {
                                     durable::removeFile(p.archivedPicture(1, 1));
                                     durable::renameNoReplace(p.archivedPicture(1, 2),
                                                              p.archivedPicture(1, 1));
                                     durable::renameNoReplace(p.archivedPicture(1, 3),
                                                              p.archivedPicture(1, 2));
                                 },
                                 modelOf({20, 30}, 1)},
                      ChangeCase{"an archiving adds a picture, its CSV and its track",
                                 [](const WorkPaths& p) {
                                     writeArchive(p, modelOf({10, 20, 30, 40}, 2));
                                 },
                                 modelOf({10, 20, 30, 40}, 2)},
                      ChangeCase{"another picture under a name already read",
                                 [](const WorkPaths& p) {
                                     durable::removeFile(p.archivedPicture(1, 1));
                                     durable::writeAll(p.archivedPicture(1, 1), bmpOf(90));
                                 },
                                 modelOf({90, 20, 30}, 1)},
                      ChangeCase{"the CSV alone replaced",
                                 [](const WorkPaths& p) {
                                     durable::writeAll(p.archivedCsv(1), modelOf({}, 7).csv);
                                 },
                                 {{10, 20, 30}, modelOf({}, 7).csv, modelOf({}, 1).track}}),
    support::CaseName());

struct PendingCase {
    std::string description;
    std::function<QString(const WorkPaths&)> file;
    const char* content;
    bool refused;
};

class PendingChange : public Export, public ::testing::WithParamInterface<PendingCase> {};

// An archiving or a deletion under way (its journal or plan not marked done)
// is a change the export waits for, and gives up on by saying so; a journal
// marked done is the record of a change that ended.
TEST_P(PendingChange, IsWaitedForThenSaid) {
    const PendingCase& c = GetParam();
    writeArchive(paths(), modelOf({10, 20}, 1));
    support::WorkRoot::writeAt(share + "/README.txt", "mine");
    const auto before = contents(share);
    support::WorkRoot::writeAt(c.file(paths()), c.content);
    const std::string said = failureOf([&] { exportTo(share); });
    if (!c.refused) {
        EXPECT_EQ(said, "");
        EXPECT_EQ(exported(share), modelOf({10, 20}, 1));
        return;
    }
    EXPECT_NE(said.find("was being changed"), std::string::npos) << said;
    EXPECT_NE(said.find(displayPath(paths().archiveDir(1)).toStdString()), std::string::npos);
    EXPECT_EQ(contents(share), before);
    EXPECT_EQ(siblings(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Export, PendingChange,
    ::testing::Values(
        PendingCase{"an archiving under way",
                    [](const WorkPaths& p) { return p.archiveJournal(1); },
                    "merge\tPr1.bmp\ta\tb\tc\td\r\ncopy\tPr1.bmp\t3Pr1.bmp\r\nview\r\n", true},
        PendingCase{"a deletion under way", [](const WorkPaths& p) { return p.archivePlan(1); },
                    "delete\t1Pr1.bmp\r\n", true},
        PendingCase{"an archiving that ended",
                    [](const WorkPaths& p) { return p.archiveJournal(1); }, kDoneJournal, false}),
    support::CaseName());

// Another run archives and deletes over and over, through its journal and
// plan as Kemdra does, while exports run: each export that succeeds is one
// state the archive had; one that gives up says the archive was changing.
TEST_F(Export, BesideAWriterIsAlwaysAStateTheArchiveHad) {
    Model current = modelOf({1}, 0);
    writeArchive(paths(), current);
    std::set<Model> states{current};
    std::mutex statesMutex;
    std::atomic<bool> stop{false};
    // What stopped the writer, said after it has ended: a failure thrown out
    // of a thread would end the whole test program.
    std::string writerFailed;
    std::thread writer([&] {
        try {
            for (int change = 1; change <= 60 && !stop; ++change) {
                const bool deletion = change % 3 == 0 && current.shades.size() > 1;
                const QString record =
                    deletion ? paths().archivePlan(1) : paths().archiveJournal(1);
                durable::writeAll(record, "a change under way\r\n");
                if (deletion) {
                    durable::removeFile(paths().archivedPicture(1, 1));
                    for (size_t k = 2; k <= current.shades.size(); ++k)
                        durable::renameNoReplace(paths().archivedPicture(1, int(k)),
                                                 paths().archivedPicture(1, int(k - 1)));
                    current.shades.erase(current.shades.begin());
                } else {
                    current.shades.push_back(change % 250);
                    durable::writeAll(paths().archivedPicture(1, int(current.shades.size())),
                                      bmpOf(change % 250));
                    current.csv = modelOf({}, change).csv;
                    durable::writeAll(paths().archivedCsv(1), current.csv);
                    current.track = modelOf({}, change).track;
                    durable::writeAll(paths().archivedTrack(1), current.track);
                }
                {
                    const std::lock_guard<std::mutex> lock(statesMutex);
                    states.insert(current);
                }
                if (deletion)
                    durable::removeFile(record);
                else
                    durable::writeAll(record, kDoneJournal);
            }
        } catch (const std::exception& e) {
            writerFailed = e.what();
        }
    });
    std::vector<Model> seen;
    for (int run = 0; run < 25; ++run) {
        const std::string said = failureOf([&] { exportTo(share); });
        if (said.empty())
            seen.push_back(exported(share));
        else
            EXPECT_NE(said.find("was being changed"), std::string::npos) << said;
        EXPECT_EQ(siblings(), QStringList());
    }
    stop = true;
    writer.join();
    ASSERT_EQ(writerFailed, "");
    for (const Model& m : seen) EXPECT_EQ(states.count(m), 1u) << "an export no archive ever was";
    // Once the archive is still, the export is the archive.
    exportTo(share);
    EXPECT_EQ(exported(share), current);
}

}  // namespace
