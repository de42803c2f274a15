#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "positions/prepared_files.h"
#include "records/position_record.h"
#include "records/read_ahead.h"
#include "records/work_paths.h"

// What one preparation pass holds open for its whole length: the 36 prepared
// channel files, and the position files 0.txt to {count - 1}.txt of its
// project read and parsed on a thread of their own a few files ahead of the
// blocks it writes (reading and parsing a file costs about as much as writing
// its 36 blocks, and the second core does it meanwhile). The files come
// strictly in order; the first that fails comes as a failure in its place,
// after every file before it, and nothing after it is read.
class PreparationPass {
  public:
    // Position files read ahead at most, the one the pass holds included.
    static constexpr std::size_t kFilesAhead = 16;

    // Starts reading; numFiles names the count in the message for a missing file.
    PreparationPass(const WorkPaths& paths, int project, std::int32_t numFiles);

    PreparedChannels& prepared() { return files_; }

    // The record and navigation values of the next position file. When the
    // file fails, they hold what reading it line by line sets before the
    // failing line (the file before it behind them), and the failure is thrown.
    // Returns whether the file's point names a place on earth
    // (positionfile::placed).
    bool next(ChannelRecords& record, NavValues& nav);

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
        // Set while the text is parsed, so that a failure in it can be parsed
        // again into the caller's record; otherwise the file could not be read.
        bool textFailed = false;
        bool placed = false;
        QString path;
        std::string_view text;
        std::string storage;  // kept from one file to the next
    };

    void read(std::int64_t n, File& file) const;

    const WorkPaths paths_;  // the reading thread's own copy
    const int project_;
    const std::int32_t numFiles_;
    PreparedFiles files_;
    std::unique_ptr<ReadAhead<File>> ahead_;
};
