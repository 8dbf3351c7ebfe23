#include "jobs.h"

#include <sched.h>

#include <cstdlib>
#include <thread>

namespace sysy {

namespace {

// The cores the process may run on: under `taskset -c 0` one, whatever the
// machine has.
unsigned usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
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

}  // namespace sysy
