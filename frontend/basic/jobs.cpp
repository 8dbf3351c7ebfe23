#include "jobs.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "thread_start.h"

namespace sysy {

namespace {

// The cores the process may run on: under `taskset -c 0` one, whatever the
// machine has.
unsigned usable_cores() {
#ifdef SYSY_NO_THREADS
    return 1;
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
#endif
}

}  // namespace

Jobs jobs_from(const char* value, unsigned cores) {
    // Past some threads a parse gains nothing and each costs memory (a
    // piece of node memory part filled, a block of output).
    constexpr unsigned most = 64;
    Jobs jobs;
    jobs.threads = cores < 1 ? 1 : cores > most ? most : cores;
    if (!value || !*value) return jobs;
    char* end = nullptr;
    unsigned long n = std::strtoul(value, &end, 10);
    if (*end != '\0' || n < 1 || value[0] == '-' || value[0] == '+') return jobs;
    jobs.threads = n > most ? most : static_cast<unsigned>(n);
    jobs.forced = true;
    return jobs;
}

namespace {

Jobs& current() {
    static Jobs read = jobs_from(std::getenv("SYSY_JOBS"), usable_cores());
    return read;
}

}  // namespace

Jobs jobs() { return current(); }

void set_jobs(const Jobs& jobs) {
    current() = jobs;
    if (current().threads < 1) current().threads = 1;
}

unsigned affordable_threads(unsigned threads, size_t bytes, unsigned long long limit) {
    if (threads <= 1) return 1;
    // What one thread's run takes at most, about (the tree, the file, the
    // output blocks; some 55 bytes a byte of source), and what each further
    // thread reserves: its stack, an arena of the heap, a fresh stack for
    // a walk.
    constexpr unsigned long long mib = 1ull << 20;
    const unsigned long long run = 64 * static_cast<unsigned long long>(bytes) + 128 * mib;
    const unsigned long long per_thread = 160 * mib;
    if (limit <= run + per_thread) return 1;
    unsigned long long fit = (limit - run) / per_thread;
    return fit >= threads ? threads : fit < 1 ? 1 : static_cast<unsigned>(fit);
}

namespace {

// The address space the process holds already (what the limit counts), or
// 0 where it cannot be read.
unsigned long long address_space_used() {
    unsigned long long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? pages * static_cast<unsigned long long>(page) : 0;
}

}  // namespace

unsigned affordable_threads(unsigned threads, size_t bytes) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return threads < 1 ? 1 : threads;
    // The room is what the limit leaves beside what the process holds: a
    // stage that calls in with memory of its own has less of it.
    unsigned long long room = static_cast<unsigned long long>(limit.rlim_cur);
    unsigned long long used = address_space_used();
    room = used < room ? room - used : 0;
    return affordable_threads(threads, bytes, room);
}

}  // namespace sysy
