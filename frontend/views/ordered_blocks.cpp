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

// A moment's pause in a wait awake.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Tasks each thread may have done or in hand beyond the one being written.
constexpr size_t ahead = 1;

}  // namespace

void write(size_t count, unsigned threads, const std::function<void(size_t, OutputBuffer&)>& render,
           OutputBuffer& out) {
    const size_t workers = std::max<size_t>(1, std::min<size_t>(threads, count));
    const size_t window = workers * ahead;
    std::vector<std::unique_ptr<Block>> blocks(std::min(window, count));
    for (auto& b : blocks) b = std::make_unique<Block>();

    struct Slot {
        std::atomic<bool> done{false};
        std::exception_ptr failure;  // written before done, read after it
    };
    std::unique_ptr<Slot[]> slots(new Slot[blocks.size()]);
    const size_t slot_count = blocks.size();
    std::mutex mutex;
    std::condition_variable taken;     // workers wait here for room in the window
    std::condition_variable finished;  // the writer waits here for its next block
    size_t next = 0;                   // the next task to take
    size_t written = 0;                // tasks written so far
    size_t alive = 0;                  // workers that may still take tasks
    bool stop = false;
    // The writer sleeps on `finished` only after a short wait awake: a
    // block is mostly done within microseconds, and waking a thread costs
    // more than that on a busy machine, once per block.
    std::atomic<bool> writer_asleep{false};

    auto work = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            taken.wait(lock, [&] { return stop || next >= count || next < written + blocks.size(); });
            if (stop || next >= count) return;
            size_t task = next++;
            Slot& slot = slots[task % slot_count];
            Block& block = *blocks[task % slot_count];
            lock.unlock();
            try {
                render(task, block);
            } catch (...) {
                slot.failure = std::current_exception();
            }
            slot.done.store(true);
            if (writer_asleep.load()) {
                std::lock_guard<std::mutex> wake(mutex);
                finished.notify_one();
            }
            lock.lock();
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
    try {
        for (size_t t = 0; t < workers; ++t) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++alive;
            }
            try {
                pool.emplace_back(worker);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                --alive;
                throw;
            }
        }
    } catch (...) {
        // Fewer threads than asked: those there are do the work.
    }

    std::exception_ptr failure;
    for (size_t task = 0; task < count; ++task) {
        Slot& slot = slots[task % slot_count];
        Block& block = *blocks[task % slot_count];
        for (int round = 0; round < 64 && !slot.done.load(); ++round) {
            if (round < 32) {
                for (int i = 0; i < 16; ++i) relax();
            } else {
                std::this_thread::yield();
            }
        }
        if (!slot.done.load()) {
            std::unique_lock<std::mutex> lock(mutex);
            writer_asleep.store(true);
            finished.wait(lock, [&] { return slot.done.load() || (alive == 0 && next == task); });
            writer_asleep.store(false);
            if (!slot.done.load()) {
                // No worker left: the writer renders its own tasks.
                ++next;
                lock.unlock();
                try {
                    deep_stack::run_on_fresh_stack([&] { render(task, block); });
                } catch (...) {
                    slot.failure = std::current_exception();
                }
                slot.done.store(true);
            }
        }
        if (slot.failure) {
            failure = slot.failure;
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
            taken.notify_all();
            break;
        }
        block.pass_to(out);
        std::lock_guard<std::mutex> lock(mutex);
        slot.done.store(false);
        ++written;
        taken.notify_one();  // one block is free: one more task may start
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        taken.notify_all();
    }
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace ordered_blocks
