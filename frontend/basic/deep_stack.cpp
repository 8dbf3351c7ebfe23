#include "deep_stack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "sanitized.h"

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

// Runs `job` on a new thread over `bytes` of fresh stack; false with the
// reason when they cannot be had.
bool run_job(size_t bytes, Job& job, std::string& error) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    bytes = (bytes + page - 1) / page * page;
    const size_t guard = page;
    void* region = mmap(nullptr, bytes + guard, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (region == MAP_FAILED) {
        error = "cannot reserve " + std::to_string(bytes >> 20) + " MB of stack: " + std::strerror(errno);
        return false;
    }
    // The lowest page stays inaccessible, so an overrun faults instead of
    // writing into a neighbouring mapping.
    mprotect(region, guard, PROT_NONE);
    char* stack = static_cast<char*>(region) + guard;
    job.low_end = stack;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int result = pthread_attr_setstack(&attributes, stack, bytes);
    pthread_t thread;
    // EAGAIN may be passing: threads just joined count against the process
    // limit until the system has reaped them, a moment later.
    for (int wait_ms = 1; result == 0; wait_ms *= 2) {
        result = pthread_create(&thread, &attributes, trampoline, &job);
        if (result != EAGAIN || wait_ms > 16) break;
        usleep(useconds_t(wait_ms) * 1000);
        result = 0;
    }
    pthread_attr_destroy(&attributes);
    if (result == 0) pthread_join(thread, nullptr);
    munmap(region, bytes + guard);
    if (result != 0) {
        error = std::string("cannot start a thread: ") + std::strerror(result);
        return false;
    }
    return true;
}

}  // namespace

namespace deep_stack {

thread_local const char* limit = nullptr;

const char* find_limit() {
    pthread_attr_t attributes;
    void* low_end = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstack(&attributes, &low_end, &size);
        pthread_attr_destroy(&attributes);
    }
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
