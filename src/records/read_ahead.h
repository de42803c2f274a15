#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

// Items read on a thread of their own a few ahead of the one caller that takes
// them, strictly in order: reading a file costs about as much as what the
// caller does with it, and the second core reads the next ones meanwhile.
//
// The items live in a fixed ring of slots, kept from one item to the next so
// that their storage is reused; the reading thread never runs more than that
// many items ahead of the caller. When reading item k fails, the failure is
// carried in item k's place: the caller gets items 0 .. k-1 first, and the
// failure when it asks for item k. Nothing after it is read, and the failure
// stays the answer to every later request. Asking past the last item is a
// fault of the caller and throws std::logic_error instead of waiting for ever.
//
// No Qt and nothing of the project: a test builds it alone, under
// ThreadSanitizer too.
template <typename Item>
class ReadAhead {
  public:
    // Fills item (whatever an earlier item left in the slot) with item index;
    // throws when that item cannot be read. Called on the reading thread, in
    // index order.
    using Read = std::function<void(std::int64_t index, Item& item)>;

    // Starts reading items 0 .. count - 1 into a ring of `ring` slots (at least 1).
    ReadAhead(std::size_t ring, std::int64_t count, Read read)
        : read_(std::move(read)),
          count_(count),
          size_(ring > 0 ? ring : 1),
          // Either side wakes the other only when a batch of items is ready, or
          // of slots free, so that they hand over in batches rather than one by one.
          batch_(size_ >= 8 ? size_ / 4 : 1),
          slots_(size_) {
        reader_ = std::thread([this] { readAll(); });
    }
    // Stops the reading thread after the item it reads, and waits for it.
    ~ReadAhead() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        slotFreed_.notify_one();
        reader_.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next item, waiting until it is read; valid until the next call,
    // which hands its slot back. Throws the item's failure instead.
    Item& next() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (holding_) {
            holding_ = false;
            ++released_;
            if (readerWaits_ && freeSlots() >= batch_) slotFreed_.notify_one();
        }
        if (failed_) std::rethrow_exception(slot(taken_ - 1).failure);
        if (handed_ == taken_) {
            if (done_) throw std::logic_error("ReadAhead::next past the last item");
            callerWaits_ = true;
            itemRead_.wait(lock, [&] { return handed_ - taken_ >= batch_ || done_; });
            callerWaits_ = false;
            if (handed_ == taken_) throw std::logic_error("ReadAhead::next past the last item");
        }
        Slot& s = slot(taken_++);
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
        if (taken_ == 0) throw std::logic_error("ReadAhead::current before the first item");
        return slot(taken_ - 1).item;
    }

  private:
    struct Slot {
        Item item{};
        std::exception_ptr failure;
    };

    Slot& slot(std::int64_t index) { return slots_[std::size_t(index) % size_]; }
    std::int64_t freeSlots() const { return std::int64_t(size_) - (handed_ - released_); }

    void readAll() {
        for (std::int64_t index = 0; index < count_; ++index) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (freeSlots() == 0 && !stop_) {
                    readerWaits_ = true;
                    slotFreed_.wait(lock, [&] { return stop_ || freeSlots() >= batch_; });
                    readerWaits_ = false;
                }
                if (stop_) return;
            }
            // The slot after the last one handed over is this thread's alone
            // until it is handed over in turn (handed_ changes here only).
            Slot& s = slot(handed_);
            s.failure = nullptr;
            try {
                read_(index, s.item);
            } catch (...) {
                s.failure = std::current_exception();
            }
            const bool last = s.failure || index + 1 == count_;
            handOver(1, last);
            if (last) return;
        }
        handOver(0, true);  // there was no item to read
    }

    void handOver(std::int64_t items, bool last) {
        bool wake = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            handed_ += items;
            done_ = last;
            wake = callerWaits_ && (done_ || handed_ - taken_ >= batch_);
        }
        if (wake) itemRead_.notify_one();
    }

    const Read read_;
    const std::int64_t count_;
    const std::size_t size_;
    const std::int64_t batch_;
    std::vector<Slot> slots_;

    std::mutex mutex_;
    std::condition_variable itemRead_;
    std::condition_variable slotFreed_;
    std::int64_t handed_ = 0;    // items handed over by the reading thread
    std::int64_t taken_ = 0;     // items given to the caller
    std::int64_t released_ = 0;  // slots the caller handed back
    bool done_ = false;          // nothing more will be handed over
    bool failed_ = false;        // the caller was given a failure
    bool holding_ = false;       // the caller holds the slot of item taken_ - 1
    bool readerWaits_ = false;
    bool callerWaits_ = false;
    bool stop_ = false;

    std::thread reader_;
};
