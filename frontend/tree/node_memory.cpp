#include "node_memory.h"
#include "node_memory_stats.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>

#include "sanitized.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it with EINVAL
#endif

namespace {

using node_memory::room;

constexpr size_t grain = 8;      // sizes are multiples of this
constexpr size_t largest = 256;  // larger blocks come from operator new
constexpr size_t classes = largest / grain + 1;
constexpr size_t first_run = size_t(256) << 10;
constexpr size_t last_run = size_t(64) << 20;    // runs double up to this size
constexpr size_t spare_limit = size_t(1) << 10;  // free blocks of one size a thread keeps
// Runs larger than this are cut into pieces of one huge page, which threads
// take one at a time (a smaller run is one piece).
constexpr size_t piece_size = size_t(2) << 20;
// From the third run on (a program of some 15 KB and more), a helper thread
// readies pieces ahead of the threads that fill them; the programs of a test
// suite mostly end before.
constexpr size_t helped_run = 4 * first_run;
// Pieces kept ready: enough to cover the helper's pauses, few enough that
// what is readied and never used stays small beside the tree. One covers
// most of them; a tree past `larger_tree` has a second.
constexpr size_t ready_most = 2;
constexpr size_t larger_tree = size_t(64) << 20;
constexpr size_t helper_stack = size_t(64) << 10;

// A free block links to the next one of its list; the first block of a list
// handed on also links to the next list handed on. It lies in the block's
// room, which every block has.
struct FreeBlock {
    FreeBlock* next;
    FreeBlock* next_list;
};
static_assert(sizeof(FreeBlock) <= room, "a free block's links fit in its room");

// The unused end of a run, handed on when its thread ends.
struct SpareRun {
    char* end;
    SpareRun* next;
};

struct Piece {
    char* begin;
    char* end;
};

// What threads share: lists of free blocks by size and the unused ends of
// runs that threads handed on, the uncut rest of the newest run, and the
// pieces the helper has readied. Never destroyed: a thread may end after
// static destruction, and the helper runs until the process ends.
struct Shared {
    std::mutex mutex;
    // Written under the mutex; a thread whose own list of a size is empty
    // peeks here without it before it carves a fresh block.
    std::atomic<FreeBlock*> lists[classes] = {};
    SpareRun* runs = nullptr;
    size_t next_run_size = first_run;
    char* run_next = nullptr;  // the newest run, from where its next piece begins
    char* run_end = nullptr;
    bool helped = false;  // runs have grown large enough for the helper
    // The helper's side: pieces ready to be filled, oldest first, and its state.
    Piece ready[ready_most] = {};
    size_t ready_count = 0;
    size_t readying = 0;  // pieces the helper holds while it readies them
    bool filler_waiting = false;  // a filler waits for the piece being readied
    bool helper_started = false;
    std::condition_variable helper_wake;  // the helper waits here for pieces to ready
    std::condition_variable piece_ready;  // fillers wait here for the piece being readied

    Piece cut();
    size_t mapped = 0;  // bytes of all runs
    size_t fresh = 0;   // bytes of the pieces handed to fillers, readied or not
    bool helper_has_work() const { return ready_count + readying < (mapped > larger_tree ? ready_most : 1); }
    void start_helper();
};

Shared& shared() {
    static Shared* pool = new Shared();
    return *pool;
}

[[maybe_unused]] size_t size_class(size_t size) { return (std::max<size_t>(size, 1) + grain - 1) / grain; }

// A fresh run from the system. Runs are mapped rather than taken from the
// heap, so that a large tree is not interleaved with other allocations; runs
// of whole pieces begin on a piece's boundary, so that each piece can be one
// huge page.
char* map_run(size_t size) {
    size_t align = size >= piece_size ? piece_size : 0;
    void* mapped = mmap(nullptr, size + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    char* run = static_cast<char*>(mapped);
    if (align) {
        char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(run) + align - 1) & ~(align - 1));
        if (aligned > run) munmap(run, static_cast<size_t>(aligned - run));
        if (aligned + size < run + size + align) munmap(aligned + size, static_cast<size_t>(run + align - aligned));
        run = aligned;
    }
    madvise(run, size, MADV_HUGEPAGE);
    return run;
}

// The next piece of the newest run, or all of a run smaller than a piece;
// a new run when the newest is used up. Called with the mutex held.
Piece Shared::cut() {
    if (run_next == run_end) {
        size_t size = next_run_size;
        run_next = map_run(size);
        run_end = run_next + size;
        next_run_size = std::min(2 * size, last_run);
        mapped += size;
        if (size >= helped_run) helped = true;
    }
    size_t size = std::min(piece_size, static_cast<size_t>(run_end - run_next));
    Piece piece{run_next, run_next + size};
    run_next += size;
    return piece;
}

// Makes a fresh piece's pages present, as writing to each would: the
// system's work of finding and clearing them is done here, on the helper's
// core, instead of at the first write of a node.
void make_present(const Piece& piece) {
    static bool touch_instead = false;  // only the helper reads and writes it
    size_t size = static_cast<size_t>(piece.end - piece.begin);
    if (!touch_instead) {
        if (madvise(piece.begin, size, MADV_POPULATE_WRITE) == 0) return;
        if (errno != EINVAL) return;  // no memory now: the filler's own writes will find out
        touch_instead = true;
    }
    // The helper alone holds the piece until it hands it over, so these
    // writes meet no other.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (char* at = piece.begin; at < piece.end; at += page) *static_cast<volatile char*>(at) = 0;
}

void* helper_main(void*) {
    Shared& pool = shared();
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (;;) {
        pool.helper_wake.wait(lock, [&] { return pool.helper_has_work(); });
        Piece piece;
        try {
            piece = pool.cut();
        } catch (const std::bad_alloc&) {
            return nullptr;  // no more runs to be had; the fillers will hear of it themselves
        }
        ++pool.readying;
        lock.unlock();
        make_present(piece);
        lock.lock();
        --pool.readying;
        pool.ready[pool.ready_count++] = piece;
        pool.piece_ready.notify_all();
    }
}

// Starts the helper once; where no thread can be had, fillers ready their
// own pieces as they fill them. Called with the mutex held.
void Shared::start_helper() {
    helper_started = true;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    pthread_attr_setstacksize(&attributes, helper_stack);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    pthread_create(&thread, &attributes, helper_main, nullptr);
    pthread_attr_destroy(&attributes);
}

// One thread's blocks: the rest of its current piece and a free list per
// size. Trivially destructible, so that it stays usable while the thread's
// other objects are destroyed; a Farewell hands its contents on.
struct Cache {
    struct FreeList {
        FreeBlock* head;
        size_t count;  // blocks given back since the list was last handed on
    };
    char* next;
    char* end;
    FreeList free[classes];
    // Other threads had handed lists on at the last refill: until the next
    // one, a size whose own list is empty looks there first.
    bool peek;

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

// The C library records a thread's destructor in memory of its own, and ends
// the process when it can get none: the main thread's is recorded while the
// process starts, with its first allocations, not at its first node, which
// may come when an address-space limit has left nothing.
const bool main_thread_farewell = (hand_on_at_thread_end(), true);

// A block of class c, its room included.
void* Cache::take(size_t c) {
    Cache::FreeList& list = free[c];
    size_t bytes = room + c * grain;
    // Blocks of this size that other threads gave back come first: a parse
    // on several threads after another would otherwise leave the blocks of
    // the tree it replaces unused and take fresh memory.
    if (!list.head &&
        (static_cast<size_t>(end - next) < bytes || (peek && shared().lists[c].load(std::memory_order_relaxed))))
        refill(c);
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
    list.head->next_list = pool.lists[c].load(std::memory_order_relaxed);
    pool.lists[c].store(list.head, std::memory_order_relaxed);
    list = {};
}

// Takes a list of free blocks of class c that another thread handed on, or
// else a piece: a spare one, a readied one, or a fresh one. The few bytes
// left of the current piece stay unused.
void Cache::refill(size_t c) {
    hand_on_at_thread_end();
    Shared& pool = shared();
    std::unique_lock<std::mutex> lock(pool.mutex);
    if (FreeBlock* list = pool.lists[c].load(std::memory_order_relaxed)) {
        pool.lists[c].store(list->next_list, std::memory_order_relaxed);
        free[c] = {list, 0};
        peek = true;
        return;
    }
    // Another thread took the list seen: the current piece still serves.
    if (static_cast<size_t>(end - next) >= room + c * grain) return;
    peek = false;
    for (const auto& other : pool.lists) peek = peek || other.load(std::memory_order_relaxed);
    if (SpareRun* run = pool.runs) {
        pool.runs = run->next;
        next = reinterpret_cast<char*>(run);
        end = run->end;
        return;
    }
    // The piece the helper is readying is ready sooner than a fresh one
    // could be made so here; but it serves one filler, and the others of a
    // parse on several threads make their own rather than queue behind it.
    if (pool.ready_count == 0 && pool.readying > 0 && !pool.filler_waiting) {
        pool.filler_waiting = true;
        pool.piece_ready.wait(lock, [&] { return pool.ready_count > 0 || pool.readying == 0; });
        pool.filler_waiting = false;
    }
    Piece piece;
    if (pool.ready_count > 0) {
        piece = pool.ready[0];
        std::copy(pool.ready + 1, pool.ready + pool.ready_count, pool.ready);
        --pool.ready_count;
    } else {
        piece = pool.cut();
    }
    pool.fresh += static_cast<size_t>(piece.end - piece.begin);
    next = piece.begin;
    end = piece.end;
    if (!pool.helped) return;
    if (!pool.helper_started) pool.start_helper();
    if (pool.helper_has_work()) pool.helper_wake.notify_one();
}

void Cache::hand_on() noexcept {
    Shared& pool = shared();
    std::lock_guard<std::mutex> lock(pool.mutex);
    for (size_t c = 0; c < classes; ++c) {
        if (!free[c].head) continue;
        free[c].head->next_list = pool.lists[c].load(std::memory_order_relaxed);
        pool.lists[c].store(free[c].head, std::memory_order_relaxed);
        free[c] = {};
    }
    if (static_cast<size_t>(end - next) >= room + largest) {
        pool.runs = new (next) SpareRun{end, pool.runs};
    }
    next = end = nullptr;
}

// What counts_fit() tries: an object of a node's shape, and an allocator
// that notes where std::allocate_shared asks for its block and where it
// builds the object.
struct Probe {
    virtual ~Probe() {}
    void* members[3] = {};
};

struct Probed {
    char* block = nullptr;
    size_t block_size = 0;
    void* object = nullptr;
};
Probed probed;  // written only inside counts_fit()'s one-time check

template <class T> struct ProbeAllocator {
    using value_type = T;
    ProbeAllocator() = default;
    template <class U> ProbeAllocator(const ProbeAllocator<U>&) {}
    T* allocate(size_t n) {
        probed.block_size = n * sizeof(T);
        probed.block = static_cast<char*>(::operator new(n * sizeof(T)));
        return reinterpret_cast<T*>(probed.block);
    }
    void deallocate(T* block, size_t) noexcept { ::operator delete(block); }
    template <class U> void construct(U* at) {
        probed.object = at;
        ::new (static_cast<void*>(at)) U();
    }
};
template <class T, class U> bool operator==(const ProbeAllocator<T>&, const ProbeAllocator<U>&) { return true; }
template <class T, class U> bool operator!=(const ProbeAllocator<T>&, const ProbeAllocator<U>&) { return false; }

bool counts_fit_here() {
    try {
        std::shared_ptr<Probe> handle = std::allocate_shared<Probe>(ProbeAllocator<Probe>());
        return probed.block_size == room + sizeof(Probe) && probed.object == probed.block + room &&
               handle.get() == probed.object;
    } catch (...) {
        return false;
    }
}

}  // namespace

namespace node_memory {

bool detail::probe_counts() { return counts_fit_here(); }

size_t mapped_bytes() {
    Shared& pool = shared();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.mapped;
}

size_t fresh_bytes() {
    Shared& pool = shared();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.fresh;
}

// Instrumented builds take every block from operator new, so that the
// sanitizer watches each one.
void* allocate(size_t size) {
#ifndef SYSY_SANITIZED
    if (size <= largest) return static_cast<char*>(cache.take(size_class(size))) + room;
#endif
    return static_cast<char*>(::operator new(room + size)) + room;
}

void deallocate(void* block, size_t size) noexcept {
    char* whole = static_cast<char*>(block) - room;
#ifndef SYSY_SANITIZED
    if (size <= largest) return cache.give(whole, size_class(size));
#else
    (void)size;
#endif
    ::operator delete(whole);
}

}  // namespace node_memory
