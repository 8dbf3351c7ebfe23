#include "worker_pool.h"

#include <algorithm>
#include <thread>

namespace sysy::server {

WorkerPool::WorkerPool(unsigned threads) {
    // A worker that cannot be had (ulimit -u) leaves fewer; with none, the
    // reader runs the jobs itself (run_pending()).
    workers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        auto worker = std::make_unique<::threads::Thread>();
        if (!worker->start(
                [](void* pool) -> void* {
                    static_cast<WorkerPool*>(pool)->work();
                    return nullptr;
                },
                this))
            break;
        workers_.push_back(std::move(worker));
    }
}
WorkerPool::~WorkerPool() { stop(); }

unsigned WorkerPool::default_threads() {
    return std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
}

void WorkerPool::post(Job job, bool urgent) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (urgent) jobs_.push_front(std::move(job));
        else jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkerPool::run_pending() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!jobs_.empty()) {
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // what it holds goes before the next job runs
        lock.lock();
    }
}

void WorkerPool::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker->join();
    workers_.clear();
    run_pending();  // without workers, or what the last jobs queued
}

void WorkerPool::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and nothing left to do
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
}

}  // namespace sysy::server
