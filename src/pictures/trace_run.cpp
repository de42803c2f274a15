#include "pictures/trace_run.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "fs/file_status.h"
#include "fs/kemdra_error.h"
#include "fs/process_setup.h"
#include "pictures/block_feed.h"
#include "pictures/trace_drawing.h"
#include "pictures/trace_place.h"

namespace {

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

// The threads that draw the pictures of "Generate apart", at most; fewer on a
// machine of fewer cores, and fewer where their pictures together would take
// more than kDrawingBudget bytes (a picture, its layer and its encoding take
// about 6 bytes a pixel).
constexpr unsigned kMaxDrawingThreads = 4;
constexpr std::int64_t kDrawingBudget = std::int64_t(12) << 20;

std::uint64_t bitsOf(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

}  // namespace

TraceRun::TraceRun(const State& state, const Services& services, LayerCache& cache, bool keepLayers)
    : st_(state), sv_(services), cache_(cache), keepLayers_(keepLayers), merging_(state.flMer) {}

bool TraceRun::draw() {
    if (!loadCanvas()) return false;
    scaleRun(surface_.width(), surface_.height());
    // The labels are the same on every channel.
    traceLabels();
    startLayers();
    if (!merging_ && st_.Vararr[Slot::AllInOne] == 0) return drawApartRun();
    if (merging_) {
        total_ = int(std::count_if(st_.Mergearr.begin(), st_.Mergearr.end(),
                                   [](std::int32_t m) { return m != 0; }));
        for (int i = 0; i < 36; ++i)
            if (st_.Mergearr[size_t(i)] != 0) lastChannel_ = i;
    }
    try {
        for (int i = 0; i < 36; ++i) {
            if (merging_ && st_.Mergearr[i] == 0) continue;
            // A cancel stops the run before the next picture is drawn, and
            // again once the picture before has been saved (the count the
            // operator saw last), before this one is saved: either way as a
            // failure there would, after the save under way has ended.
            if (cancelRequested()) cancelBefore(i);
            drawChannel(i);
            // Encoded while the save before may still be writing.
            OrderedSaves::Encoded encoded = encode(i);
            if (!saved()) return false;
            if (cancelRequested()) cancelBefore(i);
            startSave(i, std::move(encoded));
        }
    } catch (...) {
        // The save before the failure comes first: it ends, and when it failed
        // itself, its failure is the one reported.
        if (!saved()) return false;
        throw;
    }
    return saved();
}

bool TraceRun::loadCanvas() {
    switch (surface_.load(sv_.paths.canvas(), problem_)) {
        case DrawingSurface::Load::CannotOpen:
            // The canvas is missing because it could not be written: the
            // reason is that of the write (a full disk, say), not "no such file".
            if (st_.canvasError != 0 && !QFileInfo::exists(sv_.paths.canvas()))
                problem_ = QStringLiteral("Cannot open %1 (it could not be written: %2)")
                               .arg(displayPath(sv_.paths.canvas()),
                                    QString::fromLocal8Bit(std::strerror(st_.canvasError)));
            sv_.sink.message(problem_ + kCannotOpen, kCaption, MessageIcon::None);
            return false;
        case DrawingSurface::Load::CannotDecode:
            throw KemdraError(problem_);
        case DrawingSurface::Load::Done:
            break;
    }
    return true;
}

void TraceRun::scaleRun(int W, int H) {
    const ControlRecord& Vararr = st_.Vararr;
    TraceScale& scale = st_.scale;
    Layout& t = layout_;
    t.W = W;
    t.H = H;
    // Scale of the run, from the canvas width and the settings.
    scale = trace::scaleOf(Vararr, W, st_.pass.numFiles, st_.pass.nowpoz);
    t.place = trace::placementOf(Vararr, scale);
    // A spacing that is not a number counts as none: only the first tick of each run.
    t.s = trace::movePixel(0, scale.stepxm * scale.stepperm);
    t.x0 = t.place.x0;
    t.y0 = t.place.y0;
    t.noPoz = t.place.noPoz;
    t.trackScaled = t.place.trackScaled;
}

void TraceRun::traceLabels() {
    const NumberFormat& fmt = sv_.fmt;
    const double xLabel = std::round(st_.scale.stepxm * 100) / 100;
    const double yLabel = std::round(st_.scale.stepym * 100) / 100;
    auto& labels = layout_.labels;
    labels.push_back(
        {QStringLiteral("Step X = ") + fmt.formatRealQ(xLabel) + QStringLiteral(" m;"), 0, 4});
    labels.push_back(
        {QStringLiteral("Step Y = ") + fmt.formatRealQ(yLabel) + QStringLiteral(" m;"), 0, 20});
    if (st_.Vararr[Slot::Width] < 500) return;
    const double* I = st_.firstLast.Infoarr;
    labels.push_back({QStringLiteral("First "), 138, 4});
    labels.push_back({QStringLiteral("point:"), 138, 20});
    labels.push_back({QStringLiteral("Date:"), 138, 36});
    labels.push_back({QStringLiteral("Lat:  ") + fmt.formatRealQ(I[Info::Latitude]), 190, 4});
    labels.push_back({QStringLiteral("Lng: ") + fmt.formatRealQ(I[Info::Longitude]), 190, 20});
    labels.push_back({trace::dateLabel(fmt, I[1], I[2], I[3], I[4], I[5]), 178, 36});
    labels.push_back({QStringLiteral("Last  "), 320, 4});
    labels.push_back({QStringLiteral("point:"), 320, 20});
    labels.push_back({QStringLiteral("Date:"), 320, 36});
    labels.push_back(
        {QStringLiteral("Lat:  ") + fmt.formatRealQ(I[Info::Last + Info::Latitude]), 372, 4});
    labels.push_back(
        {QStringLiteral("Lng: ") + fmt.formatRealQ(I[Info::Last + Info::Longitude]), 372, 20});
    labels.push_back({trace::dateLabel(fmt, I[9], I[10], I[11], I[12], I[13]), 360, 36});
}

void TraceRun::startLayers() {
    const Layout& t = layout_;
    const LayerCache::Key key = {std::uint64_t(t.W),
                                 std::uint64_t(t.H),
                                 std::uint64_t(std::int64_t(t.x0)),
                                 std::uint64_t(std::int64_t(t.y0)),
                                 std::uint64_t(std::int64_t(st_.pass.numFiles)),
                                 bitsOf(st_.scale.steppic),
                                 bitsOf(st_.scale.picpermkc),
                                 bitsOf(t.place.yStar),
                                 std::uint64_t(t.noPoz),
                                 std::uint64_t(t.trackScaled),
                                 std::uint64_t(st_.Vararr[Slot::FirstDuration] != 0),
                                 std::uint64_t(keepLayers_)};
    if (merging_)
        cache_.startMerge(key, keepLayers_);
    else
        cache_.startPictures(key, keepLayers_, std::int64_t(t.W) * t.H);
}

void TraceRun::drawChannel(int i) {
    drawFrame(surface_);
    // A merge sets the pixels the picture command drew of the blocks when the
    // prepared file is still the one it read.
    const QString prepared = sv_.paths.preparedFile(Namearr[size_t(i)]);
    const LayerCache::Channel layer = cache_.channel(i, prepared, merging_);
    if (layer.recording) {
        layer_.assign(size_t(layout_.W) * size_t(layout_.H), 0);
        surface_.recordInto(&layer_);
    }
    st_.block.fout = trace::firstPairOf(st_.Vararr, i);
    if (layer.kept) {
        surface_.setPixels(*layer.kept);
    } else if (st_.series && st_.series->matches(i, prepared)) {
        // The blocks the pass just wrote, as numbers: the file is not read back.
        PreparedSeries::Feed feed(*st_.series, i);
        drawPositions(feed, surface_, st_.block, true);
        // Drawn once: its room goes back while the layers kept for the merge grow.
        st_.series->release(i);
    } else {
        BlockFeed feed(prepared, st_.pass.numFiles, sv_.fmt);
        drawPositions(feed, surface_, st_.block, true);
    }
    if (layer.recording) {
        surface_.recordInto(nullptr);
        cache_.keep(i, layer, prepared, layer_, surface_.layerWhole());
    }
}

void TraceRun::drawFrame(DrawingSurface& surface) const {
    const Layout& t = layout_;
    const int W = t.W, H = t.H;
    surface.pen(colours::Black, 2);
    surface.rectangle(t.x0, t.y0 - 1, 3, 3);
    surface.line(1, H - 1, W - 1, H - 1);
    surface.line(1, 1, 1, H - 1);
    const ControlRecord& Vararr = st_.Vararr;
    if (Vararr[Slot::Width] > 0)
        tickRun(t.x0, +1, t.s, Vararr[Slot::Width], -2, std::int64_t(W) + 2,
                [&](std::int32_t x) { surface.line(x, H - 11, x, H - 1); });
    if (t.y0 > 0)
        tickRun(t.y0, -1, t.s, t.y0, -2, std::int64_t(H) + 2,
                [&](std::int32_t y) { surface.line(1, y, 11, y); });
    if (Vararr[Slot::ReferenceLine] > 0)
        tickRun(t.y0, +1, t.s, Vararr[Slot::ReferenceLine], -2, std::int64_t(H) + 2,
                [&](std::int32_t y) { surface.line(1, y, 11, y); });

    for (const Layout::Label& l : t.labels) surface.text(l.text, double(t.x0) + l.dx, l.y);
}

template <typename Feed>
void TraceRun::drawPositions(Feed& feed, DrawingSurface& surface, DrawnBlock& block,
                             bool breathe) const {
    // The track, the dots and the marker of each prepared block.
    std::int32_t x = layout_.x0, y = layout_.y0;
    for (std::int32_t n = 0; n < st_.pass.numFiles; ++n) {
        feed.next(block.Datearr);
        trackStep(surface, block, x, y);
        echoDots(surface, block, x, y);
        surface.pen(colours::Black, 2);
        surface.rectangle(x, y - 1, 2, 3);
        // A long channel lets the window breathe now and then.
        if (breathe && (n & 4095) == 4095) reportProgress();
    }
}

void TraceRun::trackStep(DrawingSurface& surface, const DrawnBlock& block, std::int32_t& x,
                         std::int32_t& y) const {
    const double* const Datearr = block.Datearr;
    surface.pen(colours::Black, 2);
    if (!trace::stepDraws(layout_.place, Datearr)) return;
    const trace::Pixel to = trace::stepOf(layout_.place, Datearr, {x, y});
    surface.line(x, y, to.x, to.y);
    x = to.x;
    y = to.y;
}

void TraceRun::echoDots(DrawingSurface& surface, const DrawnBlock& block, std::int32_t x,
                        std::int32_t y) const {
    const double* const Datearr = block.Datearr;
    const double c = Datearr[Block::Channel];
    if (c == 0)
        surface.pen(colours::Red, 2);
    else if (c == 1)
        surface.pen(colours::Orange, 2);
    else if (c == 2)
        surface.pen(colours::Green, 2);
    else if (c == 3)
        surface.pen(colours::Blue, 2);
    for (int f = block.fout; f <= Block::LastPair; f += 2)
        if (const auto dot = trace::dotOf(layout_.place, Datearr, f, {x, y}))
            surface.ellipse(dot->x, dot->y, 2, 2);
}

bool TraceRun::drawApartRun() {
    // Every picture but the first starts on white, as the surface is cleared
    // after each save; the frame and labels are the same on each.
    drawFrame(surface_);
    firstStart_ = surface_.snapshot();
    surface_.clear(colours::White);
    drawFrame(surface_);
    laterStart_ = surface_.snapshot();
    surface_.release();  // each thread draws on a surface of its own
    recordLayers_ = cache_.recordsPictures();
    for (int i = 0; i < 36; ++i) seriesHeld_[size_t(i)] = st_.series && st_.series->holdsWhole(i);
    startBlock_ = st_.block;

    const std::int64_t pixels = std::max<std::int64_t>(1, std::int64_t(layout_.W) * layout_.H);
    const int threads = int(std::clamp<std::int64_t>(
        std::min<std::int64_t>(std::clamp(fs::usableCores(), 1u, kMaxDrawingThreads),
                               kDrawingBudget / (pixels * 6)),
        1, kMaxDrawingThreads));
    // Pictures drawn ahead of the one being saved, at most.
    const int ahead = threads + 1;

    std::mutex m;
    std::condition_variable cv;
    std::array<std::optional<ApartChannel>, 36> drawn;
    int next = 0, taken = 0;
    bool stop = false;
    std::vector<std::thread> pool;
    // However the run ends (a failure, a cancel, a kill at a file step), the
    // threads stop after the channel they draw and are gone before it returns.
    struct Stop {
        std::mutex& m;
        std::condition_variable& cv;
        bool& stop;
        std::vector<std::thread>& pool;
        ~Stop() {
            {
                const std::lock_guard<std::mutex> lock(m);
                stop = true;
            }
            cv.notify_all();
            for (std::thread& t : pool) t.join();
        }
    } stopper{m, cv, stop, pool};
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            ApartDrawer drawer;
            for (;;) {
                int i;
                {
                    std::unique_lock<std::mutex> lock(m);
                    cv.wait(lock, [&] { return stop || next >= 36 || next < taken + ahead; });
                    if (stop || next >= 36) return;
                    i = next++;
                }
                ApartChannel channel = drawApart(i, drawer);
                {
                    const std::lock_guard<std::mutex> lock(m);
                    drawn[size_t(i)] = std::move(channel);
                }
                cv.notify_all();
            }
        });

    std::optional<ApartDrawer> own;  // for a channel drawn again at its turn
    // A run that stops (a cancel, a failure of the drawing, a save that fails)
    // still leaves the pictures saved before on the disk.
    const auto stopBefore = [&](int i, std::exception_ptr failure) {
        durable::flushFiles(written_);
        if (failure) std::rethrow_exception(failure);
        cancelBefore(i);
    };
    for (int i = 0; i < 36; ++i) {
        if (cancelRequested()) stopBefore(i, nullptr);
        ApartChannel channel;
        {
            std::unique_lock<std::mutex> lock(m);
            while (!drawn[size_t(i)]) {
                // A long channel lets the window breathe now and then.
                if (cv.wait_for(lock, std::chrono::milliseconds(100)) == std::cv_status::timeout) {
                    lock.unlock();
                    reportProgress();
                    lock.lock();
                }
            }
            channel = std::move(*drawn[size_t(i)]);
            drawn[size_t(i)].reset();
            taken = i + 1;
        }
        cv.notify_all();
        // Drawn from the prepared file as it is now, or drawn again: a file
        // that changed or vanished since fails here, after every save before.
        const QString prepared = sv_.paths.preparedFile(Namearr[size_t(i)]);
        if (channel.failure ||
            !(LayerCache::stampOf(folders::fileStamp(prepared)) == channel.stamp)) {
            if (!own) own.emplace();
            channel = drawApart(i, *own);
        }
        if (channel.failure) stopBefore(i, channel.failure);
        if (cancelRequested()) stopBefore(i, nullptr);
        if (i == 0) firstStart_ = QImage();  // no thread starts from it any more
        if (!saveApart(i, channel)) {
            durable::flushFiles(written_);
            return false;
        }
    }
    durable::flushFiles(written_);
    return true;
}

TraceRun::ApartChannel TraceRun::drawApart(int i, ApartDrawer& drawer) const {
    ApartChannel c;
    c.block = startBlock_;
    DrawingSurface& surface = drawer.surface;
    try {
        const char* const code = Namearr[size_t(i)];
        const QString prepared = sv_.paths.preparedFile(code);
        const std::optional<folders::FileStamp> file = folders::fileStamp(prepared);
        c.stamp = LayerCache::stampOf(file);
        surface.restart(i == 0 ? firstStart_ : laterStart_);
        const bool recording = recordLayers_ && c.stamp.known;
        if (recording) {
            drawer.layer.assign(size_t(layout_.W) * size_t(layout_.H), 0);
            surface.recordInto(&drawer.layer);
        }
        c.block.fout = trace::firstPairOf(st_.Vararr, i);
        if (seriesHeld_[size_t(i)] && st_.series->matches(i, file)) {
            // The blocks the pass just wrote, as numbers: the file is not read back.
            PreparedSeries::Feed feed(*st_.series, i);
            drawPositions(feed, surface, c.block, false);
            c.fromSeries = true;
        } else {
            BlockFeed feed(prepared, st_.pass.numFiles, sv_.fmt);
            drawPositions(feed, surface, c.block, false);
        }
        if (recording) {
            surface.recordInto(nullptr);
            if (surface.layerWhole()) {
                c.layer = LayerCache::pixelsSet(drawer.layer);
                c.layerWhole = true;
            }
        }
        c.encodedOk = surface.encode(sv_.paths.tracedPicture(code), c.encoded, c.problem);
    } catch (...) {
        surface.recordInto(nullptr);
        c.failure = std::current_exception();
    }
    return c;
}

bool TraceRun::saveApart(int i, ApartChannel& c) {
    const char* const code = Namearr[size_t(i)];
    st_.block = c.block;
    if (c.layerWhole) cache_.keepSet(i, c.stamp, sv_.paths.preparedFile(code), std::move(c.layer));
    // Drawn once: its room goes back while the layers kept for the merge grow.
    if (c.fromSeries) st_.series->release(i);
    QString problem = c.problem;
    const QString picture = sv_.paths.tracedPicture(code);
    if (!c.encodedOk ||
        !DrawingSurface::writeEncoded(c.encoded, picture, problem, durable::Flush::Later)) {
        sv_.sink.message(problem + kCannotSave, kCaption, MessageIcon::Warning);
        return false;
    }
    written_.push_back(picture);
    ++done_;
    reportProgress();
    return true;
}

OrderedSaves::Encoded TraceRun::encode(int i) const {
    // From the surface itself: a copy of the picture for the saving thread
    // cost more than the drawing of a merged channel.
    OrderedSaves::Encoded encoded;
    encoded.encoded = surface_.encode(savedPath(i), encoded.bytes, encoded.problem);
    return encoded;
}

QString TraceRun::savedPath(int i) const {
    return merging_ ? sv_.paths.mergedPicture(st_.Vararr[Slot::Project])
                    : sv_.paths.tracedPicture(Namearr[size_t(i)]);
}

void TraceRun::startSave(int i, OrderedSaves::Encoded encoded) {
    // The merged picture is deleted first (a missing one is no failure). Each
    // save of it replaces the one before, so only the last reaches the disk
    // before the merge goes on: what the merge's record is made of. Each traced
    // picture is a file of its own, flushed as it is saved.
    const durable::Flush flush =
        !merging_ || i == lastChannel_ ? durable::Flush::ToDisk : durable::Flush::Later;
    saving_.start(std::move(encoded), savedPath(i), merging_, flush);
    pending_ = true;
    if (!merging_ && st_.Vararr[Slot::AllInOne] == 0) surface_.clear(colours::White);
}

// Each picture is saved while the next one is drawn in memory. A save that
// fails is reported before anything after it: before a failure of the drawing
// that followed it, and before the next save would start. A channel counts as
// done once its picture is saved.
bool TraceRun::saved() {
    if (!pending_) return true;
    pending_ = false;
    if (!saving_.finish(problem_)) {
        sv_.sink.message(problem_ + kCannotSave, kCaption, MessageIcon::Warning);
        return false;
    }
    ++done_;
    reportProgress();
    return true;
}

bool TraceRun::cancelRequested() const {
    return sv_.progress && sv_.progress->cancelRequested();
}

void TraceRun::cancelBefore(int i) const {
    // The save under way, if any, ends before the failure is told.
    const int saved = done_ + (pending_ ? 1 : 0);
    const QString code = QLatin1String(Namearr[size_t(i)]);
    if (merging_) {
        if (saved == 0)
            throw Cancelled(
                QStringLiteral("Merge was cancelled before the first channel was "
                               "drawn: no merged picture was made. Run Merge again "
                               "to make it."));
        throw Cancelled(
            QStringLiteral("Merge was cancelled before channel %1 was added: the merged picture "
                           "%2 holds %3 of the %4 ticked channels and is not recorded, so it "
                           "cannot be moved to the archive. Run Merge again to make it whole.")
                .arg(code, displayPath(sv_.paths.mergedPicture(st_.Vararr[Slot::Project])))
                .arg(saved)
                .arg(total_));
    }
    const QString folder = displayPath(sv_.paths.picture());
    if (saved == 0)
        throw Cancelled(QStringLiteral("Generate was cancelled before the first picture was "
                                       "drawn: the prepared files are complete, but no picture "
                                       "in %1 was drawn anew. Run Generate again to draw them.")
                            .arg(folder));
    throw Cancelled(QStringLiteral("Generate was cancelled before %1.bmp was drawn: %2 of the 36 "
                                   "pictures in %3 were drawn anew, and the rest are missing or "
                                   "left from an earlier run. Run Generate again to draw them "
                                   "all.")
                        .arg(code)
                        .arg(saved)
                        .arg(folder));
}

void TraceRun::reportProgress() const {
    if (sv_.progress) sv_.progress->progress(ProgressStage::DrawingChannels, done_, total_);
}
