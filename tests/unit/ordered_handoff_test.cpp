// The ordered hand-off: items made out of order on several threads reach
// the consumer in order, never more than the bound held at once; a consumer
// whom no producer serves makes its own; a failure ends it after the items
// before.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "crew.h"
#include "ordered_handoff.h"

namespace {

using threads::Crew;
using threads::OrderedHandoff;

struct Refusal {
    explicit Refusal(long allowed) { threads::refuse_threads_after(allowed); }
    ~Refusal() { threads::refuse_threads_after(-1); }
};

// Items made on `threads` threads with random pauses, taken in order; what
// the consumer saw, and the most items held at once.
struct Outcome {
    std::vector<size_t> seen;
    size_t most_held = 0;
};

Outcome hand_off(size_t count, size_t bound, size_t threads, size_t throws_at = SIZE_MAX) {
    OrderedHandoff<size_t> handoff(count, bound);
    std::atomic<size_t> held{0}, most{0};
    const Crew::Work make = [&](size_t i) {
        if (!handoff.wait_for_room(i)) return;
        size_t now = held.fetch_add(1) + 1;
        for (size_t m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {
        }
        std::mt19937 random(static_cast<unsigned>(i));
        if (random() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
        handoff.slot(i) = i * 10;
        handoff.ready(i, i == throws_at ? std::make_exception_ptr(std::runtime_error(std::to_string(i))) : nullptr);
    };
    Crew crew(threads + 1);
    crew.start(count, make);
    Outcome outcome;
    for (size_t i = 0; i < count; ++i) {
        size_t value = handoff.next([&](size_t item) { return crew.run_here(item); });
        outcome.seen.push_back(value);
        held.fetch_sub(1);
        handoff.pop();
    }
    crew.finish();
    outcome.most_held = most.load();
    return outcome;
}

TEST(OrderedHandoff, ItemsMadeOutOfOrderComeInOrderWithinTheBound) {
    struct Case {
        size_t count, bound, threads;
    };
    for (Case c : {Case{0, 1, 2}, Case{1, 4, 3}, Case{300, 1, 4}, Case{300, 3, 8}, Case{1000, 16, 4}, Case{50, 64, 2}}) {
        SCOPED_TRACE(std::to_string(c.count) + " items, bound " + std::to_string(c.bound) + ", " +
                     std::to_string(c.threads) + " threads");
        Outcome outcome = hand_off(c.count, c.bound, c.threads);
        ASSERT_EQ(outcome.seen.size(), c.count);
        for (size_t i = 0; i < c.count; ++i) ASSERT_EQ(outcome.seen[i], i * 10);
        EXPECT_LE(outcome.most_held, c.bound);
    }
}

TEST(OrderedHandoff, WithoutThreadsTheConsumerMakesItsOwnItems) {
    Refusal none(0);
    Outcome outcome = hand_off(200, 4, 8);
    ASSERT_EQ(outcome.seen.size(), 200u);
    for (size_t i = 0; i < 200; ++i) ASSERT_EQ(outcome.seen[i], i * 10);
    EXPECT_LE(outcome.most_held, 1u);  // made one at a time, each when wanted
}

TEST(OrderedHandoff, AFailureIsThrownAfterTheItemsBeforeIt) {
    for (size_t threads : {0, 1, 4}) {
        OrderedHandoff<size_t> handoff(100, 4);
        const Crew::Work make = [&](size_t i) {
            if (!handoff.wait_for_room(i)) return;
            handoff.slot(i) = i;
            handoff.ready(i, i == 37 ? std::make_exception_ptr(std::runtime_error("37")) : nullptr);
        };
        Crew crew(threads + 1);
        crew.start(100, make);
        size_t taken = 0;
        try {
            for (;;) {
                EXPECT_EQ(handoff.next([&](size_t item) { return crew.run_here(item); }), taken);
                handoff.pop();
                ++taken;
            }
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "37");
        }
        EXPECT_EQ(taken, 37u);
        // The producers waiting for room are let go: the crew ends.
        crew.finish();
    }
}

}  // namespace
