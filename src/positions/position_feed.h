#pragma once

#include <QString>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "records/position_record.h"
#include "records/work_paths.h"

// A position record: [pulse][gain][channel][field], and the navigation values.
using ChannelRecords = std::int32_t[3][3][4][Field::kCount];
using NavValues = double[Nav::kCount];

// Reads the position record from the text of a position file (up to its line
// 799): path only names the file in messages. Throws KemdraError at the first
// line it cannot read, with the values of the lines before it set.
void parsePositionText(const QString& path, std::string_view text, ChannelRecords& record,
                       NavValues& nav);

// The position files 0.txt to {count - 1}.txt of a project, read and parsed on
// a thread of their own a few files ahead of the preparation pass that takes
// them: reading and parsing a file costs about as much as writing its 36
// blocks, and the second core does it meanwhile. The files come strictly in
// order; the first that fails comes as a failure in its place, after every
// file before it, and nothing after it is read.
class PositionFeed {
  public:
    // One position file, as the reading thread left it.
    struct File {
        ChannelRecords record;
        NavValues nav;
        // Set when the file failed. When the failure lies in its text
        // (textFailed), path and text are kept so that the caller can read as
        // much of it into its own record as the parse did before failing;
        // otherwise the file could not be read at all.
        std::exception_ptr failure;
        bool textFailed = false;
        QString path;
        std::string_view text;
        std::string storage;  // kept from one file to the next
    };

    // Files read ahead at most, the one the caller holds included.
    static constexpr std::uint32_t kSlots = 16;

    // Starts reading; numFiles names the count in the message for a missing file.
    PositionFeed(const WorkPaths& paths, int project, std::int32_t numFiles);
    // Stops the reading thread wherever it is, and waits for it.
    ~PositionFeed();
    PositionFeed(const PositionFeed&) = delete;
    PositionFeed& operator=(const PositionFeed&) = delete;

    // The next file in order, waiting for it when it is not read yet. Valid
    // until the next call, which hands its storage back to the reading thread.
    const File& next();

  private:
    // Either side wakes the other only when this many files are ready, or
    // free, so that the two hand over in batches rather than file by file.
    static constexpr std::uint32_t kBatch = 4;

    void read();
    // Reads and parses position file n into file; throws as the file fails.
    void fill(File& file, std::int32_t n) const;

    const WorkPaths paths_;  // the reading thread's own copy
    const int project_;
    const std::int32_t numFiles_;
    std::array<File, kSlots> files_;

    std::mutex mutex_;
    std::condition_variable readyChanged_;
    std::condition_variable freeChanged_;
    std::uint32_t read_ = 0;   // files handed over by the reading thread
    std::uint32_t taken_ = 0;  // files handed back by the caller
    bool done_ = false;        // the reading thread has handed over its last file
    bool stop_ = false;
    bool readerWaits_ = false;
    bool callerWaits_ = false;
    bool holding_ = false;  // the caller holds the file at taken_

    std::thread reader_;
};
