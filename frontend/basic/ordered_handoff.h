// A bounded ordered hand-off: producers finish items 0, 1, 2, ... in any
// order, and one consumer takes them in order, with at most `bound` items
// begun and not yet taken, so that what is held in memory stays bounded
// however far the producers could run ahead.
//
// Neither side wakes the other for nothing: a producer waiting for room
// wakes itself (the consumer never stops to wake it), and the consumer
// waits awake for a moment before it sleeps, woken only when it does.
#ifndef SYSY_ORDERED_HANDOFF_H
#define SYSY_ORDERED_HANDOFF_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "polling_wait.h"

namespace threads {

template <class Slot> class OrderedHandoff {
public:
    // Items 0 .. count-1, at most `bound` (at least 1) held at once; each
    // held item has a Slot of its own, reused by the item `bound` later.
    OrderedHandoff(size_t count, size_t bound)
        : count_(count), bound_(bound < 1 ? 1 : bound), slots_(new Entry[bound_]) {}
    OrderedHandoff(const OrderedHandoff&) = delete;
    OrderedHandoff& operator=(const OrderedHandoff&) = delete;

    size_t count() const { return count_; }
    size_t bound() const { return bound_; }
    // Items taken by the consumer so far.
    size_t taken() const { return taken_.load(); }

    // A producer, before item `item`: waits until its slot is free. False
    // when the hand-off has stopped: the item is not to be made.
    bool wait_for_room(size_t item) {
        polling::wait([&] { return stopped_.load() || item < taken_.load() + bound_; });
        return !stopped_.load();
    }
    // The slot item `item` is made in (after wait_for_room()).
    Slot& slot(size_t item) { return slots_[item % bound_].slot; }
    // Whether item `item` (the consumer's next or later) is made.
    bool is_ready(size_t item) const { return slots_[item % bound_].ready.load(); }
    // A producer: item `item` is made; `failure`, what making it threw.
    void ready(size_t item, std::exception_ptr failure = nullptr) {
        Entry& entry = slots_[item % bound_];
        entry.failure = failure;
        entry.ready.store(true);
        if (consumer_asleep_.load()) {
            std::lock_guard<std::mutex> lock(mutex_);
            wake_.notify_one();
        }
    }

    // The consumer: waits for the next item in order and returns its slot;
    // pop() when done with it. `make_here(item)` is tried while it waits:
    // true when it made the item itself (and called ready()), so that a
    // consumer whom no producer serves makes its own items. What making the
    // item threw is thrown on, and the hand-off stops.
    template <class MakeHere> Slot& next(MakeHere make_here) {
        const size_t item = taken_.load();
        Entry& entry = slots_[item % bound_];
        for (int round = 0; round < 64 && !entry.ready.load(); ++round) {
            if (round == 0 && make_here(item)) break;
            if (round < 32) {
                for (int i = 0; i < 16; ++i) polling::relax();
            } else {
                std::this_thread::yield();
            }
        }
        if (!entry.ready.load() && !make_here(item)) {
            // Taken by a producer, which calls ready() when it is made.
            std::unique_lock<std::mutex> lock(mutex_);
            consumer_asleep_.store(true);
            wake_.wait(lock, [&] { return entry.ready.load(); });
            consumer_asleep_.store(false);
        }
        if (entry.failure) {
            stop();
            std::rethrow_exception(entry.failure);
        }
        return entry.slot;
    }
    Slot& next() {
        return next([](size_t) { return false; });
    }
    // The consumer is done with the item next() returned: its slot is free.
    void pop() {
        const size_t item = taken_.load();
        slots_[item % bound_].ready.store(false);
        taken_.store(item + 1);
    }
    // No producer makes another item; waiting ones return false.
    void stop() { stopped_.store(true); }

private:
    struct Entry {
        Slot slot{};
        std::atomic<bool> ready{false};
        std::exception_ptr failure;  // written before ready, read after it
    };

    const size_t count_;
    const size_t bound_;
    std::unique_ptr<Entry[]> slots_;
    std::atomic<size_t> taken_{0};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> consumer_asleep_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
};

}  // namespace threads

#endif
