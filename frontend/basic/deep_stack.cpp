#include "deep_stack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "sanitized.h"
#include "thread_start.h"

#ifdef SYSY_NO_THREADS
#include <emscripten/stack.h>
#else
#include <ucontext.h>
#endif

#ifdef SYSY_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// What a walk may still use below the point where it moves on: a leaf's own
// work (formatting a number, a visitor's action) and the frames of the level
// being entered. Instrumented builds have far larger frames.
#ifdef SYSY_SANITIZED
constexpr size_t margin = size_t(4) << 20;
constexpr size_t fresh_stack = size_t(256) << 20;
#else
constexpr size_t margin = size_t(256) << 10;
// Each fresh stack holds some hundred thousand levels of a walk; only the
// pages a walk reaches are ever committed.
constexpr size_t fresh_stack = size_t(64) << 20;
#endif

struct Job {
    const std::function<void()>& work;
    std::exception_ptr failure;
    const char* low_end;
};

#ifndef SYSY_NO_THREADS
void* trampoline(void* argument) {
    Job& job = *static_cast<Job*>(argument);
    deep_stack::limit = job.low_end + margin;
    try {
        job.work();
    } catch (...) {
        job.failure = std::current_exception();
    }
    return nullptr;
}

// Where no thread can be had (the process limit reached), the calling
// thread itself switches to the fresh stack and back: the walk is the same,
// only the thread differs.
struct Fiber {
    ucontext_t caller;
    ucontext_t callee;
    Job* job;
#ifdef SYSY_SANITIZED
    const void* caller_bottom = nullptr;
    size_t caller_size = 0;
#endif
};

// The fiber being entered; makecontext passes only ints.
thread_local Fiber* entering = nullptr;

void fiber_main() {
    Fiber& fiber = *entering;
#ifdef SYSY_SANITIZED
    __sanitizer_finish_switch_fiber(nullptr, &fiber.caller_bottom, &fiber.caller_size);
#endif
    trampoline(fiber.job);
#ifdef SYSY_SANITIZED
    // The fiber ends: nothing of its fake stack is kept.
    __sanitizer_start_switch_fiber(nullptr, fiber.caller_bottom, fiber.caller_size);
#endif
    swapcontext(&fiber.callee, &fiber.caller);  // never resumed
}

bool run_here(char* stack, size_t bytes, Job& job, std::string& error) {
    Fiber fiber;
    fiber.job = &job;
    if (getcontext(&fiber.callee) != 0) {
        error = std::string("cannot switch to a fresh stack: ") + std::strerror(errno);
        return false;
    }
    fiber.callee.uc_stack.ss_sp = stack;
    fiber.callee.uc_stack.ss_size = bytes;
    fiber.callee.uc_link = nullptr;
    makecontext(&fiber.callee, fiber_main, 0);
    // The walk on the fiber sets its own limit; this thread's stays.
    const char* kept_limit = deep_stack::limit;
    Fiber* kept_entering = entering;
    entering = &fiber;
#ifdef SYSY_SANITIZED
    void* fake_stack = nullptr;
    __sanitizer_start_switch_fiber(&fake_stack, stack, bytes);
#endif
    int switched = swapcontext(&fiber.caller, &fiber.callee);
#ifdef SYSY_SANITIZED
    if (switched == 0) __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
    entering = kept_entering;
    deep_stack::limit = kept_limit;
    if (switched != 0) {
        error = std::string("cannot switch to a fresh stack: ") + std::strerror(errno);
        return false;
    }
    return true;
}

#endif

// Runs `job` over `bytes` of fresh stack, on a new thread or else on this
// one; false with the reason when the stack cannot be had.
bool run_job(size_t bytes, Job& job, std::string& error) {
#ifdef SYSY_NO_THREADS
    // WebAssembly's stacks are the engine's and the module's one, and no
    // other can be had: the work runs here while this one lasts, and a walk
    // that has used it up ends with a message.
    (void)bytes;
    if (deep_stack::low()) {
        error = "the program is nested too deeply for the stack of this build";
        return false;
    }
    try {
        job.work();
    } catch (...) {
        job.failure = std::current_exception();
    }
    return true;
#else
    threads::Stack stack;
    if (!stack.reserve(bytes, error)) return false;
    job.low_end = stack.low();
    threads::Thread thread;
    if (thread.start(trampoline, &job, &stack)) {
        thread.join();
        return true;
    }
    // No thread (EAGAIN under ulimit -u, or threads just joined and not yet
    // reaped): the same stack on this thread.
    return run_here(stack.low(), stack.size(), job, error);
#endif
}

}  // namespace

namespace deep_stack {

thread_local const char* limit = nullptr;

const char* find_limit() {
    void* low_end = nullptr;
    size_t size = 0;
#ifdef SYSY_NO_THREADS
    // The module's stack in its memory, where frames keep what has an
    // address; the engine keeps the rest on a stack of its own.
    low_end = reinterpret_cast<void*>(emscripten_stack_get_end());
    size = emscripten_stack_get_base() - emscripten_stack_get_end();
#else
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstack(&attributes, &low_end, &size);
        pthread_attr_destroy(&attributes);
    }
#endif
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    // A stack that cannot be measured, or that is smaller than the margin,
    // counts as used up: every walk moves to a stack of its own.
    if (!low_end || size <= margin) {
        limit = here + 1;
    } else {
        limit = static_cast<const char*>(low_end) + margin;
    }
    return limit;
}

size_t fresh_stack_size() { return fresh_stack; }

void run_on_fresh_stack(const std::function<void()>& work) {
    Job job{work, nullptr, nullptr};
    std::string error;
    if (!run_job(fresh_stack, job, error)) throw std::runtime_error(error);
    if (job.failure) std::rethrow_exception(job.failure);
}

}  // namespace deep_stack

bool run_with_stack(size_t bytes, const std::function<void()>& work, std::string& error) {
    Job job{work, nullptr, nullptr};
    if (!run_job(bytes, job, error)) return false;
    if (job.failure) std::rethrow_exception(job.failure);
    return true;
}
