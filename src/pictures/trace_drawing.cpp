#include "trace_drawing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "block_feed.h"
#include "drawing_surface.h"
#include "kemdra_error.h"
#include "ordered_saves.h"
#include "processor.h"
#include "text_file.h"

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

}  // namespace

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
    CreateBmp8();
    DrawTrace();
    // The drawing reports its own two failures and returns: only a drawing
    // that saved every channel completes the pass.
    passComplete_ = passPrepared_ && drawnWhole_;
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

    // Scale of the run, from the canvas width and the settings.
    maxpoz = Vararr[Slot::Placement] != 0 ? numFiles : nowpoz;
    const std::int64_t stepsAcross = std::int64_t(maxpoz) + 2;
    // No step across (maxpoz = -2) leaves no room per step: 0 pixels.
    steppic = stepsAcross != 0 ? double(W / stepsAcross) : 0.0;
    stepperm = ratio(steppic * 100.0, Vararr[Slot::Step]);
    picpermkc = Vararr[Slot::Velocity] * stepperm / 2000000.0;
    stepxm = double(std::int64_t(Vararr[Slot::Step]) * maxpoz) / 1000.0;
    stepym = ratio(stepxm, Vararr[Slot::Exaggeration]);
    const double xLabel = std::round(stepxm * 100) / 100;
    const double yLabel = std::round(stepym * 100) / 100;
    // A spacing that is not a number counts as none: only the first tick of each run.
    const std::int32_t s = trace::movePixel(0, stepxm * stepperm);

    const std::int32_t x0 = trace::movePixel(0, steppic);
    const std::int32_t y0 =
        clampPixel(std::int64_t(Vararr[Slot::Height]) - Vararr[Slot::ReferenceLine]);
    const bool noPoz = Vararr[Slot::Placement] != 0;
    const bool trackScaled = Vararr[Slot::TrackScale] == 0;
    const double yStar = Vararr[Slot::Exaggeration];

    // The labels are the same on every channel.
    struct Label {
        QString text;
        int dx, y;
    };
    std::vector<Label> labels;
    labels.push_back(
        {QStringLiteral("Step X = ") + fmt_.formatRealQ(xLabel) + QStringLiteral(" m;"), 0, 4});
    labels.push_back(
        {QStringLiteral("Step Y = ") + fmt_.formatRealQ(yLabel) + QStringLiteral(" m;"), 0, 20});
    if (Vararr[Slot::Width] >= 500) {
        const double* I = Infoarr;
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

    const bool merging = flMer;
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

            // Frame and ticks.
            surface.pen(colours::Black, 2);
            surface.rectangle(x0, y0 - 1, 3, 3);
            surface.line(1, H - 1, W - 1, H - 1);
            surface.line(1, 1, 1, H - 1);
            if (Vararr[Slot::Width] > 0)
                tickRun(x0, +1, s, Vararr[Slot::Width], -2, std::int64_t(W) + 2,
                        [&](std::int32_t t) { surface.line(t, H - 11, t, H - 1); });
            if (y0 > 0)
                tickRun(y0, -1, s, y0, -2, std::int64_t(H) + 2,
                        [&](std::int32_t t) { surface.line(1, t, 11, t); });
            if (Vararr[Slot::ReferenceLine] > 0)
                tickRun(y0, +1, s, Vararr[Slot::ReferenceLine], -2, std::int64_t(H) + 2,
                        [&](std::int32_t t) { surface.line(1, t, 11, t); });

            for (const Label& l : labels) surface.text(l.text, double(x0) + l.dx, l.y);

            // Positions: the track, the dots and the marker of each prepared block.
            BlockFeed feed(paths_.preparedFile(code), numFiles, fmt_);
            fout = (Vararr[Slot::FirstDuration] != 0 || (i / 4) % 3 == 0) ? Block::FirstPair
                                                                          : Block::SecondPair;
            std::int32_t x = x0, y = y0;
            for (std::int32_t n = 0; n < numFiles; ++n) {
                feed.next(Datearr);

                surface.pen(colours::Black, 2);
                if (noPoz) {
                    const std::int32_t x1 = trace::movePixel(x, x0);
                    surface.line(x, y, x1, y);
                    x = x1;
                } else if (Datearr[Block::DifPoz] != 0) {
                    const double a = Datearr[Block::CornerZ] * kProjection;
                    const std::int32_t x1 =
                        trace::movePixel(x, -std::cos(a) * steppic * Datearr[Block::DifPoz]);
                    double dy = std::sin(a) * steppic * Datearr[Block::DifPoz];
                    if (trackScaled) dy *= yStar;
                    const std::int32_t y1 = trace::movePixel(y, -dy);
                    surface.line(x, y, x1, y1);
                    x = x1;
                    y = y1;
                }

                const double c = Datearr[Block::Channel];
                if (c == 0)
                    surface.pen(colours::Red, 2);
                else if (c == 1)
                    surface.pen(colours::Orange, 2);
                else if (c == 2)
                    surface.pen(colours::Green, 2);
                else if (c == 3)
                    surface.pen(colours::Blue, 2);
                for (int f = fout; f <= Block::LastPair; f += 2) {
                    if (Datearr[f] == 0) continue;
                    surface.ellipse(trace::movePixel(x, Datearr[f + 1] * picpermkc),
                                    trace::movePixel(y, -(Datearr[f] * picpermkc * yStar)), 2, 2);
                }

                surface.pen(colours::Black, 2);
                surface.rectangle(x, y - 1, 2, 3);

                // A long channel lets the window breathe now and then.
                if ((n & 4095) == 4095) reportProgress(ProgressStage::DrawingChannels, done, total);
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
