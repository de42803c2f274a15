// Every file a Generate and a Merge leave behind, compared with digests of what
// the program wrote before its preparation pass and drawing were made faster:
// the prepared channel files byte for byte, the traced and merged pictures pixel
// for pixel, the corner CSV byte for byte, and for the broken surveys the
// failure's message and the prepared files it leaves.
//
// The digests are in fixtures/output_digests.txt. To write them afresh (only
// when a change of output is intended), run this test with
// KEMDRA_WRITE_DIGESTS set to that file's path.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <map>
#include <string>

#include "demo_survey.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "picture_project.h"
#include "test_support.h"

namespace {

using support::CaseName;

constexpr int kProject = 7;

// A survey and the settings it is drawn with.
struct SurveyCase {
    std::string description;
    int positions;
    bool noPoz;
    char decimalPoint;
};

// The four Generate entries: slot 9 (all in one) and slot 10 (first duration kept).
struct Mode {
    const char* name;
    std::int32_t slot9, slot10;
};
constexpr Mode kModes[] = {{"apart", 0, 1},
                           {"without first duration", 0, 0},
                           {"all in one", 1, 1},
                           {"all in one without first duration", 1, 0}};

// The stored digests: "<case> | <what> | <digest>" per line.
class Digests {
  public:
    static Digests& instance() {
        static Digests d;
        return d;
    }
    bool writing() const { return !writePath_.isEmpty(); }
    void check(const std::string& key, const std::string& value) {
        if (writing()) {
            written_[key] = value;
            save();
            return;
        }
        const auto it = stored_.find(key);
        ASSERT_NE(it, stored_.end()) << "no stored digest for " << key;
        EXPECT_EQ(it->second, value) << key << " differs from what the program wrote before";
    }

  private:
    Digests() {
        writePath_ = qEnvironmentVariable("KEMDRA_WRITE_DIGESTS");
        QFile f(writing() ? writePath_ : QStringLiteral(KEMDRA_DIGEST_FIXTURE));
        if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&f);
            while (!in.atEnd()) {
                const QString line = in.readLine();
                const qsizetype bar = line.lastIndexOf(QStringLiteral(" | "));
                if (line.startsWith('#') || bar < 0) continue;
                stored_[line.left(bar).toStdString()] = line.mid(bar + 3).toStdString();
            }
        }
        if (writing()) written_ = stored_;
    }
    void save() const {
        QFile f(writePath_);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return;
        QTextStream out(&f);
        out << "# Digests of the output of the program before its faster preparation pass and\n"
               "# drawing; see output_identity_test.cpp.\n";
        for (const auto& [key, value] : written_)
            out << QString::fromStdString(key) << " | " << QString::fromStdString(value) << '\n';
    }

    QString writePath_;
    std::map<std::string, std::string> stored_, written_;
};

std::string hex(QCryptographicHash& h) {
    return h.result().toHex().left(24).toStdString();
}

// The named files of a folder, byte for byte, in name order.
std::string fileDigest(const QString& folder, const QString& pattern) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString& name : folders::files(folder, pattern)) {
        h.addData(name.toUtf8());
        h.addData(QByteArrayView("\0", 1));
        h.addData(QByteArray::fromStdString(support::readBytes(folder + '/' + name)));
    }
    return hex(h);
}

// The named pictures of a folder, pixel for pixel (their encoding aside).
std::string pixelDigest(const QString& folder, const QString& pattern) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString& name : folders::files(folder, pattern)) {
        const QImage img = pictures_test::PictureProject::readPicture(folder + '/' + name);
        h.addData(name.toUtf8());
        const QString size = QStringLiteral("%1x%2").arg(img.width()).arg(img.height());
        h.addData(size.toUtf8());
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y) & 0xFFFFFF;
                h.addData(QByteArrayView(reinterpret_cast<const char*>(&c), 3));
            }
    }
    return hex(h);
}

class OutputIdentity : public ::testing::TestWithParam<SurveyCase> {};

TEST_P(OutputIdentity, EveryGenerateModeAndMergeWriteWhatTheyWroteBefore) {
    const SurveyCase& sc = GetParam();
    support::Rig rig(NumberFormat(sc.decimalPoint, sc.decimalPoint == ',' ? ' ' : ','));
    const WorkPaths paths = rig.root.paths();
    ControlRecord record = kControlDefaults;
    record[0] = kProject;
    record[3] = sc.noPoz ? 1 : 0;
    if (!sc.noPoz) {  // the track scaled by Y* as well
        record[8] = 2;
        record[11] = 0;
    }
    rig.openProject(kProject, record);
    writeDemoSurvey(rig.root.path(), kProject, sc.positions, 3);

    for (const Mode& mode : kModes) {
        const std::string key = sc.description + " | " + mode.name;
        record[9] = mode.slot9;
        record[10] = mode.slot10;
        SaveVar(paths, record);
        folders::deleteFiles(paths.prepare());
        const DrawingResult drawn = rig.proc.GenPicture(rig.proc.GenFile());
        Digests::instance().check(key + " | prepared files", fileDigest(paths.prepare(), "*.txt"));
        Digests::instance().check(key + " | pictures", pixelDigest(paths.picture(), "*.bmp"));

        folders::create(paths.merge());
        folders::deleteFiles(paths.merge());
        MergeSelection chosen{};
        for (int i : {0, 5, 13, 22, 35}) chosen[size_t(i)] = 1;
        SaveMer(paths, chosen);
        rig.proc.MergePicture(drawn);
        Digests::instance().check(key + " | merged picture", pixelDigest(paths.merge(), "*.bmp"));
        Digests::instance().check(key + " | corner CSV", fileDigest(paths.merge(), "*.csv"));
    }
    EXPECT_TRUE(rig.sink.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Surveys, OutputIdentity,
                         ::testing::Values(SurveyCase{"Poz 400 positions", 400, false, '.'},
                                           SurveyCase{"NoPoz 400 positions", 400, true, '.'},
                                           SurveyCase{"Poz 120 positions decimal comma", 120, false,
                                                      ','}),
                         CaseName());

// A survey of six position files whose file 3 is broken.
struct BrokenCase {
    std::string description;
    // Turns the text of file 3 into the broken one; an empty result removes it.
    std::string (*breakFile)(std::string text);
};

std::string replaceLine(std::string text, int lineNumber, const std::string& with) {
    size_t at = 0;
    for (int i = 1; i < lineNumber; ++i) at = text.find("\r\n", at) + 2;
    const size_t end = text.find("\r\n", at);
    return text.replace(at, end - at, with);
}

class BrokenSurvey : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenSurvey, StopsWithTheSameMessageAndLeavesTheSamePreparedFiles) {
    const BrokenCase& bc = GetParam();
    support::Rig rig;
    const WorkPaths paths = rig.root.paths();
    ControlRecord record = kControlDefaults;
    record[0] = kProject;
    rig.openProject(kProject, record);
    writeDemoSurvey(rig.root.path(), kProject, 6, 5);
    const QString file3 = paths.positionFile(kProject, 3);
    const std::string broken = bc.breakFile(support::readBytes(file3));
    if (broken.empty())
        QFile::remove(file3);
    else
        rig.root.writeFile(QStringLiteral("In/%1/3.txt").arg(kProject), broken);

    std::string message = "(no failure)";
    PassResult found;
    try {
        rig.proc.GenFile(found);
    } catch (const KemdraError& e) {
        // The names in the Linux notation, as the digests were taken there.
        message =
            QDir::fromNativeSeparators(QString::fromUtf8(e.what()).replace(
                                           QDir::toNativeSeparators(rig.root.path()), "<root>"))
                .toStdString();
    }
    const std::string key = "broken file 3: " + bc.description;
    Digests::instance().check(key + " | message", message);
    Digests::instance().check(key + " | prepared files", fileDigest(paths.prepare(), "*.txt"));
    Digests::instance().check(key + " | counters", std::to_string(found.counters.factual) + " " +
                                                       std::to_string(found.counters.nowpoz) + " " +
                                                       std::to_string(found.counters.prevpoz) +
                                                       " " + std::to_string(found.counters.difpoz));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, BrokenSurvey,
    ::testing::Values(
        BrokenCase{"bad integer on line 16",
                   [](std::string t) { return replaceLine(std::move(t), 16, "42.0"); }},
        BrokenCase{"missing", [](std::string) { return std::string(); }},
        BrokenCase{"cut short after 700 lines",
                   [](std::string t) {
                       size_t at = 0;
                       for (int i = 0; i < 700; ++i) at = t.find("\r\n", at) + 2;
                       return t.substr(0, at);
                   }},
        BrokenCase{"CornerZ 1e309",
                   [](std::string t) { return replaceLine(std::move(t), 793, "1e309"); }}),
    CaseName());

}  // namespace
