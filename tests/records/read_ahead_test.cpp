// The read-ahead between the thread that reads files and the one that uses
// them, on its own: no Qt, so that it also runs under ThreadSanitizer (see
// scripts/test). The preparation pass reads position files through it (16
// slots, one file an item) and the drawing its prepared blocks (a few slots,
// a thousand blocks an item); tests/positions/read_ahead_test.cpp and
// tests/pictures/hand_over_test.cpp check those two uses whole.
#include "records/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An item as both uses have it: storage kept in the slot, filled anew.
struct Item {
    std::int64_t index = -1;
    std::vector<std::int64_t> values;
};

constexpr int kValues = 22;

struct ReadAheadCase {
    const char* description;
    std::size_t slots;
    std::int64_t count;
    std::optional<std::int64_t> failAt;  // the item whose reading fails
    std::int64_t takes;                  // how many items the caller asks for at most
};

// What the reading thread saw, checked after it has stopped.
struct Watch {
    std::atomic<std::int64_t> asked{0};    // next() calls begun by the caller
    std::atomic<std::int64_t> read{0};     // read() calls
    std::atomic<bool> outOfOrder{false};   // an item read out of its turn
    std::atomic<bool> tooFarAhead{false};  // an item read into a slot still in use
};

ReadAhead<Item>::Read reader(Watch& watch, std::optional<std::int64_t> failAt, std::size_t slots) {
    return [&watch, failAt, slots](std::int64_t index, Item& item) {
        if (watch.read.fetch_add(1) != index) watch.outOfOrder = true;
        // The caller has handed back every slot but the one of the item it
        // asked for last: only that many slots further may be filled.
        const std::int64_t handedBack = std::max<std::int64_t>(watch.asked - 1, 0);
        if (index >= handedBack + std::int64_t(slots)) watch.tooFarAhead = true;
        item.index = index;
        item.values.resize(kValues);
        for (int k = 0; k < kValues; ++k) {
            // A failing item is left as far as its reading came: half of it.
            if (failAt && index == *failAt && k == kValues / 2)
                throw std::runtime_error("item " + std::to_string(index));
            item.values[size_t(k)] = 100 * index + k;
        }
    };
}

class ReadAheadItems : public ::testing::TestWithParam<ReadAheadCase> {};

TEST_P(ReadAheadItems, ComeInOrderWithTheFailureInItsPlace) {
    const ReadAheadCase& c = GetParam();
    Watch watch;
    std::int64_t got = 0;
    std::string failure;
    {
        ReadAhead<Item> items(c.slots, c.count, reader(watch, c.failAt, c.slots));
        try {
            for (; got < std::min(c.takes, c.count); ++got) {
                ++watch.asked;
                const Item& item = items.next();
                ASSERT_EQ(item.index, got);
                for (int k = 0; k < kValues; ++k) ASSERT_EQ(item.values[size_t(k)], 100 * got + k);
            }
        } catch (const std::runtime_error& e) {
            failure = e.what();
            // The failed item as its reading left it: the values before the failure.
            const Item& partial = items.current();
            EXPECT_EQ(partial.index, got);
            EXPECT_EQ(partial.values[kValues / 2 - 1], 100 * got + kValues / 2 - 1);
            // The failure stays the answer; nothing after it comes.
            EXPECT_THROW(items.next(), std::runtime_error);
        }
        if (failure.empty() && got == c.count) {
            EXPECT_THROW(items.next(), std::logic_error) << "past the last item";
        }
    }
    const bool failureReached = c.failAt && *c.failAt < c.takes && *c.failAt < c.count;
    if (failureReached) {
        EXPECT_EQ(failure, "item " + std::to_string(*c.failAt));
        EXPECT_EQ(got, *c.failAt) << "every item before the failure first";
        EXPECT_EQ(watch.read, *c.failAt + 1) << "nothing read after the failure";
    } else {
        EXPECT_EQ(failure, "");
        EXPECT_EQ(got, std::min(c.takes, c.count));
    }
    EXPECT_FALSE(watch.outOfOrder);
    EXPECT_FALSE(watch.tooFarAhead);
    // Stopped before its end, the reading thread never went beyond the ring.
    EXPECT_LE(watch.read, std::min(c.count, got + std::int64_t(c.slots) + 1));
}

constexpr std::int64_t kAll = 1 << 20;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadAheadItems,
    ::testing::Values(
        ReadAheadCase{"no item at all", 16, 0, std::nullopt, kAll},
        ReadAheadCase{"one item", 16, 1, std::nullopt, kAll},
        ReadAheadCase{"one slot, many items", 1, 200, std::nullopt, kAll},
        ReadAheadCase{"position files, many times round the ring", 16, 1000, std::nullopt, kAll},
        ReadAheadCase{"prepared blocks, many times round the ring", 5, 1000, std::nullopt, kAll},
        ReadAheadCase{"the first item fails", 16, 100, 0, kAll},
        ReadAheadCase{"an item fails within the first ring", 16, 100, 9, kAll},
        ReadAheadCase{"an item fails far on, in a reused slot", 16, 100, 37, kAll},
        ReadAheadCase{"the last item fails", 5, 40, 39, kAll},
        ReadAheadCase{"one slot, an item fails", 1, 50, 20, kAll},
        ReadAheadCase{"the caller stops with the ring full", 4, kAll, std::nullopt, 3},
        ReadAheadCase{"the caller stops before asking", 16, kAll, std::nullopt, 0},
        ReadAheadCase{"the caller stops before a failure", 16, 100, 60, 10}),
    [](const auto& info) {
        std::string name = info.param.description;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(ReadAheadCurrent, BeforeTheFirstItemIsAFaultOfTheCaller) {
    ReadAhead<Item> items(4, 3, [](std::int64_t index, Item& item) { item.index = index; });
    EXPECT_THROW(items.current(), std::logic_error);
    EXPECT_EQ(items.next().index, 0);
    EXPECT_EQ(items.current().index, 0);
}

}  // namespace
