// The shared workers: every job posted runs, urgent ones before those
// waiting; where no worker can be had (ulimit -u) the pool has fewer, down
// to none, and then the jobs run on the reader's thread in run_pending().
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "thread_start.h"
#include "worker_pool.h"

namespace {

using sysy::server::WorkerPool;

TEST(WorkerPool, WorkersThatCannotBeHadLeaveTheJobsToTheReader) {
    for (long allowed : {0L, 1L, -1L}) {
        threads::refuse_threads_after(allowed);
        WorkerPool pool(3);
        threads::refuse_threads_after(-1);
        EXPECT_EQ(pool.threads(), allowed < 0 ? 3u : unsigned(allowed));
        std::atomic<int> ran{0};
        for (int i = 0; i < 100; ++i) pool.post([&] { ran.fetch_add(1); });
        if (pool.threads() == 0) {
            EXPECT_EQ(ran.load(), 0);
            pool.run_pending();
            EXPECT_EQ(ran.load(), 100);
        }
        pool.stop();
        EXPECT_EQ(ran.load(), 100);
    }
}

TEST(WorkerPool, AnUrgentJobGoesBeforeThoseWaiting) {
    WorkerPool pool(0);
    std::vector<int> order;
    pool.post([&] { order.push_back(1); });
    pool.post([&] { order.push_back(2); });
    pool.post([&] { order.push_back(0); }, true);
    pool.run_pending();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

}  // namespace
