#pragma once

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "records/number_format.h"
#include "records/text_file.h"

// The prepared blocks of one channel file, read and converted to numbers on a
// thread of their own while the caller draws the blocks before them: reading
// the 22 lines of a block costs about as much as drawing it, and the second
// core does it meanwhile. The file is opened when the feed starts, and the
// blocks come in file order, so a failure (the file missing, too short, a line
// that is not a number) reaches the caller at the block where it lies, after
// every block before it, exactly as if the caller read the file itself.
class BlockFeed {
  public:
    static constexpr int kLines = 22;  // values of a prepared block

    // Opens the file at path here and now (throwing when it cannot be opened,
    // whatever its number of blocks), then reads its blocks on the second
    // thread; blocks: how many it must hold.
    BlockFeed(const QString& path, std::int32_t blocks, const NumberFormat& fmt);
    // Stops the reading thread, wherever it is.
    ~BlockFeed();
    BlockFeed(const BlockFeed&) = delete;
    BlockFeed& operator=(const BlockFeed&) = delete;

    // The next block into values (kLines of them). When the file fails within
    // this block, the values read before the failing line are in values and
    // the failure is thrown. Asking for more blocks than the feed holds is a
    // fault of the caller and throws std::logic_error.
    void next(double* values);

  private:
    // Blocks of a piece of the file; failure ends the file within the block
    // after the last whole one, with `partial` values of it read.
    struct Chunk {
        std::vector<double> values;
        int blocks = 0;
        int partial = 0;
        std::exception_ptr failure;
    };
    static constexpr int kChunkBlocks = 1024;
    static constexpr size_t kChunksAhead = 4;

    void read();
    bool hand(Chunk&& chunk);  // false when the feed was stopped

    const QString path_;
    const std::int32_t blocks_;
    std::unique_ptr<textfile::LineStream> stream_;
    const NumberFormat fmt_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk> ready_;
    std::vector<std::vector<double>> spare_;  // storage handed back for reuse
    bool stop_ = false;

    Chunk current_;  // the caller's side
    int taken_ = 0;
    std::int32_t delivered_ = 0;  // blocks handed to the caller in all
    std::thread reader_;
};
