#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "fs/process_setup.h"

// Items read on several threads at once a few ahead of the one caller that
// takes them, and handed to it strictly in order: items that cost the same to
// read and do not depend on each other (position files) are read on every
// core while the caller works through them one after the other.
//
// As ReadAhead: the items live in a fixed ring of slots reused from one item
// to the next, and no item is read more than the ring ahead of the caller.
// When reading item k fails, the failure is carried in item k's place: the
// caller gets items 0 .. k-1 first, and the failure when it asks for item k,
// and again at every later request. Items after k that were being read when
// the failure came are never handed over, and none is started after it is
// known. Asking past the last item throws std::logic_error.
//
// No Qt and nothing of the project: a test builds it alone, under
// ThreadSanitizer too.
template <typename Item>
class ParallelAhead {
  public:
    // Fills item (whatever an earlier item left in the slot) with item index;
    // throws when that item cannot be read. Called on the reading threads,
    // for different items at once.
    using Read = std::function<void(std::int64_t index, Item& item)>;

    // The reading threads for the machine: one a processor, and two on a
    // machine of one or two. Parsing is most of a pass and the caller's own
    // work beside it is light: on two processors two readers and the caller
    // took the 10,000-position pass from 0.33 to 0.29 s.
    static unsigned machineWorkers() {
        return std::max(fs::usableCores(), 2u);
    }

    // Starts `workers` threads (at least 1) reading items 0 .. count - 1 into
    // a ring of `ring` slots (at least one per thread).
    ParallelAhead(std::size_t ring, std::int64_t count, unsigned workers, Read read)
        : read_(std::move(read)),
          count_(count),
          size_(std::max<std::size_t>(ring, std::max(workers, 1u))),
          // The caller wakes waiting readers only when a batch of slots is
          // free, so that they hand over in batches rather than one by one.
          batch_(size_ >= 8 ? std::int64_t(size_ / 4) : 1),
          slots_(size_) {
        const unsigned n = unsigned(std::min<std::int64_t>(std::max(workers, 1u), count));
        for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
    }
    // Stops the reading threads after the items they read, and waits for them.
    ~ParallelAhead() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        slotFreed_.notify_all();
        for (std::thread& t : workers_) t.join();
    }
    ParallelAhead(const ParallelAhead&) = delete;
    ParallelAhead& operator=(const ParallelAhead&) = delete;

    // The next item, waiting until it is read; valid until the next call,
    // which hands its slot back. Throws the item's failure instead.
    Item& next() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (failed_) std::rethrow_exception(slot(taken_ - 1).failure);
        if (holding_) {
            holding_ = false;
            slot(taken_ - 1).ready = false;
            ++released_;
            if (readersWaiting_ > 0 && released_ + std::int64_t(size_) - claimed_ >= batch_)
                slotFreed_.notify_all();
        }
        if (taken_ >= count_) throw std::logic_error("ParallelAhead::next past the last item");
        Slot& s = slot(taken_);
        if (!s.ready) {
            callerWaits_ = true;
            itemRead_.wait(lock, [&] { return s.ready; });
            callerWaits_ = false;
        }
        ++taken_;
        holding_ = true;
        if (s.failure) {
            failed_ = true;
            std::rethrow_exception(s.failure);
        }
        return s.item;
    }

    // The item last asked for, also when next() threw its failure: as far as
    // its reading came. Valid until the next call of next().
    Item& current() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (taken_ == 0) throw std::logic_error("ParallelAhead::current before the first item");
        return slot(taken_ - 1).item;
    }

  private:
    struct Slot {
        Item item{};
        std::exception_ptr failure;
        bool ready = false;  // read, and not yet handed back by the caller
    };

    Slot& slot(std::int64_t index) { return slots_[std::size_t(index) % size_]; }

    void work() {
        for (;;) {
            std::int64_t index = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // An item may be read once its slot is free: the item a ring
                // before it has been handed back.
                ++readersWaiting_;
                slotFreed_.wait(lock, [&] {
                    return stop_ || claimed_ >= count_ || claimed_ > failAt_ ||
                           claimed_ < released_ + std::int64_t(size_);
                });
                --readersWaiting_;
                if (stop_ || claimed_ >= count_ || claimed_ > failAt_) return;
                index = claimed_++;
            }
            // The slot of a claimed item is this thread's alone until it is ready.
            Slot& s = slot(index);
            s.failure = nullptr;
            try {
                read_(index, s.item);
            } catch (...) {
                s.failure = std::current_exception();
            }
            // Once ready, the slot is the caller's: nothing of it is looked at after.
            const bool failed = bool(s.failure);
            bool wake = false;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                s.ready = true;
                if (failed) failAt_ = std::min(failAt_, index);
                wake = callerWaits_ && index == taken_;
            }
            if (wake) itemRead_.notify_one();
            // The readers waiting for a slot learn that none is to be read.
            if (failed) slotFreed_.notify_all();
        }
    }

    const Read read_;
    const std::int64_t count_;
    const std::size_t size_;
    const std::int64_t batch_;
    std::vector<Slot> slots_;

    std::mutex mutex_;
    std::condition_variable itemRead_;
    std::condition_variable slotFreed_;
    std::int64_t claimed_ = 0;   // items given to a reading thread
    std::int64_t taken_ = 0;     // items given to the caller
    std::int64_t released_ = 0;  // slots the caller handed back
    std::int64_t failAt_ = std::numeric_limits<std::int64_t>::max();  // first failing item known
    bool failed_ = false;   // the caller was given a failure
    bool holding_ = false;  // the caller holds the slot of item taken_ - 1
    bool stop_ = false;
    bool callerWaits_ = false;
    int readersWaiting_ = 0;

    std::vector<std::thread> workers_;
};
