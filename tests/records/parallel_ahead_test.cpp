// The items read on several threads and handed over in order, on their own:
// built into read_ahead_test, so that scripts/test runs it under
// ThreadSanitizer as well. The preparation pass reads position files through
// it; tests/positions/read_ahead_test.cpp checks that use whole.
#include "records/parallel_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Item {
    std::int64_t index = -1;
    std::vector<std::int64_t> values;
};

constexpr int kValues = 22;

struct ParallelCase {
    const char* description;
    std::size_t slots;
    unsigned workers;
    std::int64_t count;
    std::optional<std::int64_t> failAt;  // the item whose reading fails
    std::int64_t takes;                  // how many items the caller asks for at most
};

// What the reading threads saw, checked after they have stopped.
struct Watch {
    std::atomic<std::int64_t> released{0};   // slots the caller has handed back
    std::atomic<std::int64_t> read{0};       // read() calls
    std::atomic<bool> tooFarAhead{false};    // an item read into a slot still in use
    std::atomic<std::int64_t> furthest{-1};  // the highest item begun
};

ParallelAhead<Item>::Read reader(Watch& watch, std::optional<std::int64_t> failAt,
                                 std::size_t slots) {
    return [&watch, failAt, slots](std::int64_t index, Item& item) {
        ++watch.read;
        for (std::int64_t f = watch.furthest;
             f < index && !watch.furthest.compare_exchange_weak(f, index);) {
        }
        if (index >= watch.released + std::int64_t(slots)) watch.tooFarAhead = true;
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

class ParallelItems : public ::testing::TestWithParam<ParallelCase> {};

TEST_P(ParallelItems, ComeInOrderWithTheFailureInItsPlace) {
    const ParallelCase& c = GetParam();
    Watch watch;
    std::int64_t got = 0;
    std::string failure;
    {
        ParallelAhead<Item> items(c.slots, c.count, c.workers, reader(watch, c.failAt, c.slots));
        try {
            for (; got < c.takes; ++got) {
                watch.released = got;  // next() hands the slot before back first
                if (got == c.count) {
                    EXPECT_THROW(items.next(), std::logic_error) << "past the last item";
                    break;
                }
                const Item& item = items.next();
                ASSERT_EQ(item.index, got) << c.description;
                for (int k = 0; k < kValues; ++k) ASSERT_EQ(item.values[size_t(k)], 100 * got + k);
            }
        } catch (const std::runtime_error& e) {
            failure = e.what();
            const Item& partial = items.current();
            EXPECT_EQ(partial.index, got);
            EXPECT_EQ(partial.values[kValues / 2 - 1], 100 * got + kValues / 2 - 1);
            EXPECT_THROW(items.next(), std::runtime_error) << "the failure stays the answer";
        }
    }
    if (c.failAt && *c.failAt < std::min(c.takes, c.count)) {
        EXPECT_EQ(failure, "item " + std::to_string(*c.failAt)) << c.description;
        EXPECT_EQ(got, *c.failAt) << "every item before the failure first";
        // The caller never hands back the failing item's slot: reading goes
        // no further than a ring beyond it.
        EXPECT_LT(watch.furthest, *c.failAt + std::int64_t(c.slots)) << c.description;
    } else {
        EXPECT_EQ(failure, "") << c.description;
        EXPECT_EQ(got, std::min(c.takes, c.count)) << c.description;
    }
    EXPECT_FALSE(watch.tooFarAhead) << c.description;
    EXPECT_LE(watch.read, c.count) << c.description;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParallelItems,
    ::testing::Values(ParallelCase{"none", 4, 3, 0, std::nullopt, 1},
                      ParallelCase{"one, one thread", 1, 1, 1, std::nullopt, 1},
                      ParallelCase{"many through few slots", 3, 3, 200, std::nullopt, 200},
                      ParallelCase{"many through a ring", 16, 8, 500, std::nullopt, 500},
                      ParallelCase{"more threads than items", 16, 8, 3, std::nullopt, 3},
                      ParallelCase{"the first fails", 16, 8, 100, 0, 100},
                      ParallelCase{"one in the middle fails", 16, 8, 300, 137, 300},
                      ParallelCase{"the last fails", 4, 3, 50, 49, 50},
                      ParallelCase{"the caller stops early", 16, 8, 10000, std::nullopt, 40},
                      ParallelCase{"asked past the last", 4, 2, 20, std::nullopt, 21}));

TEST(ParallelAheadCurrent, BeforeTheFirstItemIsAFaultOfTheCaller) {
    ParallelAhead<Item> items(4, 2, 2, [](std::int64_t i, Item& item) { item.index = i; });
    EXPECT_THROW(items.current(), std::logic_error);
    EXPECT_EQ(items.next().index, 0);
    EXPECT_EQ(items.current().index, 0);
}

}  // namespace
