#include "pictures/block_feed.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "records/kemdra_error.h"
#include "records/text_file.h"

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

}  // namespace

BlockFeed::BlockFeed(const QString& path, std::int32_t blocks, const NumberFormat& fmt)
    : path_(path),
      blocks_(blocks),
      stream_(std::make_unique<textfile::LineStream>(path)),
      fmt_(fmt) {
    reader_ = std::thread([this] { read(); });
}

BlockFeed::~BlockFeed() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

bool BlockFeed::hand(Chunk&& chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || ready_.size() < kChunksAhead; });
    if (stop_) return false;
    ready_.push_back(std::move(chunk));
    lock.unlock();
    changed_.notify_all();
    return true;
}

void BlockFeed::read() {
    Chunk chunk;
    std::int32_t done = 0;
    try {
        textfile::LineStream& reader = *stream_;
        while (done < blocks_) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (!spare_.empty()) {
                    chunk.values = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            const int count = int(std::min<std::int32_t>(kChunkBlocks, blocks_ - done));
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
            done += count;
            if (!hand(std::move(chunk))) return;
            chunk = Chunk();
        }
    } catch (...) {
        chunk.failure = std::current_exception();
        hand(std::move(chunk));
    }
}

void BlockFeed::next(double* values) {
    // Past the last block nothing more will ever be handed over: waiting for
    // it would hang the drawing for good.
    if (delivered_ == blocks_ && taken_ == current_.blocks && !current_.failure)
        throw std::logic_error("BlockFeed::next past the last block");
    while (taken_ == current_.blocks) {
        if (current_.failure) {
            std::copy_n(current_.values.data() + size_t(taken_) * kLines, current_.partial, values);
            std::rethrow_exception(current_.failure);
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (!current_.values.empty()) spare_.push_back(std::move(current_.values));
        changed_.wait(lock, [&] { return !ready_.empty(); });
        current_ = std::move(ready_.front());
        ready_.pop_front();
        lock.unlock();
        changed_.notify_all();
        taken_ = 0;
    }
    std::copy_n(current_.values.data() + size_t(taken_) * kLines, kLines, values);
    ++taken_;
    ++delivered_;
}
