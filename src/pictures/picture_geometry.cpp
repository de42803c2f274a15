/*
 * Works out again where a drawing put things, without looking at its pixels. The constructor takes
 * the scale and origin from the drawing's own rules, and the depth, tick and trace methods only
 * read them. trace() replays the prepared blocks into one step each; its result is what
 * nearestPosition() searches by column, while covers() tests a pixel against a single box.
 */
#include "pictures/picture_geometry.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "pictures/trace_drawing.h"
#include "pictures/trace_place.h"
#include "records/position_record.h"

PictureGeometry::PictureGeometry(const ControlRecord& settings, int width, int height,
                                 std::int32_t numFiles, std::int32_t nowpoz)
    : settings_(settings), width_(width), height_(height), numFiles_(numFiles), nowpoz_(nowpoz) {
    // The drawing's own scale, so that a picture reads back by the rules it
    // was drawn by.
    const TraceScale scale = trace::scaleOf(settings, width, numFiles, nowpoz);
    maxpoz_ = scale.maxpoz;
    steppic_ = scale.steppic;
    stepperm_ = scale.stepperm;
    picpermkc_ = scale.picpermkc;
    stepxm_ = scale.stepxm;
    stepym_ = scale.stepym;
    s_ = trace::movePixel(0, stepxm_ * stepperm_);
    x0_ = trace::movePixel(0, steppic_);
    y0_ = trace::clampPixel(std::int64_t(settings[Slot::Height]) - settings[Slot::ReferenceLine]);
}

// Rows grow downwards, so with a positive scale depths below the reference line are positive. With
// 2 pixels a metre, exaggeration 5 and y0_ 400, row 450 gives 50 / 10 = 5. A zero or non-finite
// scale has no depth.
std::optional<double> PictureGeometry::depthAt(double row) const {
    const double perMetre = stepperm_ * settings_[Slot::Exaggeration];
    if (!std::isfinite(perMetre) || perMetre == 0) return std::nullopt;
    return (row - y0_) / perMetre;
}

std::vector<PictureGeometry::Tick> PictureGeometry::depthTicks() const {
    std::vector<Tick> ticks;
    // Both runs start at offset 0, so the reference row would be listed twice without the search
    // for an equal row.
    auto add = [&](std::int64_t row) {
        if (row < 0 || row >= height_) return;
        for (const Tick& t : ticks)
            if (t.row == row) return;
        if (const auto depth = depthAt(double(row))) ticks.push_back({int(row), *depth});
    };
    // The two runs of the left edge, each ending at the first tick at or
    // beyond its extent; a spacing of none draws the first tick only.
    auto run = [&](int direction, std::int64_t extent) {
        // Extent 25 with spacing 10 visits offsets 0, 10, 20 and 30. The last test ends the run
        // once rows are past the canvas, however large the extent.
        for (std::int64_t k = 0;; ++k) {
            const std::int64_t offset = k * s_;
            add(std::int64_t(y0_) + direction * offset);
            if (s_ <= 0 || offset >= extent || offset > std::int64_t(height_) + y0_) break;
        }
    };
    if (y0_ > 0) run(-1, y0_);
    if (settings_[Slot::ReferenceLine] > 0) run(+1, settings_[Slot::ReferenceLine]);
    return ticks;
}

std::vector<PictureGeometry::Step> PictureGeometry::trace(
    int codeIndex, const std::vector<PreparedBlock>& blocks) const {
    const bool noPoz = settings_[Slot::Placement] != 0;
    const bool trackScaled = settings_[Slot::TrackScale] == 0;
    const double yStar = settings_[Slot::Exaggeration];
    // Without the first duration, the codes of gain 1 and 2 start at the second pair.
    const int fout = (settings_[Slot::FirstDuration] != 0 || (codeIndex / 4) % 3 == 0)
                         ? Block::FirstPair
                         : Block::SecondPair;
    std::vector<Step> steps;
    steps.reserve(blocks.size());
    // The position carries over from block to block, so a block with no DifPoz stays where the one
    // before it ended.
    std::int32_t x = x0_, y = y0_;
    for (const PreparedBlock& b : blocks) {
        if (noPoz) {
            x = trace::movePixel(x, x0_);
        } else if (b[Block::DifPoz] != 0) {
            const double a = b[Block::CornerZ] * kProjection;
            // The minus turns a positive cosine into a move to the left; below, a positive sine
            // moves up, towards smaller rows.
            const std::int32_t x1 = trace::movePixel(x, -std::cos(a) * steppic_ * b[Block::DifPoz]);
            double dy = std::sin(a) * steppic_ * b[Block::DifPoz];
            if (trackScaled) dy *= yStar;
            y = trace::movePixel(y, -dy);
            x = x1;
        }
        Step step{QPoint(x, y), {}};
        for (int f = fout; f <= Block::LastPair; f += 2) {
            // The first value of a pair is the vertical distance and the second the horizontal
            // one; a zero first value means no dot.
            if (b[f] == 0) continue;
            step.dots.push_back({QPoint(trace::movePixel(x, b[f + 1] * picpermkc_),
                                        trace::movePixel(y, -(b[f] * picpermkc_ * yStar))),
                                 f});
        }
        // Added even without dots, so that step n belongs to block n.
        steps.push_back(std::move(step));
    }
    return steps;
}

std::optional<std::size_t> PictureGeometry::nearestPosition(const std::vector<Step>& track,
                                                            int column) {
    std::optional<std::size_t> best;
    std::int64_t bestDistance = 0;
    for (std::size_t n = 0; n < track.size(); ++n) {
        const std::int64_t d = std::llabs(std::int64_t(track[n].at.x()) - column);
        if (!best || d < bestDistance) {
            best = n;
            bestDistance = d;
        }
    }
    return best;
}

// For a box at 10, 20 this accepts columns 9 to 12 and rows 19 to 22.
bool PictureGeometry::covers(QPoint box, QPoint pixel) {
    // The stroke of width 2 around the 2 x 2 box reaches a pixel outside it
    // on every side.
    return pixel.x() >= box.x() - 1 && pixel.x() <= box.x() + 2 && pixel.y() >= box.y() - 1 &&
           pixel.y() <= box.y() + 2;
}
