// A crew of threads for rounds of work items: the threads start once, each
// round's items go in turn to whichever thread is free (the calling thread
// too, in finish()), and the threads are joined when the crew goes. A
// thread that cannot be had (ulimit -u, no address space) leaves its share
// to the others, down to the calling thread alone: the same items run, only
// on fewer threads.
#ifndef SYSY_CREW_H
#define SYSY_CREW_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "thread_start.h"

namespace threads {

class Crew {
public:
    using Work = std::function<void(size_t item)>;

    struct Options {
        // Each helper's stack (0: the system's default). Reserved address
        // space, committed as it is used.
        size_t stack_bytes = 0;
        // Helpers started at once (at most threads - 1; the rest by grow()).
        size_t start = SIZE_MAX;
        // The first helper starts the others, so that the calling thread
        // goes on at once; grow() then does nothing.
        bool started_by_helper = false;
    };

    // Up to `threads` threads, the calling thread counted (0 counts as 1).
    explicit Crew(size_t threads);
    Crew(size_t threads, Options options);
    ~Crew();
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // The threads asked for, the calling thread counted.
    size_t size() const { return size_; }
    // Helpers running so far (with started_by_helper, more may follow).
    size_t helpers() const { return running_.load(); }
    // Starts one more helper, if fewer than size() - 1 run and no start has
    // failed before; it joins the round under way. From the calling thread.
    bool grow();

    // Hands items 0 .. count-1 to the helpers as they come free and returns
    // at once; `work` must outlive finish(). One round at a time.
    void start(size_t count, const Work& work);
    // The calling thread takes items too until none is left, then waits for
    // the helpers' ones. What the earliest failed item threw is thrown on.
    void finish();
    // start() and finish().
    void run(size_t count, const Work& work) {
        start(count, work);
        finish();
    }
    // Runs item `item` on the calling thread if no thread has taken it yet
    // (items are taken in order); false if one has.
    bool run_here(size_t item);
    // Items of this round taken so far.
    size_t taken() const {
        size_t next = next_.load(std::memory_order_relaxed);
        return next < count_ ? next : count_;
    }
    // No item starts from now on in this round; those running end as they do.
    void cancel() { cancelled_.store(true); }
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

private:
    struct Helper {
        Crew* crew;
        size_t index;
        Thread thread;
    };

    static void* serve_entry(void* helper);
    void serve(size_t index);
    bool start_helper(size_t index);
    void take_items();
    void run_item(size_t item);

    const size_t size_;
    const Options options_;
    std::unique_ptr<Helper[]> helpers_;  // size_ - 1 of them
    size_t started_ = 0;                  // helpers_[0, started_) were tried; by their starter
    bool refused_ = false;
    std::atomic<size_t> running_{0};

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    uint64_t round_ = 0;
    bool open_ = false;     // a round's items may be taken
    size_t active_ = 0;     // helpers inside the round
    bool stopping_ = false;

    const Work* work_ = nullptr;
    size_t count_ = 0;
    std::atomic<size_t> next_{0};
    std::atomic<bool> cancelled_{false};
    std::mutex failure_mutex_;
    size_t failed_item_ = SIZE_MAX;
    std::exception_ptr failure_;
};

}  // namespace threads

#endif
