#pragma once

#include <QString>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "positions/prepared_files.h"
#include "records/number_format.h"
#include "records/parallel_ahead.h"
#include "records/position_record.h"
#include "records/work_paths.h"

namespace preparation_detail {
// "00" to "99", two characters a number.
inline constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[std::size_t(2 * i)] = char('0' + i / 10);
        pairs[std::size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return pairs;
}();
inline char* putPair(char* p, std::uint32_t v) {
    std::memcpy(p, &kDigitPairs[2 * v], 2);
    return p + 2;
}
}  // namespace preparation_detail

// An integer line of a prepared block, CR LF included, written at p; returns
// its end. Nearly every value has up to six digits (dates, counters, the
// projected durations): those go two digits at a time from a table, without
// the general formatter.
inline char* putIntLine(char* p, std::int64_t value) {
    using preparation_detail::putPair;
    std::uint64_t u = std::uint64_t(value);
    if (value < 0) {
        *p++ = '-';
        u = 0 - u;
    }
    if (u < 10) {
        *p++ = char('0' + u);
    } else if (u < 100) {
        p = putPair(p, std::uint32_t(u));
    } else if (u < 1000000) {
        const std::uint32_t v = std::uint32_t(u);
        if (v >= 10000) {
            const std::uint32_t high = v / 10000;
            if (high >= 10)
                p = putPair(p, high);
            else
                *p++ = char('0' + high);
            p = putPair(p, v / 100 % 100);
        } else if (v >= 1000) {
            p = putPair(p, v / 100);
        } else {
            *p++ = char('0' + v / 100);
        }
        p = putPair(p, v % 100);
    } else {
        p = std::to_chars(p, p + 20, u).ptr;
    }
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

// What one preparation pass holds open for its whole length: the 36 prepared
// channel files, and the position files 0.txt to {count - 1}.txt of its
// project read and parsed on the machine's other cores a few files ahead of
// the blocks it writes (the files are independent, and reading and parsing one
// costs about as much as writing its 36 blocks). The files come strictly in
// order; the first that fails comes as a failure in its place, after every
// file before it, and nothing after it is used.
class PreparationPass {
  public:
    // What of a position file's 36 blocks depends on that file alone, set up
    // where it is read: of each block, the lines after its first four (the
    // counters, which follow on from the file before), and the projection.
    struct Blocks {
        std::string text;  // the tails one after another, in room for the longest
        std::array<std::uint32_t, 37> at = {};  // where channel index's tail begins
        bool projectable = false;               // the angle's cosine and sine are finite
        double cr = 0, sr = 0;
        std::string_view tail(int index) const {
            return std::string_view(text).substr(
                at[std::size_t(index)], at[std::size_t(index) + 1] - at[std::size_t(index)]);
        }
    };
    // The tails of the 36 blocks of record and nav into blocks.
    static void setUp(const NumberFormat& fmt, const ChannelRecords& record, const NavValues& nav,
                      Blocks& blocks);

    // Position files read ahead at most, the one the pass holds included.
    // The readers share the processors with the pass itself, and on two of
    // them one of the three is often off its core for a few milliseconds: with
    // 16 files the others soon ran out of work and a core stood idle, with 64
    // (about 1.5 MB) the 10,000-position pass took 15 % less time.
    static constexpr std::size_t kFilesAhead = 64;
    static constexpr unsigned kMostReaders = 8;

    // Starts reading; numFiles names the count in the message for a missing file.
    PreparationPass(const WorkPaths& paths, const NumberFormat& fmt, int project,
                    std::int32_t numFiles);

    PreparedChannels& prepared() { return files_; }

    // The record and navigation values of the next position file. When the
    // file fails, they hold what reading it line by line sets before the
    // failing line (the file before it behind them), and the failure is thrown.
    // Returns whether the file's point names a place on earth
    // (positionfile::placed).
    bool next(ChannelRecords& record, NavValues& nav);
    // The blocks of the file next() gave last.
    const Blocks& blocks() const { return *blocks_; }

    // The pass came to its end: every block written out, the files closed.
    void finish();
    // The pass failed: the reading stops, then the blocks appended so far are
    // written out, as if each had been appended at once.
    void abandon();

  private:
    // One position file, as the reading thread left it.
    struct File {
        ChannelRecords record;
        NavValues nav;
        // Set when the text failed its parse, so that it can be parsed again
        // into the caller's record; otherwise the file could not be read.
        bool textFailed = false;
        bool placed = false;
        QString path;
        std::string failedText;  // the text of a file that failed its parse
        Blocks blocks;
    };

    void read(std::int64_t n, File& file) const;

    const WorkPaths paths_;  // the reading threads' own copy
    const NumberFormat fmt_;
    const Blocks* blocks_ = nullptr;
    const int project_;
    const std::int32_t numFiles_;
    PreparedFiles files_;
    std::unique_ptr<ParallelAhead<File>> ahead_;
};
