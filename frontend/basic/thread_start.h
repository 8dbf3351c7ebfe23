// Starting a thread of the process's own, where one can be had: under a
// limit on processes (ulimit -u) or on address space, pthread_create fails
// with EAGAIN, and whoever asked does the work on the thread it has.
#ifndef SYSY_THREAD_START_H
#define SYSY_THREAD_START_H

#include <pthread.h>

#include <cstddef>
#include <string>

// A build with no threads at all (WebAssembly without shared memory: the
// playground's core): no thread ever starts, and every parallel path runs
// on the calling thread, as it does under a limit on processes.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define SYSY_NO_THREADS 1
#endif

namespace threads {

// Stack memory reserved for a thread or a fiber: address space only, the
// pages committed as the work reaches them; the lowest page stays
// inaccessible, so that an overrun faults instead of writing into a
// neighbouring mapping.
class Stack {
public:
    Stack() = default;
    ~Stack();
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

    // Reserves `bytes` (rounded up to pages); false, with the reason in
    // `error`, when the address space cannot be had.
    bool reserve(size_t bytes, std::string& error);
    char* low() const { return low_; }
    size_t size() const { return size_; }

private:
    void* region_ = nullptr;
    size_t mapped_ = 0;
    char* low_ = nullptr;
    size_t size_ = 0;
};

// One thread, joined by join() or at the latest on destruction.
class Thread {
public:
    Thread() = default;
    ~Thread() { join(); }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts run(argument), on `stack` if given (it must outlive the
    // thread), else on a stack of the system's default size. False when no
    // thread can be had: the process limit, no memory for a stack, or
    // refused by refuse_threads_after().
    bool start(void* (*run)(void*), void* argument, const Stack* stack = nullptr);
    // Starts run(argument) on a stack of its own of `stack_bytes` (0: the
    // system's default), which goes when the thread is joined.
    bool start(void* (*run)(void*), void* argument, size_t stack_bytes);
    void join();
    bool joinable() const { return started_; }

private:
    pthread_t thread_{};
    bool started_ = false;
    Stack own_stack_;
};

// For tests of the fallback: the next `count` starts may succeed and every
// one after fails as pthread_create does under ulimit -u; negative: no
// refusal (the default). Process-wide.
void refuse_threads_after(long count);

}  // namespace threads

#endif
