#include "deep_stack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "sanitized.h"

namespace {

// Tree levels one byte of source can add: "(" nests PrimaryExp, Exp, AddExp,
// MulExp and UnaryExp, the deepest any single character goes.
constexpr size_t levels_per_byte = 5;
// Levels above the first nesting token (CompUnit down to a condition's operand).
constexpr size_t fixed_levels = 64;

// The stack one level of visit() takes, with room to spare; instrumented
// builds have far larger frames. Measured at the worst, nested parentheses
// (2.5 levels per byte), per byte of source: printing or freeing takes
// 100 B in a release build, 760 B at -O0, 1,720 B under ASan at -O0; the
// budget is 1,600 B and 10,240 B.
#ifdef SYSY_SANITIZED
constexpr size_t bytes_per_level = 2048;
#else
constexpr size_t bytes_per_level = 320;
#endif
constexpr size_t base_bytes = size_t(8) << 20;  // what a leaf's own work may take

struct Job {
    const std::function<void()>& work;
    std::exception_ptr failure;
};

void* trampoline(void* argument) {
    Job& job = *static_cast<Job*>(argument);
    try {
        job.work();
    } catch (...) {
        job.failure = std::current_exception();
    }
    return nullptr;
}

}  // namespace

size_t stack_bytes_for_source(size_t source_bytes) {
    return base_bytes + (source_bytes * levels_per_byte + fixed_levels) * bytes_per_level;
}

bool run_with_stack(size_t bytes, const std::function<void()>& work, std::string& error) {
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

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int result = pthread_attr_setstack(&attributes, static_cast<char*>(region) + guard, bytes);
    pthread_t thread;
    Job job{work, nullptr};
    if (result == 0) result = pthread_create(&thread, &attributes, trampoline, &job);
    pthread_attr_destroy(&attributes);
    if (result == 0) pthread_join(thread, nullptr);
    munmap(region, bytes + guard);
    if (result != 0) {
        error = std::string("cannot start a thread: ") + std::strerror(result);
        return false;
    }
    if (job.failure) std::rethrow_exception(job.failure);
    return true;
}
