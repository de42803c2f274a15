#include "pictures/trace_drawing.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>

#include <QFile>
#endif

#include "pictures/block_feed.h"
#include "pictures/drawing_surface.h"
#include "pictures/ordered_saves.h"
#include "processor/processor.h"
#include "records/kemdra_error.h"
#include "records/text_file.h"

namespace {

// a / b for a divisor that is a setting the operator may have left at 0: the
// infinity (or, for 0 / 0, the NaN) that the division stands for, without
// dividing by zero. Every use of the scale below is guarded against them.
double ratio(double a, double b) {
    if (b != 0) return a / b;
    if (a == 0 || std::isnan(a)) return std::numeric_limits<double>::quiet_NaN();
    return std::copysign(std::numeric_limits<double>::infinity(), a) * std::copysign(1.0, b);
}

const QString kCaption = QStringLiteral("Ошибка");
const QString kCannotOpen = QStringLiteral("\nНе удалось открыть файл");
const QString kCannotSave = QStringLiteral("\n Не удалось сохранить файл");

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {  // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// One run of ticks at start + dir * k * s, k = 0, 1, ..., ending after the
// first k whose offset k * s reaches the extent, so the last tick lies at or
// beyond it. A spacing that is not positive would never get there: then only
// the tick at k = 0 is drawn. Ticks outside [lo, hi] cannot be seen and are
// skipped without stepping through them one by one.
template <typename Draw>
void tickRun(std::int64_t start, int dir, std::int64_t s, std::int64_t extent, std::int64_t lo,
             std::int64_t hi, Draw draw) {
    auto visible = [&](std::int64_t t) { return t >= lo && t <= hi; };
    if (s <= 0) {
        if (visible(start)) draw(std::int32_t(start));
        return;
    }
    const std::int64_t kLast = extent <= 0 ? 0 : (extent + s - 1) / s;
    // Range of k whose tick lies in [lo, hi].
    std::int64_t kFrom, kTo;
    if (dir > 0) {
        kFrom = -floorDiv(start - lo, s);  // ceil((lo - start) / s)
        kTo = floorDiv(hi - start, s);
    } else {
        kFrom = -floorDiv(hi - start, s);  // ceil((start - hi) / s)
        kTo = floorDiv(start - lo, s);
    }
    kFrom = std::max<std::int64_t>(kFrom, 0);
    kTo = std::min(kTo, kLast);
    for (std::int64_t k = kFrom; k <= kTo; ++k) draw(std::int32_t(start + dir * k * s));
}

std::int32_t clampPixel(double v) {
    return std::int32_t(std::clamp(v, double(-trace::kPixelLimit), double(trace::kPixelLimit)));
}

std::int32_t clampPixel(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, -trace::kPixelLimit, trace::kPixelLimit));
}

// All the kept layers of a run together stay below this many bytes; a
// channel beyond it is drawn from its blocks in the merge, as is every channel
// of a canvas larger than this many pixels.
constexpr std::size_t kLayerBudget = std::size_t(8) << 20;

// What identifies a prepared file's content without reading it: where it lies
// on the disk, its size, and when it and its entry last changed (a rewrite, a
// rename over it, a copy with its old time all change the last).
struct FileStamp {
    std::array<std::int64_t, 7> fields{};
    bool known = false;
    bool operator==(const FileStamp& o) const { return known && o.known && fields == o.fields; }
};

FileStamp stampOf(const QString& path) {
    FileStamp st;
#ifndef _WIN32
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return st;
    st.fields = {std::int64_t(info.st_dev),          std::int64_t(info.st_ino),
                 std::int64_t(info.st_size),         std::int64_t(info.st_mtim.tv_sec),
                 std::int64_t(info.st_mtim.tv_nsec), std::int64_t(info.st_ctim.tv_sec),
                 std::int64_t(info.st_ctim.tv_nsec)};
    st.known = true;
#else
    (void)path;
#endif
    return st;
}

std::uint64_t bitsOf(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

}  // namespace

// What the blocks of each channel set in a picture run: every pixel and its
// colour, valid for a drawing of the same prepared file (its stamp) at the
// same scale on a canvas of the same size (the key). A merge sets these
// pixels after drawing the frame and labels, as drawing the blocks would: the
// blocks only ever set whole pixels to opaque colours, so the last colour each
// pixel got is all that counts.
struct DrawnLayers {
    std::array<std::uint64_t, 12> key{};
    std::array<std::optional<std::vector<std::uint32_t>>, 36> pixels;
    std::array<FileStamp, 36> stamps;
    std::size_t bytes = 0;
};

namespace trace {

QString dateLabel(const NumberFormat& fmt, double day, double month, double year, double hours,
                  double minutes) {
    std::string s;
    auto two = [&](double v) {
        if (v < 10) s.push_back('0');
        fmt.appendReal(s, v);
    };
    two(day);
    s.push_back('.');
    two(month);
    s.push_back('.');
    fmt.appendReal(s, year);
    s.push_back(' ');
    two(hours);
    s.push_back(':');
    two(minutes);
    return QString::fromStdString(s);
}

std::int32_t movePixel(std::int32_t from, double offset) {
    const double r = std::round(offset);
    if (std::isnan(r)) return clampPixel(std::int64_t(from));
    return clampPixel(double(from) + r);
}

}  // namespace trace

void Processor::GenPicture() {
    passComplete_ = false;
    ReadVar();
    // A pass over an empty project folder prepares nothing: the drawing would
    // fail at a missing prepared file, far from the cause.
    if (passPrepared_ && pass_.numFiles == 0) {
        const QString folder = paths_.inProject(Vararr[Slot::Project]);
        throw KemdraError(QStringLiteral("The project folder %1 holds no position files, so "
                                         "there is nothing to draw: put the position files "
                                         "0.txt, 1.txt, ... of project %2 there")
                              .arg(displayPath(folder))
                              .arg(Vararr[Slot::Project]));
    }
    CreateBmp8();
    DrawTrace();
    // The drawing reports its own two failures and returns: only a drawing
    // that saved every channel completes the pass.
    passComplete_ = passPrepared_ && drawnWhole_;
}

// Where everything but the blocks goes, the same on every channel of a run: the
// scale's pixel values, the frame's corner and tick spacing, and the labels.
struct TraceLayout {
    int W = 0, H = 0;
    std::int32_t s = 0;  // tick spacing
    std::int32_t x0 = 0, y0 = 0;
    bool noPoz = false, trackScaled = false;
    double yStar = 0;
    struct Label {
        QString text;
        int dx, y;
    };
    std::vector<Label> labels;
};

TraceLayout Processor::scaleRun(int W, int H) {
    TraceLayout t;
    t.W = W;
    t.H = H;
    // Scale of the run, from the canvas width and the settings.
    scale_.maxpoz = Vararr[Slot::Placement] != 0 ? pass_.numFiles : pass_.nowpoz;
    const std::int64_t stepsAcross = std::int64_t(scale_.maxpoz) + 2;
    // No step across (scale_.maxpoz = -2) leaves no room per step: 0 pixels.
    scale_.steppic = stepsAcross != 0 ? double(W / stepsAcross) : 0.0;
    scale_.stepperm = ratio(scale_.steppic * 100.0, Vararr[Slot::Step]);
    scale_.picpermkc = Vararr[Slot::Velocity] * scale_.stepperm / 2000000.0;
    scale_.stepxm = double(std::int64_t(Vararr[Slot::Step]) * scale_.maxpoz) / 1000.0;
    scale_.stepym = ratio(scale_.stepxm, Vararr[Slot::Exaggeration]);
    // A spacing that is not a number counts as none: only the first tick of each run.
    t.s = trace::movePixel(0, scale_.stepxm * scale_.stepperm);
    t.x0 = trace::movePixel(0, scale_.steppic);
    t.y0 = clampPixel(std::int64_t(Vararr[Slot::Height]) - Vararr[Slot::ReferenceLine]);
    t.noPoz = Vararr[Slot::Placement] != 0;
    t.trackScaled = Vararr[Slot::TrackScale] == 0;
    t.yStar = Vararr[Slot::Exaggeration];
    return t;
}

void Processor::traceLabels(TraceLayout& t) const {
    const double xLabel = std::round(scale_.stepxm * 100) / 100;
    const double yLabel = std::round(scale_.stepym * 100) / 100;
    auto& labels = t.labels;
    labels.push_back(
        {QStringLiteral("Step X = ") + fmt_.formatRealQ(xLabel) + QStringLiteral(" m;"), 0, 4});
    labels.push_back(
        {QStringLiteral("Step Y = ") + fmt_.formatRealQ(yLabel) + QStringLiteral(" m;"), 0, 20});
    if (Vararr[Slot::Width] < 500) return;
    const double* I = firstLast_.Infoarr;
    labels.push_back({QStringLiteral("First "), 138, 4});
    labels.push_back({QStringLiteral("point:"), 138, 20});
    labels.push_back({QStringLiteral("Date:"), 138, 36});
    labels.push_back({QStringLiteral("Lat:  ") + fmt_.formatRealQ(I[Info::Latitude]), 190, 4});
    labels.push_back({QStringLiteral("Lng: ") + fmt_.formatRealQ(I[Info::Longitude]), 190, 20});
    labels.push_back({trace::dateLabel(fmt_, I[1], I[2], I[3], I[4], I[5]), 178, 36});
    labels.push_back({QStringLiteral("Last  "), 320, 4});
    labels.push_back({QStringLiteral("point:"), 320, 20});
    labels.push_back({QStringLiteral("Date:"), 320, 36});
    labels.push_back(
        {QStringLiteral("Lat:  ") + fmt_.formatRealQ(I[Info::Last + Info::Latitude]), 372, 4});
    labels.push_back(
        {QStringLiteral("Lng: ") + fmt_.formatRealQ(I[Info::Last + Info::Longitude]), 372, 20});
    labels.push_back({trace::dateLabel(fmt_, I[9], I[10], I[11], I[12], I[13]), 360, 36});
}

void Processor::drawFrame(DrawingSurface& surface, const TraceLayout& t) const {
    const int W = t.W, H = t.H;
    surface.pen(colours::Black, 2);
    surface.rectangle(t.x0, t.y0 - 1, 3, 3);
    surface.line(1, H - 1, W - 1, H - 1);
    surface.line(1, 1, 1, H - 1);
    if (Vararr[Slot::Width] > 0)
        tickRun(t.x0, +1, t.s, Vararr[Slot::Width], -2, std::int64_t(W) + 2,
                [&](std::int32_t x) { surface.line(x, H - 11, x, H - 1); });
    if (t.y0 > 0)
        tickRun(t.y0, -1, t.s, t.y0, -2, std::int64_t(H) + 2,
                [&](std::int32_t y) { surface.line(1, y, 11, y); });
    if (Vararr[Slot::ReferenceLine] > 0)
        tickRun(t.y0, +1, t.s, Vararr[Slot::ReferenceLine], -2, std::int64_t(H) + 2,
                [&](std::int32_t y) { surface.line(1, y, 11, y); });

    for (const TraceLayout::Label& l : t.labels) surface.text(l.text, double(t.x0) + l.dx, l.y);
}

void Processor::drawPositions(DrawingSurface& surface, BlockFeed& feed, const TraceLayout& t,
                              int done, int total) {
    // The track, the dots and the marker of each prepared block.
    std::int32_t x = t.x0, y = t.y0;
    for (std::int32_t n = 0; n < pass_.numFiles; ++n) {
        feed.next(block_.Datearr);

        surface.pen(colours::Black, 2);
        if (t.noPoz) {
            const std::int32_t x1 = trace::movePixel(x, t.x0);
            surface.line(x, y, x1, y);
            x = x1;
        } else if (block_.Datearr[Block::DifPoz] != 0) {
            const double a = block_.Datearr[Block::CornerZ] * kProjection;
            const std::int32_t x1 =
                trace::movePixel(x, -std::cos(a) * scale_.steppic * block_.Datearr[Block::DifPoz]);
            double dy = std::sin(a) * scale_.steppic * block_.Datearr[Block::DifPoz];
            if (t.trackScaled) dy *= t.yStar;
            const std::int32_t y1 = trace::movePixel(y, -dy);
            surface.line(x, y, x1, y1);
            x = x1;
            y = y1;
        }

        const double c = block_.Datearr[Block::Channel];
        if (c == 0)
            surface.pen(colours::Red, 2);
        else if (c == 1)
            surface.pen(colours::Orange, 2);
        else if (c == 2)
            surface.pen(colours::Green, 2);
        else if (c == 3)
            surface.pen(colours::Blue, 2);
        for (int f = block_.fout; f <= Block::LastPair; f += 2) {
            if (block_.Datearr[f] == 0) continue;
            surface.ellipse(trace::movePixel(x, block_.Datearr[f + 1] * scale_.picpermkc),
                            trace::movePixel(y, -(block_.Datearr[f] * scale_.picpermkc * t.yStar)),
                            2, 2);
        }

        surface.pen(colours::Black, 2);
        surface.rectangle(x, y - 1, 2, 3);

        // A long channel lets the window breathe now and then.
        if ((n & 4095) == 4095) reportProgress(ProgressStage::DrawingChannels, done, total);
    }
}

void Processor::keepDrawnLayers(bool keep) {
    keepDrawnLayers_ = keep;
}

void Processor::DrawTrace() {
    drawnWhole_ = false;
    DrawingSurface surface;
    QString problem;
    switch (surface.load(paths_.canvas(), problem)) {
        case DrawingSurface::Load::CannotOpen:
            sink_.message(problem + kCannotOpen, kCaption, MessageIcon::None);
            return;
        case DrawingSurface::Load::CannotDecode:
            throw KemdraError(problem);
        case DrawingSurface::Load::Done:
            break;
    }
    const int W = surface.width();
    const int H = surface.height();
    TraceLayout layout = scaleRun(W, H);
    // The labels are the same on every channel.
    traceLabels(layout);

    const bool merging = flMer;

    // The scale and size the blocks are drawn at, for the layers kept below.
    const std::array<std::uint64_t, 12> layerKey = {std::uint64_t(W),
                                                    std::uint64_t(H),
                                                    std::uint64_t(std::int64_t(layout.x0)),
                                                    std::uint64_t(std::int64_t(layout.y0)),
                                                    std::uint64_t(std::int64_t(pass_.numFiles)),
                                                    bitsOf(scale_.steppic),
                                                    bitsOf(scale_.picpermkc),
                                                    bitsOf(layout.yStar),
                                                    std::uint64_t(layout.noPoz),
                                                    std::uint64_t(layout.trackScaled),
                                                    std::uint64_t(Vararr[Slot::FirstDuration] != 0),
                                                    std::uint64_t(keepDrawnLayers_)};
    std::shared_ptr<DrawnLayers> layers;
    std::vector<std::uint8_t> layer;  // the channel being drawn, W x H
    if (merging) {
        if (keepDrawnLayers_ && drawnLayers_ && drawnLayers_->key == layerKey)
            layers = drawnLayers_;
    } else {
        drawnLayers_.reset();
        if (keepDrawnLayers_ && std::int64_t(W) * H <= std::int64_t(kLayerBudget)) {
            layers = std::make_shared<DrawnLayers>();
            layers->key = layerKey;
            drawnLayers_ = layers;
        }
    }
    int total = 36;
    if (merging)
        total = int(
            std::count_if(Mergearr.begin(), Mergearr.end(), [](std::int32_t m) { return m != 0; }));
    int done = 0;

    // Each picture is saved while the next one is drawn in memory. A save
    // that fails is reported before anything after it: before a failure of
    // the drawing that followed it, and before the next save would start.
    // A channel counts as done once its picture is saved.
    OrderedSaves saving;
    bool pending = false;
    auto saved = [&] {
        if (!pending) return true;
        pending = false;
        if (!saving.finish(problem)) {
            sink_.message(problem + kCannotSave, kCaption, MessageIcon::Warning);
            return false;
        }
        reportProgress(ProgressStage::DrawingChannels, ++done, total);
        return true;
    };
    try {
        for (int i = 0; i < 36; ++i) {
            if (merging && Mergearr[i] == 0) continue;
            const char* code = Namearr[i];

            drawFrame(surface, layout);

            // A merge sets the pixels the picture command drew of the blocks
            // when the prepared file is still the one it read.
            const QString prepared = paths_.preparedFile(code);
            const FileStamp stamp = layers ? stampOf(prepared) : FileStamp();
            const bool fromLayer = merging && layers && layers->pixels[size_t(i)] &&
                                   layers->stamps[size_t(i)] == stamp;
            const bool recording = !merging && layers && stamp.known;
            if (recording) {
                layer.assign(size_t(W) * size_t(H), 0);
                surface.recordInto(&layer);
            }
            block_.fout = (Vararr[Slot::FirstDuration] != 0 || (i / 4) % 3 == 0)
                              ? Block::FirstPair
                              : Block::SecondPair;
            if (fromLayer) {
                surface.setPixels(*layers->pixels[size_t(i)]);
            } else {
                BlockFeed feed(prepared, pass_.numFiles, fmt_);
                drawPositions(surface, feed, layout, done, total);
            }

            if (recording) {
                surface.recordInto(nullptr);
                // Kept only when the stamps drew everything and the file did
                // not change while it was read.
                if (surface.layerWhole() && stampOf(prepared) == stamp) {
                    std::vector<std::uint32_t> set;
                    for (size_t o = 0; o < layer.size(); ++o)
                        if (layer[o] != 0) set.push_back(std::uint32_t(o << 3) | layer[o]);
                    const std::size_t bytes = set.size() * sizeof(std::uint32_t);
                    if (layers->bytes + bytes <= kLayerBudget) {
                        layers->bytes += bytes;
                        set.shrink_to_fit();
                        layers->pixels[size_t(i)] = std::move(set);
                        layers->stamps[size_t(i)] = stamp;
                    }
                }
            }

            // Save; the merged picture is deleted first (a missing one is no failure).
            if (!saved()) return;
            saving.start(
                surface.snapshot(),
                merging ? paths_.mergedPicture(Vararr[Slot::Project]) : paths_.tracedPicture(code),
                merging);
            pending = true;
            if (!merging && Vararr[Slot::AllInOne] == 0) surface.clear(colours::White);
        }
    } catch (...) {
        // The save before the failure comes first: it ends, and when it failed
        // itself, its failure is the one reported.
        if (!saved()) return;
        throw;
    }
    if (!saved()) return;
    drawnWhole_ = true;
}
