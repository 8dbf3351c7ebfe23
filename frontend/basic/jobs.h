// How many threads one file's parse and printing may use.
#ifndef SYSY_JOBS_H
#define SYSY_JOBS_H

#include <cstddef>

namespace sysy {

struct Jobs {
    // Threads to use: the cores this process may run on, or SYSY_JOBS.
    // 1: one thread, as the front end always did.
    unsigned threads = 1;
    // True when SYSY_JOBS set the number: then every file with more than
    // one top-level item goes through the parallel path, whatever its size,
    // so that tests reach it with small programs.
    bool forced = false;
};

// SYSY_JOBS=N in the environment (a positive number) sets the threads and
// forces the parallel path; anything else, or nothing, leaves the default.
// Read once per process.
Jobs jobs();

// Replaces what jobs() returns for the rest of the process (a stage that
// decides for itself, a test); call it while no parse or printing runs.
void set_jobs(const Jobs& jobs);

// The same reading of a value of SYSY_JOBS (null: unset) with `cores`
// cores, for tests.
Jobs jobs_from(const char* value, unsigned cores);

// How many of `threads` a file of `bytes` may use under the process's limit
// of address space (ulimit -v), if there is one, less what the process
// holds already: each thread reserves
// address space of its own (a stack, an arena of the C library's heap), and
// a file that one thread parses within the limit must not fail for the
// threads; at least 1.
unsigned affordable_threads(unsigned threads, size_t bytes);
unsigned affordable_threads(unsigned threads, size_t bytes, unsigned long long address_space_limit);

}  // namespace sysy

#endif
