#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "fs/line_reader.h"
#include "records/number_format.h"
#include "records/read_ahead.h"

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
    BlockFeed(const BlockFeed&) = delete;
    BlockFeed& operator=(const BlockFeed&) = delete;

    // The next block into values (kLines of them). When the file fails within
    // this block, the values read before the failing line are in values and
    // the failure is thrown, now and at every later call. Asking for more
    // blocks than the feed holds is a fault of the caller and throws
    // std::logic_error.
    void next(double* values);

  private:
    // Blocks of a piece of the file, handed over together; a failure ends the
    // file within the block after the last whole one, with `partial` values
    // of it read.
    struct Chunk {
        std::vector<double> values;
        int blocks = 0;
        int partial = 0;
    };
    static constexpr int kChunkBlocks = 512;
    // Chunks read ahead at most, the one the caller takes blocks from included.
    static constexpr std::size_t kChunksAhead = 3;

    void read(std::int64_t index, Chunk& chunk);

    const QString path_;
    const std::int32_t blocks_;
    std::unique_ptr<textfile::LineStream> stream_;
    const NumberFormat fmt_;

    // The caller's side.
    Chunk* current_ = nullptr;
    int taken_ = 0;
    std::int32_t delivered_ = 0;  // blocks handed to the caller in all
    std::exception_ptr failure_;

    ReadAhead<Chunk> ahead_;  // last: its thread reads through the members above
};
