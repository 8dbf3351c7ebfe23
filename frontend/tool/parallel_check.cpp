#include "parallel_check.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace sysy {

// A test suite's way: the files are parsed on several threads, each into a
// transcript of its own, and the transcripts are written in the order of the
// files.
int check_in_parallel(std::size_t count, const CheckOneFile& check) {
    struct Transcript {
        std::ostringstream out, err;
        int status = 0;
        std::exception_ptr failure;
        bool done = false;
    };
    std::vector<Transcript> transcripts(count);
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < count;) {
            Transcript& t = transcripts[i];
            try {
                t.status = check(i, t.out, t.err);
            } catch (...) {
                t.failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            t.done = true;
            finished.notify_all();
        }
    };
    std::size_t threads = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), count);
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < threads; ++i) workers.emplace_back(work);
    std::thread helper(work);  // the main thread writes while the others parse
    int status = 0;
    std::exception_ptr failure;
    for (std::size_t i = 0; i < count && !failure; ++i) {
        Transcript& t = transcripts[i];
        {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait(lock, [&] { return t.done; });
        }
        if (t.failure) {
            failure = t.failure;
            next = count;  // take no more
            break;
        }
        std::cout << t.out.str() << std::flush;
        std::cerr << t.err.str() << std::flush;
        t.out.str({});
        t.err.str({});
        status = std::max(status, t.status);
    }
    next = count;
    helper.join();
    for (auto& worker : workers) worker.join();
    if (failure) std::rethrow_exception(failure);
    return status;
}

}  // namespace sysy
