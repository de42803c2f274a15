/*
 * Reads numbered position files on a background thread into a ring of slots, which the caller
 * empties in order through next(). Two counters under one mutex run the ring: read_ - taken_ is
 * the number of files handed over and not yet given back, the one the caller holds included. File
 * contents are filled in outside the lock, since a slot belongs to one side at a time. A failure
 * travels in its slot as a stored exception and ends the reading.
 */
#include "positions/position_feed.h"

#include <QFileInfo>
#include <stdexcept>

#include "processor/processor.h"
#include "records/kemdra_error.h"
#include "records/text_file.h"

PositionFeed::PositionFeed(const WorkPaths& paths, int project, std::int32_t numFiles)
    : paths_(paths), project_(project), numFiles_(numFiles) {
    reader_ = std::thread([this] { read(); });
}

PositionFeed::~PositionFeed() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    freeChanged_.notify_one();
    // The thread looks at stop_ only between files, so this waits for the file in hand; the
    // members it uses must outlive it.
    reader_.join();
}

void PositionFeed::fill(File& file, std::int32_t n) const {
    file.failure = nullptr;
    file.textFailed = false;
    const QString path = paths_.positionFile(project_, n);
    std::string_view text;
    // One open, read and close; the file is looked at only when that fails.
    if (!textfile::readInto(path, file.storage, text, Processor::kPositionLines,
                            Processor::kPositionLineLength)) {
        const QFileInfo info(path);
        if (info.isDir())
            throw KemdraError(QStringLiteral("%1 is a folder, where a position file was expected: "
                                             "a project folder holds the position files 0.txt "
                                             "to %2.txt and nothing else")
                                  .arg(displayPath(path))
                                  .arg(numFiles_ - 1));
        if (!info.isFile())
            throw KemdraError(QStringLiteral("%1 does not exist: the project folder holds %2 "
                                             "files, so it must hold the position files 0.txt "
                                             "to %3.txt and nothing else")
                                  .arg(displayPath(path))
                                  .arg(numFiles_)
                                  .arg(numFiles_ - 1));
        file.storage = textfile::readAll(path);  // throws with the reason
        text = file.storage;
    }
    file.path = path;
    file.text = text;
    // Path and text are already set here, so a throwing parse leaves the caller both, with the
    // flag still true.
    file.textFailed = true;  // until the parse comes through
    parsePositionText(path, text, file.record, file.nav);
    file.textFailed = false;
}

void PositionFeed::read() {
    for (std::int32_t n = 0; n < numFiles_; ++n) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (read_ - taken_ == kSlots && !stop_) {
                readerWaits_ = true;
                freeChanged_.wait(lock, [&] { return stop_ || read_ - taken_ < kSlots; });
                readerWaits_ = false;
            }
            if (stop_) return;
        }
        // The slot after the last one handed over is this thread's alone until
        // it is handed over in turn (read_ changes on this thread only).
        File& file = files_[read_ % kSlots];
        bool failed = false;
        try {
            fill(file, n);
        } catch (...) {
            // An exception leaving the thread's function would terminate the program, so it is
            // kept for the caller.
            file.failure = std::current_exception();
            failed = true;
        }
        bool wake = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++read_;
            done_ = failed || n + 1 == numFiles_;
            // done_ lets a short last batch through: of 6 files, a caller waiting from the start
            // is woken at the fourth, and one waiting again after that at the sixth.
            wake = callerWaits_ && (done_ || read_ - taken_ >= kBatch);
        }
        if (wake) readyChanged_.notify_one();
        if (failed) return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
}

const PositionFeed::File& PositionFeed::next() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (holding_) {
        holding_ = false;
        ++taken_;
        // A reader stopped at 16 files sleeps until four are given back: 16 - (16 - 4) = 4.
        if (readerWaits_ && kSlots - (read_ - taken_) >= kBatch) freeChanged_.notify_one();
    }
    if (read_ == taken_) {
        if (done_) throw std::logic_error("PositionFeed::next past the last file");
        callerWaits_ = true;
        readyChanged_.wait(lock, [&] { return read_ != taken_ || done_; });
        callerWaits_ = false;
        if (read_ == taken_) throw std::logic_error("PositionFeed::next past the last file");
    }
    // taken_ stays put until the following call, which keeps the reader from reusing this slot
    // while the caller reads it.
    holding_ = true;
    return files_[taken_ % kSlots];
}
