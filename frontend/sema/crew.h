// The threads the analysis shares its rounds of work among.
#ifndef SYSY_CREW_H
#define SYSY_CREW_H

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sysy {

// Threads for the analysis's rounds of work on several threads (the
// signatures, the bodies, putting the parts together), started once:
// starting threads anew for each round costs as much as a small round's
// work. A thread that cannot be had (no memory for its stack, a process
// limit) leaves its share to the calling thread.
class Crew {
public:
    explicit Crew(size_t size) : size_(std::max<size_t>(size, 1)) {
        for (size_t i = 1; i < size_; ++i) {
            try {
                threads_.emplace_back([this, i] { serve(i); });
            } catch (...) {
                break;
            }
        }
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    ~Crew() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }
    size_t size() const { return size_; }

    // Runs work(i) for each i below size(), 0 on the calling thread, and
    // returns when all are done; the first exception is thrown on then.
    template <class Work> void run(Work&& work) {
        std::vector<std::exception_ptr> failures(size_);
        std::function<void(size_t)> guarded = [&](size_t i) {
            try {
                work(i);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        };
        {
            std::lock_guard<std::mutex> lock(mutex_);
            work_ = &guarded;
            pending_ = threads_.size();
            ++round_;
        }
        wake_.notify_all();
        guarded(0);
        for (size_t i = threads_.size() + 1; i < size_; ++i) guarded(i);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [&] { return pending_ == 0; });
            work_ = nullptr;
        }
        for (const auto& failure : failures)
            if (failure) std::rethrow_exception(failure);
    }

private:
    void serve(size_t i) {
        uint64_t seen = 0;
        for (;;) {
            const std::function<void(size_t)>* work;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
                if (stopping_) return;
                seen = round_;
                work = work_;
            }
            (*work)(i);
            std::lock_guard<std::mutex> lock(mutex_);
            if (--pending_ == 0) done_.notify_one();
        }
    }

    const size_t size_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(size_t)>* work_ = nullptr;
    size_t pending_ = 0;
    uint64_t round_ = 0;
    bool stopping_ = false;
};

}  // namespace sysy

#endif
