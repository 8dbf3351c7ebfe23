// The crew: every item of a round runs once, on the threads there are, down
// to the calling thread alone when no thread can be had; the earliest
// failure is thrown on; a cancelled round starts no more items.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "crew.h"

namespace {

using threads::Crew;

// Counts how often each item ran, and on how many threads other than the
// caller.
struct Tally {
    std::vector<std::atomic<int>> runs;
    std::atomic<int> elsewhere{0};
    pthread_t caller = pthread_self();
    explicit Tally(size_t count) : runs(count) {}
    Crew::Work work() {
        return [this](size_t i) {
            runs[i].fetch_add(1);
            if (!pthread_equal(pthread_self(), caller)) elsewhere.fetch_add(1);
        };
    }
    bool each_once() const {
        for (const auto& r : runs)
            if (r.load() != 1) return false;
        return true;
    }
};

// Refuses threads for one test, as ulimit -u does.
struct Refusal {
    explicit Refusal(long allowed) { threads::refuse_threads_after(allowed); }
    ~Refusal() { threads::refuse_threads_after(-1); }
};

TEST(Crew, EveryItemRunsOnceInEveryRound) {
    struct Case {
        size_t threads;
        bool started_by_helper;
    };
    for (Case c : {Case{1, false}, Case{2, false}, Case{4, false}, Case{8, true}, Case{3, true}}) {
        Crew::Options options;
        options.started_by_helper = c.started_by_helper;
        Crew crew(c.threads, options);
        for (size_t count : {0, 1, 7, 1000, 3}) {
            SCOPED_TRACE("threads " + std::to_string(c.threads) + ", items " + std::to_string(count));
            Tally tally(count);
            crew.run(count, tally.work());
            EXPECT_TRUE(tally.each_once());
        }
    }
}

TEST(Crew, WithoutThreadsToBeHadTheCallerRunsEveryItem) {
    for (bool by_helper : {false, true}) {
        Refusal none(0);
        Crew::Options options;
        options.started_by_helper = by_helper;
        options.stack_bytes = size_t(1) << 20;
        Crew crew(6, options);
        EXPECT_EQ(crew.helpers(), 0u);
        EXPECT_EQ(crew.size(), 6u);
        EXPECT_FALSE(crew.grow());
        Tally tally(100);
        crew.run(100, tally.work());
        EXPECT_TRUE(tally.each_once());
        EXPECT_EQ(tally.elsewhere.load(), 0);
    }
    // Some threads and then no more: those there are share the items.
    Refusal two(2);
    Crew crew(6);
    EXPECT_EQ(crew.helpers(), 2u);
    Tally tally(500);
    crew.run(500, tally.work());
    EXPECT_TRUE(tally.each_once());
}

TEST(Crew, TheEarliestFailureIsThrownOnAndTheCrewGoesOn) {
    Crew crew(4);
    Tally tally(200);
    const Crew::Work work = [&](size_t i) {
        tally.work()(i);
        if (i == 150 || i == 40 || i == 199) throw std::runtime_error("item " + std::to_string(i));
    };
    try {
        crew.run(200, work);
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "item 40");
    }
    EXPECT_TRUE(tally.each_once());  // the others still ran
    Tally after(50);
    crew.run(50, after.work());
    EXPECT_TRUE(after.each_once());
}

TEST(Crew, ACancelledRoundStartsNoMoreItems) {
    Crew crew(3);
    std::atomic<size_t> ran{0};
    std::atomic<size_t> at_cancel{0};
    const Crew::Work work = [&](size_t i) {
        ran.fetch_add(1);
        if (i == 10) {
            crew.cancel();
            at_cancel = ran.load();
        }
    };
    crew.run(100000, work);
    // Those begun before the cancel end (the others may run on while the
    // cancelling item waits for its thread); after it, at most one more a
    // thread, taken before the thread saw the cancel.
    EXPECT_LE(ran.load(), at_cancel.load() + crew.size());
    EXPECT_GE(ran.load(), 11u);
}

TEST(Crew, TheCallerRunsAnItemNoThreadHasTaken) {
    Crew crew(1);  // no helper: nothing is taken until the caller takes it
    Tally tally(5);
    const Crew::Work work = tally.work();
    crew.start(5, work);
    EXPECT_EQ(crew.taken(), 0u);
    EXPECT_FALSE(crew.run_here(1));  // items go in order
    EXPECT_TRUE(crew.run_here(0));
    EXPECT_FALSE(crew.run_here(0));
    EXPECT_EQ(crew.taken(), 1u);
    crew.finish();
    EXPECT_TRUE(tally.each_once());
}

TEST(Crew, AHelperStartedDuringARoundJoinsIt) {
    Crew::Options options;
    options.start = 0;
    Crew crew(2, options);
    EXPECT_EQ(crew.helpers(), 0u);
    Tally tally(3);
    const Crew::Work work = tally.work();
    crew.start(3, work);
    ASSERT_TRUE(crew.grow());
    EXPECT_FALSE(crew.grow());  // two threads, the caller counted
    // The helper takes the first item of the round under way.
    while (crew.taken() == 0) std::this_thread::yield();
    crew.finish();
    EXPECT_TRUE(tally.each_once());
    EXPECT_GE(tally.elsewhere.load(), 1);
}

}  // namespace
