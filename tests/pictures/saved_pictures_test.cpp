#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QtEndian>
#include <memory>
#include <string>
#include <vector>

#include "demo_survey.h"
#include "fs/folder_ops.h"
#include "picture_project.h"
#include "pictures/bmp_encoder.h"
#include "records/channel_codes.h"
#include "records/merge_selection.h"
#include "test_support.h"

// The traced and merged pictures as the picture and merge commands save them,
// compared with the 24-bit files those commands wrote before: the smaller
// files must decode to the very same pixels.
namespace {

using pictures_test::PictureProject;

// Switches the encoding of saved pictures for one scope.
struct SaveEncoding {
    explicit SaveEncoding(bmp::Encoding e) { bmp::setSaveEncoding(e); }
    ~SaveEncoding() { bmp::setSaveEncoding(bmp::Encoding::Smallest); }
};

struct Saved {
    QImage pixels;
    std::string bytes;
};

Saved readSaved(const QString& path) {
    return {PictureProject::readPicture(path), support::readBytes(path)};
}

int bitsPerPixel(const std::string& file) {
    return file.size() < 54 ? 0 : qFromLittleEndian<std::uint16_t>(file.data() + 28);
}
std::uint32_t compression(const std::string& file) {
    return file.size() < 54 ? 99 : qFromLittleEndian<std::uint32_t>(file.data() + 30);
}

struct Mode {
    std::string description;
    std::int32_t slot9, slot10;  // all in one, first duration kept
};

// A short demo survey, prepared once per mode as the window's Generate does.
class SavedPictures : public ::testing::TestWithParam<Mode> {
  protected:
    static constexpr int kProject = 7;
    static constexpr int kPositions = 40;

    void SetUp() override {
        writeDemoSurvey(rig.root.path(), kProject, kPositions);
        ControlRecord record = kControlDefaults;
        record[9] = GetParam().slot9;
        record[10] = GetParam().slot10;
        rig.openProject(kProject, record);
        folders::deleteFiles(paths().prepare());
        pass = std::make_shared<const PassResult>(rig.proc.GenFile());
    }

    WorkPaths paths() const { return rig.root.paths(); }

    std::vector<Saved> generate(bmp::Encoding e) {
        SaveEncoding scope(e);
        drawn = rig.proc.GenPicture(pass);
        std::vector<Saved> out;
        for (const char* code : Namearr) out.push_back(readSaved(paths().tracedPicture(code)));
        return out;
    }

    Saved merge(bmp::Encoding e, const std::vector<int>& chosen) {
        SaveEncoding scope(e);
        folders::create(paths().merge());
        folders::deleteFiles(paths().merge());
        MergeSelection sel{};
        for (int i : chosen) sel[size_t(i)] = 1;
        SaveMer(paths(), sel);
        rig.proc.MergePicture(drawn);
        return readSaved(paths().mergedPicture(kProject));
    }

    support::Rig rig;
    std::shared_ptr<const PassResult> pass;
    DrawingResult drawn;
};

TEST_P(SavedPictures, TracedPicturesDecodeToThePixelsOfTheTrueColourFiles) {
    const std::vector<Saved> before = generate(bmp::Encoding::TrueColour);
    const std::vector<Saved> after = generate(bmp::Encoding::Smallest);
    ASSERT_TRUE(rig.sink.boxes.empty());
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(Namearr[i]);
        ASSERT_FALSE(before[i].pixels.isNull());
        EXPECT_EQ(bitsPerPixel(before[i].bytes), 24);
        EXPECT_EQ(after[i].pixels, before[i].pixels);
        // A handful of colours on a flat ground: 8 bits, run-length coded,
        // a tenth of the 24-bit file at most.
        EXPECT_EQ(bitsPerPixel(after[i].bytes), 8);
        EXPECT_EQ(compression(after[i].bytes), 1u);
        EXPECT_LE(after[i].bytes.size() * 10, before[i].bytes.size());
    }
}

TEST_P(SavedPictures, MergedPictureDecodesToThePixelsOfTheTrueColourFile) {
    // The window merges only after drawing apart, but the merge itself never
    // clears and so draws alike after either.
    generate(bmp::Encoding::Smallest);
    const std::vector<int> chosen = {0, 5, 13, 22, 35};
    const Saved before = merge(bmp::Encoding::TrueColour, chosen);
    const Saved after = merge(bmp::Encoding::Smallest, chosen);
    ASSERT_FALSE(before.pixels.isNull());
    EXPECT_EQ(after.pixels, before.pixels);
    EXPECT_EQ(bitsPerPixel(after.bytes), 8);
    EXPECT_LE(after.bytes.size() * 10, before.bytes.size());
}

INSTANTIATE_TEST_SUITE_P(GenerateModes, SavedPictures,
                         ::testing::Values(Mode{"apart", 0, 1},
                                           Mode{"apart without first duration", 0, 0},
                                           Mode{"all in one", 1, 1},
                                           Mode{"all in one without first duration", 1, 0}),
                         support::CaseName());

TEST(SavedPictures, MergeOnAPhotographInPlaceOfTheCanvasIsSavedAsBefore) {
    support::Rig rig;
    constexpr int kProject = 3;
    writeDemoSurvey(rig.root.path(), kProject, 12);
    rig.openProject(kProject);
    const WorkPaths paths = rig.root.paths();
    const DrawingResult drawn = rig.proc.GenPicture(rig.proc.GenFile());
    // The operator puts a picture of thousands of colours where the canvas was.
    QImage photo(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x % 256, y, (x + y) % 256));
    ASSERT_TRUE(photo.save(paths.canvas(), "BMP"));

    auto merged = [&](bmp::Encoding e) {
        SaveEncoding scope(e);
        folders::create(paths.merge());
        folders::deleteFiles(paths.merge());
        MergeSelection sel{};
        sel[0] = sel[1] = 1;
        SaveMer(paths, sel);
        rig.proc.MergePicture(drawn);
        return support::readBytes(paths.mergedPicture(kProject));
    };
    const std::string before = merged(bmp::Encoding::TrueColour);
    const std::string after = merged(bmp::Encoding::Smallest);
    EXPECT_EQ(bitsPerPixel(after), 24);
    EXPECT_EQ(after, before) << "byte for byte as the 24-bit file";
}

}  // namespace
