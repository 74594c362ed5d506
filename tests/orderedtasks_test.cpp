// Tests of the work done ahead on several threads and taken in order.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "base/orderedtasks.h"

using namespace hm;

namespace {
struct Slot {
    size_t task = 0;
    std::vector<int> data;
};
} // namespace

// Every task is consumed once, in order, with what its producer made, and never more than `ahead` tasks are
// produced before they are consumed; on one thread as on several.
TEST(OrderedTasks, ConsumedInOrderWithinTheBound) {
    for (unsigned threads : {1u, 3u, 8u}) {
        const size_t ahead = 4 * threads;
        std::atomic<long> produced{0};
        long consumed = 0;
        long maxAhead = 0;
        RunOrderedTasks<Slot>(
            500, threads, ahead,
            [&](size_t t, Slot& s) {
                s.task = t;
                s.data.assign(t % 7, static_cast<int>(t));
                ++produced;
            },
            [&](size_t t, Slot& s) {
                ASSERT_EQ(s.task, t) << threads << " threads";
                ASSERT_EQ(s.data, std::vector<int>(t % 7, static_cast<int>(t)));
                maxAhead = std::max(maxAhead, produced.load() - consumed);
                ++consumed;
            });
        EXPECT_EQ(consumed, 500) << threads << " threads";
        EXPECT_LE(maxAhead, static_cast<long>(threads == 1 ? 1 : ahead)) << threads << " threads";
    }
}

// A task that fails stops the work: the tasks before it are consumed, none after it, and the caller gets the
// error once every thread has stopped (the same for an error while consuming).
TEST(OrderedTasks, AFailureStopsTheWorkAndReachesTheCaller) {
    for (unsigned threads : {1u, 4u}) {
        for (bool inConsume : {false, true}) {
            std::vector<size_t> seen;
            auto fail = [](size_t t) {
                if (t == 37) throw std::runtime_error("task 37");
            };
            try {
                RunOrderedTasks<Slot>(
                    200, threads, 8,
                    [&](size_t t, Slot& s) {
                        if (!inConsume) fail(t);
                        s.task = t;
                    },
                    [&](size_t t, Slot&) {
                        if (inConsume) fail(t);
                        seen.push_back(t);
                    });
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "task 37");
            }
            ASSERT_EQ(seen.size(), 37u) << threads << " threads";
            EXPECT_EQ(seen.back(), 36u);
        }
    }
}

// Slots the caller keeps serve the next run as the last one left them: a buffer grown in one run is there in the
// next, and each task still finds its own data when consumed.
TEST(OrderedTasks, CallersSlotsServeTheNextRun) {
    for (unsigned threads : {1u, 3u}) {
        std::vector<Slot> slots;
        for (int run = 0; run < 2; ++run) {
            std::vector<size_t> capacities;
            RunOrderedTasks<Slot>(
                40, threads, 6, slots,
                [&](size_t t, Slot& s) {
                    s.task = t;
                    s.data.assign(run == 0 ? 1000 : 10, static_cast<int>(t));
                },
                [&](size_t t, Slot& s) {
                    EXPECT_EQ(s.task, t);
                    EXPECT_EQ(s.data.front(), static_cast<int>(t));
                    capacities.push_back(s.data.capacity());
                });
            EXPECT_EQ(slots.size(), threads == 1 ? 1u : 6u);
            for (size_t c : capacities) EXPECT_GE(c, 1000u) << "run " << run;
        }
    }
}
