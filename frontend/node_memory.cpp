#include "node_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <mutex>
#include <new>

#include "sanitized.h"

namespace {

constexpr size_t grain = 8;      // block sizes are multiples of this
constexpr size_t smallest = 16;  // room for the two links of a free block
constexpr size_t largest = 256;  // larger blocks come from operator new
constexpr size_t classes = largest / grain + 1;
constexpr size_t first_run = size_t(256) << 10;
constexpr size_t last_run = size_t(64) << 20;    // runs double up to this size
constexpr size_t spare_limit = size_t(1) << 16;  // free blocks of one size a thread keeps

// A free block links to the next one of its list; the first block of a list
// handed on also links to the next list handed on.
struct FreeBlock {
    FreeBlock* next;
    FreeBlock* next_list;
};

// The unused end of a run, handed on when its thread ends.
struct SpareRun {
    char* end;
    SpareRun* next;
};

// What threads hand on: lists of free blocks by size and the unused ends of
// runs. Never destroyed: a thread may end after static destruction.
struct Shared {
    std::mutex mutex;
    FreeBlock* lists[classes] = {};
    SpareRun* runs = nullptr;
    size_t next_run_size = first_run;
};

Shared& shared() {
    static Shared* pool = new Shared();
    return *pool;
}

[[maybe_unused]] size_t size_class(size_t size) { return (std::max(size, smallest) + grain - 1) / grain; }

// A fresh run from the system. Runs are mapped rather than taken from the
// heap, so that a large tree is not interleaved with other allocations.
char* map_run(size_t size) {
    void* run = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (run == MAP_FAILED) throw std::bad_alloc();
    madvise(run, size, MADV_HUGEPAGE);
    return static_cast<char*>(run);
}

// One thread's blocks: the rest of its current run and a free list per size.
// Trivially destructible, so that it stays usable while the thread's other
// objects are destroyed; a Farewell hands its contents on.
struct Cache {
    struct FreeList {
        FreeBlock* head;
        size_t count;  // blocks given back since the list was last handed on
    };
    char* next;
    char* end;
    FreeList free[classes];

    // Unused in instrumented builds, which take every block from operator new.
    [[maybe_unused]] void* take(size_t c);
    [[maybe_unused]] void give(void* block, size_t c) noexcept;
    void refill(size_t c);
    void hand_on() noexcept;
};

thread_local Cache cache;

struct Farewell {
    ~Farewell() { cache.hand_on(); }
};

// Makes the thread hand its blocks on when it ends. The flag outlives the
// Farewell, so that blocks given back while the thread's other objects are
// destroyed do not reach it again.
thread_local bool farewell_due = false;

void hand_on_at_thread_end() {
    if (farewell_due) return;
    farewell_due = true;
    static thread_local Farewell farewell;
    (void)farewell;
}

void* Cache::take(size_t c) {
    Cache::FreeList& list = free[c];
    size_t bytes = c * grain;
    if (!list.head && static_cast<size_t>(end - next) < bytes) refill(c);
    if (list.head) {
        FreeBlock* block = list.head;
        list.head = block->next;
        return block;
    }
    void* block = next;
    next += bytes;
    return block;
}

void Cache::give(void* block, size_t c) noexcept {
    hand_on_at_thread_end();
    Cache::FreeList& list = free[c];
    list.head = new (block) FreeBlock{list.head, nullptr};
    if (++list.count < spare_limit) return;
    Shared& pool = shared();
    std::lock_guard<std::mutex> lock(pool.mutex);
    list.head->next_list = pool.lists[c];
    pool.lists[c] = list.head;
    list = {};
}

// Takes a list of free blocks of class c that another thread handed on, or
// else a new run; the few bytes left of the current run stay unused.
void Cache::refill(size_t c) {
    hand_on_at_thread_end();
    Shared& pool = shared();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (FreeBlock* list = pool.lists[c]) {
        pool.lists[c] = list->next_list;
        free[c] = {list, 0};
    } else if (SpareRun* run = pool.runs) {
        pool.runs = run->next;
        next = reinterpret_cast<char*>(run);
        end = run->end;
    } else {
        size_t size = pool.next_run_size;
        next = map_run(size);
        end = next + size;
        pool.next_run_size = std::min(2 * size, last_run);
    }
}

void Cache::hand_on() noexcept {
    Shared& pool = shared();
    std::lock_guard<std::mutex> lock(pool.mutex);
    for (size_t c = 0; c < classes; ++c) {
        if (!free[c].head) continue;
        free[c].head->next_list = pool.lists[c];
        pool.lists[c] = free[c].head;
        free[c] = {};
    }
    if (static_cast<size_t>(end - next) >= largest) {
        pool.runs = new (next) SpareRun{end, pool.runs};
    }
    next = end = nullptr;
}

}  // namespace

namespace node_memory {

// Instrumented builds take every block from operator new, so that the
// sanitizer watches each one.
void* allocate(size_t size) {
#ifndef SYSY_SANITIZED
    if (size <= largest) return cache.take(size_class(size));
#endif
    return ::operator new(size);
}

void deallocate(void* block, size_t size) noexcept {
#ifndef SYSY_SANITIZED
    if (size <= largest) return cache.give(block, size_class(size));
#else
    (void)size;
#endif
    ::operator delete(block);
}

}  // namespace node_memory
