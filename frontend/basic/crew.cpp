/*
 * Runs rounds of numbered items over helper threads that sleep on `wake_` between rounds.
 * `start()` publishes a round under `mutex_`, and threads then claim items lock-free by bumping
 * `next_`. `finish()` works alongside the helpers, closes the round and waits until `active_`
 * falls to zero, so nobody still uses the caller's `work` when it returns. Each `start()`
 * therefore needs its `finish()` before the next.
 */
#include "crew.h"

#include <algorithm>

namespace threads {

Crew::Crew(size_t threads) : Crew(threads, Options()) {}

Crew::Crew(size_t threads, Options options)
    : size_(std::max<size_t>(threads, 1)), options_(options), helpers_(new Helper[size_ - 1]) {
    for (size_t i = 0; i + 1 < size_; ++i) {
        helpers_[i].crew = this;
        helpers_[i].index = i;
    }
    const size_t first = std::min(options.start, size_ - 1);
    if (options.started_by_helper) {
        if (first > 0) start_helper(0);
    } else {
        while (started_ < first && grow()) {
        }
    }
}

Crew::~Crew() {
    // A round left open (an exception on the calling thread) ends first.
    bool open;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open = open_;
    }
    // Cancelling first keeps unclaimed items from running; a failure is swallowed because a
    // destructor must not throw.
    if (open) {
        cancel();
        try {
            finish();
        } catch (...) {
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The first helper may be starting the others: joined, it has done.
    if (size_ > 1) helpers_[0].thread.join();
    for (size_t i = 1; i + 1 < size_; ++i) helpers_[i].thread.join();
}

bool Crew::start_helper(size_t index) {
    Helper& helper = helpers_[index];
    bool ok = helper.thread.start(serve_entry, &helper, options_.stack_bytes);
    if (ok) running_.fetch_add(1);
    return ok;
}

bool Crew::grow() {
    // With `size_` 4 there are three helpers, so growth ends at `started_` 3.
    if (options_.started_by_helper || refused_ || started_ + 1 >= size_) return false;
    if (!start_helper(started_)) {
        refused_ = true;
        return false;
    }
    ++started_;
    return true;
}

void* Crew::serve_entry(void* argument) {
    Helper& helper = *static_cast<Helper*>(argument);
    Crew& crew = *helper.crew;
    if (crew.options_.started_by_helper && helper.index == 0) {
        const size_t wanted = std::min(crew.options_.start, crew.size_ - 1);
        // With `wanted` 3, helper 0 starts helpers 1 and 2 before it takes any item itself.
        for (size_t i = 1; i < wanted; ++i)
            if (!crew.start_helper(i)) break;
    }
    crew.serve(helper.index);
    return nullptr;
}

void Crew::serve(size_t) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // `seen` keeps a helper from re-entering a round it has already left while that round is
        // still open.
        wake_.wait(lock, [&] { return stopping_ || (open_ && round_ != seen); });
        if (stopping_) return;
        seen = round_;
        ++active_;
        lock.unlock();
        take_items();
        lock.lock();
        if (--active_ == 0) idle_.notify_all();
    }
}

void Crew::start(size_t count, const Work& work) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work_ = &work;
        count_ = count;
        next_.store(0);
        cancelled_.store(false);
        failed_item_ = SIZE_MAX;
        failure_ = nullptr;
        open_ = true;
        ++round_;
    }
    // A helper not yet waiting misses nothing: it tests the condition under the lock before it
    // sleeps.
    if (running_.load() > 0) wake_.notify_all();
}

void Crew::run_item(size_t item) {
    try {
        (*work_)(item);
    } catch (...) {
        std::lock_guard<std::mutex> lock(failure_mutex_);
        // If items 5 and 2 both throw, 2's exception is kept, whichever came first.
        if (item < failed_item_) {
            failed_item_ = item;
            failure_ = std::current_exception();
        }
    }
}

void Crew::take_items() {
    // Each thread's last claim overshoots: 3 items and two threads can leave `next_` at 5, hence
    // the clamp in `taken()`.
    for (size_t item; (item = next_.fetch_add(1)) < count_;) {
        if (cancelled_.load(std::memory_order_relaxed)) return;
        run_item(item);
    }
}

bool Crew::run_here(size_t item) {
    size_t expected = item;
    // Succeeds only while `next_` stands exactly at `item`.
    if (item >= count_ || !next_.compare_exchange_strong(expected, item + 1)) return false;
    if (!cancelled_.load(std::memory_order_relaxed)) run_item(item);
    return true;
}

void Crew::finish() {
    take_items();
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Closed before the wait, so a helper waking late stays out and cannot reach `work_` once
        // it is cleared.
        open_ = false;
        idle_.wait(lock, [&] { return active_ == 0; });
        work_ = nullptr;
        failure = failure_;
        failure_ = nullptr;
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace threads
