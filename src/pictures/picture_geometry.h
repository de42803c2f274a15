#pragma once

#include <QPoint>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "records/control_record.h"

// Where the trace drawing put things, as a function of what it drew with: the
// settings it read, the canvas size and the pass's counters. The window reads
// a picture back with it (which position file a column is, what depth a row
// stands for, whose dot lies under the pointer) and draws its overlays by it;
// nothing here draws or reads a file.
//
// The rules are those of the drawing: x0 = round(steppic), the start row
// y0 = slot 6 - slot 7, the track from (x0, y0) one step per prepared block,
// each block's dots at (x + round(sin part x picpermkc),
// y - round(cos part x picpermkc x slot 8)), each an ellipse of 2 x 2 drawn
// with a pen of width 2. A depth below the reference line is positive: the
// dots of a duration d lie d x picpermkc x slot 8 pixels from the track, and a
// depth is velocity x d / 2, so a row stands for 1 / (stepperm x slot 8) metres.
class PictureGeometry {
  public:
    static constexpr int kBlockLines = 22;
    using PreparedBlock = std::array<double, kBlockLines>;

    // One echo dot: the top-left corner of its 2 x 2 box, and the prepared line
    // of its duration pair (12, 14, ... 20).
    struct Dot {
        QPoint box;
        int line = 0;
    };
    // One position of a channel's track: its point and its dots.
    struct Step {
        QPoint at;
        std::vector<Dot> dots;
    };
    // A tick of the depth axis on the left edge, and the depth of its row.
    struct Tick {
        int row = 0;
        double metres = 0;
    };

    PictureGeometry(const ControlRecord& settings, int width, int height, std::int32_t numFiles,
                    std::int32_t nowpoz);

    const ControlRecord& settings() const { return settings_; }
    int width() const { return width_; }
    int height() const { return height_; }
    std::int32_t numFiles() const { return numFiles_; }

    // The scale of the run (named as the drawing names them).
    std::int32_t maxpoz() const { return maxpoz_; }
    double steppic() const { return steppic_; }
    double stepperm() const { return stepperm_; }
    double picpermkc() const { return picpermkc_; }
    double stepym() const { return stepym_; }
    std::int32_t x0() const { return x0_; }
    std::int32_t y0() const { return y0_; }
    std::int32_t tickSpacing() const { return s_; }

    // The depth in metres that a row of the picture stands for, measured from
    // the reference line (positive below it); nothing when the scale has none
    // (a step or exaggeration of 0, a picture too narrow for its positions).
    std::optional<double> depthAt(double row) const;
    // The ticks of the depth axis inside the picture, upper ones (negative
    // depths) first, each once.
    std::vector<Tick> depthTicks() const;

    // The track and dots of channel `codeIndex` (0-35) from its prepared blocks,
    // one per position file, as the drawing draws them.
    std::vector<Step> trace(int codeIndex, const std::vector<PreparedBlock>& blocks) const;

    // The position (an index into the track) whose point is nearest to the
    // column, the earlier one on a tie; nothing for an empty track.
    static std::optional<std::size_t> nearestPosition(const std::vector<Step>& track, int column);
    // Whether a pixel lies within the 4 x 4 square around a dot's 2 x 2 box,
    // which holds every pixel the stroke of width 2 sets.
    static bool covers(QPoint box, QPoint pixel);

  private:
    ControlRecord settings_;
    int width_, height_;
    std::int32_t numFiles_, nowpoz_;
    std::int32_t maxpoz_ = 0;
    double steppic_ = 0, stepperm_ = 0, picpermkc_ = 0, stepxm_ = 0, stepym_ = 0;
    std::int32_t x0_ = 0, y0_ = 0, s_ = 0;
};
