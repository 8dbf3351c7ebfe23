#include "ordered_blocks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "deep_stack.h"
#include "output.h"
#include "polling_wait.h"

namespace ordered_blocks {

namespace {

// A block: what a task wrote, in the buffer's own memory, and whatever did
// not fit there before it.
class Block : public OutputBuffer {
public:
    std::string spilled;

    // Hands the block's bytes to `out` and empties it for the next task.
    void pass_to(OutputBuffer& out) {
        if (!spilled.empty()) out.sputn(spilled.data(), static_cast<std::streamsize>(spilled.size()));
        out.sputn(pbase(), static_cast<std::streamsize>(pptr() - pbase()));
        spilled.clear();
        setp(pbase(), epptr());
    }

protected:
    void write_out(const char* data, size_t size) override { spilled.append(data, size); }
};

// Tasks each thread may have done or in hand beyond the one being written:
// the blocks in memory, which at 10 MB of source count against the tree's.
constexpr size_t ahead = 1;

// Workers that start with the writing; more start while the writer finds
// its next block not ready. Where the writing is the slow part (a file), a
// few keep up with it, and more would only wait.
constexpr size_t first_workers = 4;

}  // namespace

bool write(size_t count, unsigned threads, const std::function<void(size_t, OutputBuffer&)>& render,
           const std::function<void(OutputBuffer&)>& open, OutputBuffer& out) {
    const size_t most_workers = std::max<size_t>(1, std::min<size_t>(threads, count));
    const size_t window = std::min(most_workers * ahead, count);
    std::vector<std::unique_ptr<Block>> blocks(window);  // each made by the first task that needs it

    struct Slot {
        std::atomic<bool> done{false};
        std::exception_ptr failure;  // written before done, read after it
    };
    std::unique_ptr<Slot[]> slots(new Slot[window]);
    std::atomic<size_t> next{0};     // the next task to take
    std::atomic<size_t> written{0};  // tasks written so far
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable finished;      // the writer sleeps here for its next block
    size_t alive = 0;                      // workers that may still take tasks; under the mutex
    size_t running = 0;                    // workers that got their stack; under the mutex
    // The writer sleeps only after a short wait awake, and a worker wakes it
    // only when it sleeps: a block is mostly done by the time it is wanted.
    std::atomic<bool> writer_asleep{false};
    // Tasks taken and not yet written.
    auto in_hand = [&] { return next.load() - written.load(); };

    auto work = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++running;
            finished.notify_one();
        }
        for (;;) {
            size_t task = next.fetch_add(1);
            if (task >= count) return;
            // The task's block is free once the one `window` before it is
            // written. A worker mostly waits for the writer; it wakes itself,
            // so that the writer never stops to wake it.
            polling::wait([&] { return stop.load() || task < written.load() + window; });
            if (stop.load()) return;
            Slot& slot = slots[task % window];
            try {
                std::unique_ptr<Block>& block = blocks[task % window];
                if (!block) block = std::make_unique<Block>();
                render(task, *block);
            } catch (...) {
                slot.failure = std::current_exception();
            }
            slot.done.store(true);
            if (writer_asleep.load()) {
                std::lock_guard<std::mutex> wake(mutex);
                finished.notify_one();
            }
        }
    };
    // Each worker walks on a fresh stack, as a walk on one thread does.
    auto worker = [&] {
        try {
            deep_stack::run_on_fresh_stack(work);
        } catch (...) {
            // No stack to be had: the tasks this worker would have done fall
            // to the others, or to the writer below.
        }
        std::lock_guard<std::mutex> lock(mutex);
        --alive;
        finished.notify_one();
    };
    std::vector<std::thread> pool;
    bool more_possible = true;
    auto start_worker = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++alive;
        }
        try {
            pool.emplace_back(worker);
        } catch (...) {
            // Fewer threads than asked: those there are do the work.
            std::lock_guard<std::mutex> lock(mutex);
            --alive;
            more_possible = false;
        }
    };
    while (more_possible && pool.size() < std::min(first_workers, most_workers)) start_worker();
    // The writer about to wait for its next block with less than half the
    // window in hand: one more worker.
    auto want_more = [&] {
        if (in_hand() <= window / 2 && more_possible && pool.size() < most_workers) start_worker();
    };

    // Nothing is written before one worker runs: with none (no thread or no
    // stack to be had), the caller writes it all on its own thread.
    {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return running > 0 || alive == 0; });
        if (running == 0) {
            lock.unlock();
            for (std::thread& t : pool) t.join();
            return false;
        }
    }
    open(out);

    std::exception_ptr failure;
    for (size_t task = 0; task < count; ++task) {
        Slot& slot = slots[task % window];
        if (!slot.done.load()) want_more();
        for (int round = 0; round < 64 && !slot.done.load(); ++round) {
            if (round < 32) {
                for (int i = 0; i < 16; ++i) polling::relax();
            } else {
                std::this_thread::yield();
            }
        }
        if (!slot.done.load()) {
            std::unique_lock<std::mutex> lock(mutex);
            writer_asleep.store(true);
            // A worker that took the task renders it before it ends; with
            // none left, nobody took it.
            finished.wait(lock, [&] { return slot.done.load() || alive == 0; });
            writer_asleep.store(false);
            if (!slot.done.load()) {
                // No worker left: the writer renders its own tasks.
                next.store(task + 1);
                lock.unlock();
                try {
                    std::unique_ptr<Block>& block = blocks[task % window];
                    if (!block) block = std::make_unique<Block>();
                    deep_stack::run_on_fresh_stack([&] { render(task, *block); });
                } catch (...) {
                    slot.failure = std::current_exception();
                }
                slot.done.store(true);
            }
        }
        if (slot.failure) {
            failure = slot.failure;
            break;
        }
        blocks[task % window]->pass_to(out);
        slot.done.store(false);
        written.store(task + 1);  // one block is free: the task `window` on may start
    }
    stop.store(true);
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
    return true;
}

}  // namespace ordered_blocks
