/*
 * Packs the numbers of each channel's blocks into a byte stream as they are prepared and unpacks
 * them again, block by block, for drawing. A position must be added before its blocks, because a
 * block uses the angle and place stored last. Durations are stored as differences from the
 * channel's previous block, so a stream can only be read from its start, in order. Once the stamps
 * are taken at the end, a channel counts as usable only while its file's stamp still equals the
 * stored one.
 */
#include "processor/prepared_series.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

template <typename Out>
void putVarint(Out& out, std::uint32_t v) {
    // Seven bits go into each byte, lowest first, with the top bit set while more follow: 300
    // becomes 0xAC 0x02. A 32-bit value takes at most five bytes.
    while (v >= 0x80) {
        out.push(std::uint8_t(v | 0x80));
        v >>= 7;
    }
    out.push(std::uint8_t(v));
}

// at must stand on the first byte of a number and is left just after its last.
template <typename In>
std::uint32_t getVarint(const In& p, std::size_t& at) {
    std::uint32_t v = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t b = p[at++];
        v |= std::uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80)) return v;
    }
}

// Signed 32-bit differences (wrapping as the counters do) as small unsigned numbers.
std::uint32_t zigzag(std::int32_t v) {
    // The sign moves to the lowest bit so that small negatives stay short too: -1 becomes 1, 1
    // becomes 2, -3 becomes 5.
    return (std::uint32_t(v) << 1) ^ std::uint32_t(-(std::int32_t(std::uint32_t(v) >> 31)));
}
std::int32_t unzigzag(std::uint32_t v) {
    return std::int32_t((v >> 1) ^ (0u - (v & 1)));
}

// Subtracts as unsigned because signed overflow is undefined; Feed::next adds back with the same
// wrap, so the value is restored exactly.
std::int32_t difference(std::int32_t now, std::int32_t before) {
    return std::int32_t(std::uint32_t(now) - std::uint32_t(before));
}

// A value as its prepared line reads back: written in the general format,
// read by the locale's reader (which reads a plain integer as it is).
bool readBack(const NumberFormat& fmt, double v, double& out) {
    std::string text;
    fmt.appendReal(text, v);
    return fmt.parseReal(text, out);
}

}  // namespace

PreparedSeries::PreparedSeries(const NumberFormat& fmt, std::int32_t positions, std::size_t budget)
    : fmt_(fmt), positions_(positions), budget_(budget) {
    kept_.fill(true);
    position_.reserve(std::size_t(std::max(positions, 0)));
}

bool PreparedSeries::addPosition(const NavValues& nav) {
    if (dropped_) return false;
    // Cosine and sine come from the angle before it is written as text; only cornerZ is replaced
    // by its read-back value.
    const double r = nav[Nav::CornerZ] * kProjection;
    Position p{std::cos(r), std::sin(r), 0};
    if (!readBack(fmt_, nav[Nav::CornerZ], p.cornerZ) ||
        !readBack(fmt_, nav[Nav::Latitude], lastLatitude_) ||
        !readBack(fmt_, nav[Nav::Longitude], lastLongitude_)) {
        drop();
        return false;
    }
    position_.push_back(p);
    return true;
}

void PreparedSeries::addBlock(int index, std::int32_t before, std::int32_t difpoz,
                              const std::int32_t* R) {
    if (dropped_ || !kept_[std::size_t(index)]) return;
    Bytes& out = blocks_[std::size_t(index)];
    // The budget counts whole allocated pieces, so bytes_ grows only when this append starts a new
    // one.
    const std::size_t was = out.room();
    // Six numbers of at most five bytes each, put together first.
    struct Numbers {
        std::uint8_t bytes[30];
        std::size_t size = 0;
        void push(std::uint8_t b) { bytes[size++] = b; }
    } numbers;
    putVarint(numbers, zigzag(difpoz));
    std::array<std::int32_t, 5>& last = last_[std::size_t(index)];
    for (int k = 0; k < 5; ++k) {
        // Only the even fields 0 to 8 are stored. last_ starts at zero, as the feed's durations_
        // do, so the first difference is the duration itself.
        putVarint(numbers, zigzag(difference(R[2 * k], last[std::size_t(k)])));
        last[std::size_t(k)] = R[2 * k];
    }
    out.append(numbers.bytes, numbers.size);
    bytes_ += out.room() - was;
    if (std::int32_t(position_.size()) == positions_) {
        // The last block whole, for the drawing's record of the block it drew last.
        std::array<double, Block::kCount>& b = lastBlock_[std::size_t(index)];
        const Position& p = position_.back();
        b[Block::Channel] = index % 4;
        b[Block::PrevPoz] = before;
        b[Block::NowPoz] = R[Field::Position];
        b[Block::DifPoz] = difpoz;
        for (int f = Field::Day; f <= Field::Minutes; ++f)
            b[std::size_t(Block::Day + f - Field::Day)] = R[f];
        b[Block::Latitude] = lastLatitude_;
        b[Block::Longitude] = lastLongitude_;
        b[Block::CornerZ] = p.cornerZ;
        for (int k = 0; k < 5; ++k) {
            const double d = R[2 * k];
            // Passing through an integer turns a negative zero into plain 0 (-0.4 gives 0).
            // Feed::next must use the same expression, or the last block would follow another
            // rounding than the rest.
            b[std::size_t(Block::FirstPair + 2 * k)] = double(std::int64_t(std::trunc(d * p.cr)));
            b[std::size_t(Block::FirstPair + 2 * k + 1)] =
                double(std::int64_t(std::trunc(p.sr * d)));
        }
    }
    // Beyond the budget the channels last in order are given up one by one:
    // they are drawn from their files.
    for (int last = 35; bytes() > budget_ && last >= 0; --last)
        if (kept_[std::size_t(last)]) {
            // May be the channel just added; its later blocks are then skipped at the top of
            // addBlock.
            kept_[std::size_t(last)] = false;
            bytes_ -= blocks_[std::size_t(last)].room();
            blocks_[std::size_t(last)] = {};
        }
    // Reached when the positions alone exceed the budget, since no channel is left to give up.
    if (bytes() > budget_) drop();
}

void PreparedSeries::finish(const std::array<QString, 36>& paths) {
    if (dropped_) return;
    for (std::size_t i = 0; i < 36; ++i)
        if (kept_[i]) stamps_[i] = folders::fileStamp(paths[i]);
}

void PreparedSeries::drop() {
    dropped_ = true;
    position_ = {};
    for (auto& b : blocks_) b = {};
    bytes_ = 0;
}

void PreparedSeries::release(int index) {
    if (!kept_[std::size_t(index)]) return;
    kept_[std::size_t(index)] = false;
    bytes_ -= blocks_[std::size_t(index)].room();
    blocks_[std::size_t(index)] = {};
    if (std::none_of(kept_.begin(), kept_.end(), [](bool k) { return k; })) drop();
}

std::size_t PreparedSeries::bytes() const {
    // Capacity, not size: the constructor reserves room for all positions, so it counts from the
    // start.
    return bytes_ + position_.capacity() * sizeof(Position);
}

bool PreparedSeries::matches(int index, const QString& path) const {
    return holdsWhole(index) && matches(index, folders::fileStamp(path));
}

bool PreparedSeries::matches(int index, const std::optional<folders::FileStamp>& now) const {
    return holdsWhole(index) && now && now == stamps_[std::size_t(index)];
}

// The position count rules out a series whose pass stopped early.
bool PreparedSeries::holdsWhole(int index) const {
    return !dropped_ && kept_[std::size_t(index)] && stamps_[std::size_t(index)] &&
           std::int32_t(position_.size()) == positions_;
}

PreparedSeries::Feed::Feed(const PreparedSeries& series, int index)
    : s_(series), index_(index), channel_(index % 4) {}

// Call at most once per position. Except for the last block, only the channel, counter difference,
// angle and five pairs are set; other entries of v keep what they held.
void PreparedSeries::Feed::next(double* v) {
    const std::int32_t n = n_++;
    if (n == s_.positions_ - 1) {
        const auto& b = s_.lastBlock_[std::size_t(index_)];
        std::copy(b.begin(), b.end(), v);
        return;
    }
    const Bytes& bytes = s_.blocks_[std::size_t(index_)];
    const Position& p = s_.position_[std::size_t(n)];
    v[Block::Channel] = channel_;
    v[Block::DifPoz] = unzigzag(getVarint(bytes, at_));
    v[Block::CornerZ] = p.cornerZ;
    for (int k = 0; k < 5; ++k) {
        std::int32_t& d = durations_[k];
        // Running sum: stored differences 500, -3 and 2 give durations 500, 497 and 499.
        d = std::int32_t(std::uint32_t(d) + std::uint32_t(unzigzag(getVarint(bytes, at_))));
        const double dd = d;
        v[Block::FirstPair + 2 * k] = double(std::int64_t(std::trunc(dd * p.cr)));
        v[Block::FirstPair + 2 * k + 1] = double(std::int64_t(std::trunc(p.sr * dd)));
    }
}
