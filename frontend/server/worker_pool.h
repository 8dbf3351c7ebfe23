// A few threads that every open document shares, as clangd's workers: a
// document's analyses and requests are jobs in one queue, so the server
// holds as many threads (and their stacks, heaps and node memory) however
// many documents are open.
#ifndef SYSY_SERVER_WORKER_POOL_H
#define SYSY_SERVER_WORKER_POOL_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "thread_start.h"

namespace sysy::server {

class WorkerPool {
public:
    using Job = std::function<void()>;

    // `threads` workers, or as many as can be had; none: jobs wait until
    // run_pending() runs them on the calling thread.
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a job; an urgent one goes before every job waiting. Any thread.
    void post(Job job, bool urgent = false);
    // Without workers: runs the queued jobs, and those they queue, here.
    void run_pending();
    // Runs what is queued, then ends the workers and waits for them.
    void stop();

    // The workers there are.
    unsigned threads() const { return static_cast<unsigned>(workers_.size()); }

    // The number of workers when none is asked for: a few, since a large
    // document's analysis has threads of its own.
    static unsigned default_threads();

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<::threads::Thread>> workers_;

    void work();
};

}  // namespace sysy::server

#endif
