#pragma once

#include <QString>
#include <algorithm>
#include <array>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fs/file_status.h"
#include "records/number_format.h"
#include "records/position_record.h"

// The values of the prepared blocks that the trace drawing reads, kept in
// memory by the preparation pass that wrote them, so that the picture command
// right after it draws from numbers instead of reading the 36 files back and
// converting their text again. The files are still written whole (they are a
// stored format, and the merge and any later drawing read them).
//
// Kept compactly: per position file its angle's cosine and sine as the pass
// projected with them and the angle as its prepared line reads back; per
// block its counter difference and the five even durations whose projections
// make lines 12 to 21, each as the difference from the same channel's block
// before it, in a few bytes (about 10 a block on a demo survey, 15 MB for
// 40,000 positions, 4 MB for 10,000). Beyond its budget the series gives up the channels last
// in order one by one, and the drawing reads those from their files, as it
// does when a file is no longer the one the pass wrote (its stamp changed, or
// it is gone).
class PreparedSeries {
  public:
    // 4 MB: two thirds of the channels of 10,000 positions, the first ten or
    // so of 40,000 (the rest are read back from their files).
    static constexpr std::size_t kBudget = std::size_t(4) << 20;
    // The piece of room a channel's blocks grow by.
    static constexpr std::size_t kPiece = std::size_t(16) << 10;

    // budget: the bytes it may hold (the default but in tests).
    PreparedSeries(const NumberFormat& fmt, std::int32_t positions, std::size_t budget = kBudget);

    // The next position file's navigation values; false (and the series
    // dropped) when they would not read back from their prepared lines as
    // numbers: the drawing of the files says so then.
    bool addPosition(const NavValues& nav);
    // Channel index's block of the position file added last: counter
    // difference and the record whose durations it projects; before is the
    // counter the block holds on its line 1.
    void addBlock(int index, std::int32_t before, std::int32_t difpoz, const std::int32_t* record);
    // The pass came to its end: the stamps of the prepared files as it left them.
    void finish(const std::array<QString, 36>& paths);
    void drop();
    // Channel index is drawn: its blocks are given up (later drawings read its file).
    void release(int index);

    bool usable() const { return !dropped_; }
    // Whether the series still holds channel index's blocks.
    bool holds(int index) const { return !dropped_ && kept_[std::size_t(index)]; }
    // Whether it holds channel index's every block, as the pass ended.
    bool holdsWhole(int index) const;
    std::size_t bytes() const;
    // Whether channel index can be drawn from the series: it holds every block
    // and the prepared file at path is still the one the pass wrote.
    bool matches(int index, const QString& path) const;
    // The same with the prepared file's stamp taken already (nullopt: it has
    // none, it is missing). Safe beside release() of other channels.
    bool matches(int index, const std::optional<folders::FileStamp>& now) const;

    // The blocks of one channel in file order, as BlockFeed gives them.
    class Feed {
      public:
        Feed(const PreparedSeries& series, int index);
        void next(double* values);

      private:
        const PreparedSeries& s_;
        const int index_;
        const double channel_;
        std::size_t at_ = 0;  // byte in the channel's stream
        std::int32_t n_ = 0;  // position file
        std::int32_t durations_[5] = {};
    };

  private:
    // Bytes in pieces of a fixed size: growing never copies nor holds twice
    // the room, as a vector that doubles would.
    class Bytes {
      public:
        void push(std::uint8_t b) {
            if (size_ % kPiece == 0) pieces_.push_back(std::make_unique<std::uint8_t[]>(kPiece));
            pieces_.back()[size_ % kPiece] = b;
            ++size_;
        }
        // The bytes in order, a piece at a time.
        void append(const std::uint8_t* b, std::size_t n) {
            while (n > 0) {
                if (size_ % kPiece == 0)
                    pieces_.push_back(std::make_unique<std::uint8_t[]>(kPiece));
                const std::size_t at = size_ % kPiece, take = std::min(n, kPiece - at);
                std::memcpy(pieces_.back().get() + at, b, take);
                size_ += take;
                b += take;
                n -= take;
            }
        }
        std::uint8_t operator[](std::size_t i) const { return pieces_[i / kPiece][i % kPiece]; }
        std::size_t size() const { return size_; }
        std::size_t room() const { return pieces_.size() * kPiece; }

      private:
        std::vector<std::unique_ptr<std::uint8_t[]>> pieces_;
        std::size_t size_ = 0;
    };

    struct Position {
        double cr, sr, cornerZ;  // cornerZ as its prepared line reads back
    };
    NumberFormat fmt_;
    std::int32_t positions_;
    std::size_t budget_;
    std::array<bool, 36> kept_;
    bool dropped_ = false;
    std::size_t bytes_ = 0;
    std::vector<Position> position_;
    std::array<Bytes, 36> blocks_;
    std::array<std::array<std::int32_t, 5>, 36> last_{};  // durations of the block before
    // The last block of each channel whole, as its 22 lines read back.
    std::array<std::array<double, Block::kCount>, 36> lastBlock_{};
    double lastLatitude_ = 0, lastLongitude_ = 0;
    std::array<std::optional<folders::FileStamp>, 36> stamps_;
};
