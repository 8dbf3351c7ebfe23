/*
 * Reserves stacks with mmap and starts and joins pthreads, answering false where memory or a
 * thread cannot be had. A start takes one from the process-wide counter `allowed` before it
 * reaches pthread_create, and only success there sets `started_`, which join() tests and clears.
 * Under SYSY_NO_THREADS no start succeeds, so join() returns at once.
 */
#include "thread_start.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace threads {

namespace {

// Starts still allowed by refuse_threads_after(); negative: any number.
std::atomic<long> allowed{-1};

#ifndef SYSY_NO_THREADS
bool refused() {
    long left = allowed.load(std::memory_order_relaxed);
    // A failed exchange reloads `left`, so two threads cannot share the last start: from 1, one
    // leaves 0 and the other then reads 0 and is refused.
    while (left >= 0) {
        if (left == 0) return true;
        if (allowed.compare_exchange_weak(left, left - 1)) return false;
    }
    return false;
}
#endif

}  // namespace

void refuse_threads_after(long count) { allowed.store(count < 0 ? -1 : count); }

Stack::~Stack() {
    if (region_) munmap(region_, mapped_);
}

bool Stack::reserve(size_t bytes, std::string& error) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    bytes = (bytes + page - 1) / page * page;
    void* region = mmap(nullptr, bytes + page, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (region == MAP_FAILED) {
        error = "cannot reserve " + std::to_string(bytes >> 20) + " MB of stack: " + std::strerror(errno);
        return false;
    }
    mprotect(region, page, PROT_NONE);
    // The old mapping goes only once the new one is had, so a failed reserve() keeps the earlier
    // stack.
    if (region_) munmap(region_, mapped_);
    region_ = region;
    mapped_ = bytes + page;
    low_ = static_cast<char*>(region) + page;
    size_ = bytes;
    return true;
}

bool Thread::start(void* (*run)(void*), void* argument, const Stack* stack) {
#ifdef SYSY_NO_THREADS
    (void)run, (void)argument, (void)stack, (void)thread_;
    return false;
#else
    if (started_ || refused()) return false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    bool ready = !stack || pthread_attr_setstack(&attributes, stack->low(), stack->size()) == 0;
    started_ = ready && pthread_create(&thread_, &attributes, run, argument) == 0;
    pthread_attr_destroy(&attributes);
    return started_;
#endif
}

bool Thread::start(void* (*run)(void*), void* argument, size_t stack_bytes) {
    if (stack_bytes == 0) return start(run, argument, static_cast<const Stack*>(nullptr));
    std::string error;
    // `started_` is tested first, as reserve() would unmap the stack a running thread stands on.
    if (started_ || !own_stack_.reserve(stack_bytes, error)) return false;
    return start(run, argument, &own_stack_);
}

void Thread::join() {
    if (!started_) return;
#ifndef SYSY_NO_THREADS
    pthread_join(thread_, nullptr);
#endif
    started_ = false;
}

}  // namespace threads
