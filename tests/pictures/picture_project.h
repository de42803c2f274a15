#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fs/folder_ops.h"
#include "pictures/drawing_surface.h"
#include "records/control_record.h"
#include "test_support.h"

// A project of position files over a temporary work root, prepared and drawn
// the way the window's Generate commands do it.
namespace pictures_test {

using support::PositionFixture;

struct ProgressLog : ProgressSink {
    std::vector<std::pair<int, int>> drawing;
    void progress(ProgressStage stage, int done, int total) override {
        if (stage == ProgressStage::DrawingChannels) drawing.emplace_back(done, total);
    }
};

class PictureProject {
  public:
    static constexpr int kProject = 7;

    explicit PictureProject(std::vector<PositionFixture> files,
                            ControlRecord record = kControlDefaults,
                            const NumberFormat& fmt = NumberFormat('.', ','))
        : rig(fmt) {
        rig.openProject(kProject, record);
        for (size_t n = 0; n < files.size(); ++n)
            rig.root.writePosition(kProject, int(n), files[n]);
        rig.proc.setProgressSink(&progress);
    }

    // Same fixture for every position file.
    PictureProject(const PositionFixture& fx, int count, ControlRecord record = kControlDefaults,
                   const NumberFormat& fmt = NumberFormat('.', ','))
        : PictureProject(std::vector<PositionFixture>(size_t(count), fx), record, fmt) {}

    WorkPaths paths() const { return rig.root.paths(); }
    Processor& proc() { return rig.proc; }

    // A setting changed in the window: the control file is written at once.
    void set(Slot slot, std::int32_t value) { rig.workflow.setSlot(slot, value); }

    // The preparation pass alone, over an emptied "Prepare".
    PassResult prepare() {
        folders::deleteFiles(paths().prepare());
        prepared_ = std::make_shared<const PassResult>(rig.proc.GenFile());
        return *prepared_;
    }
    // The picture command alone, over the pass of prepare() or else of the
    // last Generate.
    DrawingResult drawPictures() {
        return rig.proc.GenPicture(prepared_ ? prepared_ : drawn().pass);
    }
    // What the picture command of the last Generate drew (it must have drawn).
    const DrawingResult& drawn() const {
        const std::optional<DrawingResult>& d = rig.workflow.lastDrawing();
        if (!d) throw std::logic_error("no Generate has drawn");
        return *d;
    }
    // "Merge" alone, from the last Generate's drawing: the merge selection and
    // the control file as they are in their files.
    MergedPicture mergeAlone() { return rig.proc.MergePicture(drawn()); }
    // The Generate entry that leaves slots 9 and 10 as the record holds them.
    void generate() {
        const ControlRecord& r = rig.workflow.state().arrVar;
        for (const GenerateSettings& g : kGenerateModes)
            if (g.allInOne == r[Slot::AllInOne] && g.firstDuration == r[Slot::FirstDuration]) {
                prepared_.reset();
                rig.workflow.generate(g.mode);
                return;
            }
        FAIL() << "no Generate entry writes slots 9 and 10 as " << r[Slot::AllInOne] << ", "
               << r[Slot::FirstDuration];
    }

    // "Merge" with these channel codes ticked in the list of 36 pictures.
    void merge(const std::vector<int>& chosen) {
        std::vector<bool> ticked(36, false);
        for (int i : chosen) ticked[size_t(i)] = true;
        rig.workflow.merge(ticked);
    }

    QImage picture(const char* code) const { return readPicture(paths().tracedPicture(code)); }
    QImage merged() const { return readPicture(paths().mergedPicture(kProject)); }

    static QImage readPicture(const QString& path) {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        return reader.read().convertToFormat(QImage::Format_RGB32);
    }

    support::Rig rig;
    ProgressLog progress;

  private:
    std::shared_ptr<const PassResult> prepared_;
};

inline QRgb rgb(const QImage& img, int x, int y) {
    return img.pixel(x, y) & 0xFFFFFF;
}
inline QRgb rgb(QRgb c) {
    return c & 0xFFFFFF;
}

inline constexpr QRgb kCanvas = qRgb(255, 250, 255) & 0xFFFFFF;

// Pixels of the given colour inside [x0, x1) x [y0, y1).
inline int count(const QImage& img, QRgb colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(img.height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x)
            n += rgb(img, x, y) == rgb(colour);
    return n;
}

}  // namespace pictures_test
