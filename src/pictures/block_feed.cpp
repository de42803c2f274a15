#include "pictures/block_feed.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "fs/kemdra_error.h"

namespace {

// A line of a prepared file. All but three lines of a block are plain
// integers, read here directly; anything else goes to the locale's reader,
// which gives the same value for a plain integer.
bool readNumber(const NumberFormat& fmt, std::string_view line, double& out) {
    const char* p = line.data();
    const size_t n = line.size();
    const size_t first = (n > 0 && p[0] == '-') ? 1 : 0;
    if (n > first && n - first <= 15) {  // up to 15 digits are exact in a double
        std::int64_t v = 0;
        size_t i = first;
        for (; i < n; ++i) {
            const unsigned digit = unsigned(p[i] - '0');
            if (digit > 9) break;
            v = v * 10 + digit;
        }
        if (i == n) {
            out = first ? -double(v) : double(v);
            return true;
        }
    }
    return fmt.parseReal(line, out);
}

std::int64_t chunksOf(std::int32_t blocks, int perChunk) {
    return blocks <= 0 ? 0 : (std::int64_t(blocks) + perChunk - 1) / perChunk;
}

}  // namespace

BlockFeed::BlockFeed(const QString& path, std::int32_t blocks, const NumberFormat& fmt)
    : path_(path),
      blocks_(blocks),
      stream_(std::make_unique<textfile::LineStream>(path)),
      fmt_(fmt),
      ahead_(kChunksAhead, chunksOf(blocks, kChunkBlocks),
             [this](std::int64_t index, Chunk& chunk) { read(index, chunk); }) {}

void BlockFeed::read(std::int64_t index, Chunk& chunk) {
    textfile::LineStream& reader = *stream_;
    const std::int64_t done = index * kChunkBlocks;
    const int count = int(std::min<std::int64_t>(kChunkBlocks, blocks_ - done));
    chunk.values.resize(size_t(count) * kLines);
    chunk.blocks = 0;
    double* value = chunk.values.data();
    for (int b = 0; b < count; ++b) {
        chunk.partial = 0;
        for (int k = 0; k < kLines; ++k, ++value) {
            std::string_view line;
            if (!reader.next(line))
                throw KemdraError(
                    QStringLiteral("%1, line %2: the file ends here, but it must hold 22 "
                                   "lines for each of the %3 position files (%4 lines)")
                        .arg(displayPath(path_))
                        .arg(reader.lineNumber() + 1)
                        .arg(blocks_)
                        .arg(22 * std::int64_t(blocks_)));
            if (!readNumber(fmt_, line, *value)) reader.fail(line, "is not a number");
            ++chunk.partial;
        }
        ++chunk.blocks;
    }
    chunk.partial = 0;
}

void BlockFeed::next(double* values) {
    // Past the last block nothing more will ever be handed over: waiting for
    // it would hang the drawing for good.
    if (delivered_ == blocks_ && !failure_)
        throw std::logic_error("BlockFeed::next past the last block");
    while (!current_ || taken_ == current_->blocks) {
        if (failure_) {
            std::copy_n(current_->values.data() + size_t(taken_) * kLines, current_->partial,
                        values);
            std::rethrow_exception(failure_);
        }
        taken_ = 0;
        try {
            current_ = &ahead_.next();
        } catch (...) {
            // The whole blocks before the failure come first.
            failure_ = std::current_exception();
            current_ = &ahead_.current();
        }
    }
    std::copy_n(current_->values.data() + size_t(taken_) * kLines, kLines, values);
    ++taken_;
    ++delivered_;
}
