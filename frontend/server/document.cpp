#include "document.h"

#include "sanitized.h"

// Giving a heap's pages back is glibc's malloc_trim; a sanitizer's heap is
// its own, which glibc's knows nothing of.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SYSY_THREAD_SANITIZED 1
#endif
#endif
#if defined(__GLIBC__) && !defined(SYSY_SANITIZED) && !defined(__SANITIZE_THREAD__) && !defined(SYSY_THREAD_SANITIZED)
#define SYSY_TRIM_HEAP 1
#include <malloc.h>
#endif

#include <algorithm>

#include "server.h"
#include "uri.h"
#include "worker_pool.h"

namespace sysy::server {

namespace {

// Analyses of one document at a time: the one of the newest text, and a
// stale one still running beside it.
constexpr unsigned analyses_at_once = 2;

}  // namespace

void Closings::posted() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++posted_;
}

void Closings::begin() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++running_;
}

bool Closings::end() {
    bool none_running, last;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        none_running = --running_ == 0;
        last = --posted_ == 0;
    }
    if (none_running) done_.notify_all();
    return last;
}

void Closings::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
}

Document::Document(Server& server, WorkerPool& pool, Closings& closings, std::string uri)
    : server_(server), pool_(pool), closings_(closings), uri_(std::move(uri)), name_(path_of_uri(uri_)) {}

void Document::open(std::string text, int64_t version) {
    text_ = std::move(text);
    version_ = version;
    hand_over();
}

void Document::change(const std::vector<TextChange>& changes, int64_t version, bool lost) {
    for (const TextChange& change : changes) {
        if (change.whole) {
            text_ = change.text;
            out_of_step_ = false;  // the client's text, whatever came before
            continue;
        }
        LineIndex lines(text_);
        uint32_t begin = lines.offset(change.range.start, server_.client().encoding);
        uint32_t end = lines.offset(change.range.end, server_.client().encoding);
        if (end < begin) std::swap(begin, end);
        text_.replace(begin, end - begin, change.text);
    }
    if (lost) out_of_step_ = true;
    version_ = version;
    hand_over();
}

void Document::hand_over() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) return;
    pending_text_ = text_;
    pending_version_ = version_;
    pending_out_of_step_ = out_of_step_;
    ++generation_;
    schedule();
}

void Document::request(Task run) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!closing_) {
            tasks_.push_back(std::move(run));
            schedule();
            return;
        }
    }
    run(nullptr);
}

void Document::schedule() {
    auto self = shared_from_this();
    if (closing_) {
        if (!finish_posted_ && analyses_ == 0 && !task_running_) {
            finish_posted_ = true;
            closings_.posted();
            // Before the analyses waiting: memory goes back first.
            pool_.post([self] { self->finish_job(); }, true);
        }
        return;
    }
    if (claimed_ < generation_ && !analysis_queued_ && analyses_ < analyses_at_once) {
        ++analyses_;
        analysis_queued_ = true;
        pool_.post([self] { self->analyse_job(); });
    }
    if (!tasks_.empty() && !task_running_ && analysed_ == generation_) {
        task_running_ = true;
        pool_.post([self] { self->task_job(); });
    }
}

void Document::close(bool clear) {
    {
        // From here on nothing of this document is published.
        std::lock_guard<std::mutex> publishing(publish_mutex_);
        closed_ = true;
        if (clear) {
            std::string params = "{\"uri\":";
            JsonBuffer buffer;
            JsonWriter out(buffer);
            write_string(out, uri_);
            params += buffer.GetString();
            params += ",\"diagnostics\":[]}";
            server_.send_notification("textDocument/publishDiagnostics", params);
        }
    }
    std::deque<Task> dropped;
    std::string pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        dropped.swap(tasks_);
        pending.swap(pending_text_);
        schedule();
    }
    text_.clear();
    text_.shrink_to_fit();
    for (Task& task : dropped) task(nullptr);
}

std::shared_ptr<const Analysis> Document::latest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return latest_;
}

void Document::analyse_job() {
    std::unique_lock<std::mutex> lock(mutex_);
    analysis_queued_ = false;
    if (closing_ || claimed_ == generation_) {
        --analyses_;
        schedule();
        return;
    }
    bool first = claimed_ == 0;
    uint64_t generation = claimed_ = generation_;
    int64_t version = pending_version_;
    bool out_of_step = pending_out_of_step_;
    std::string text = std::move(pending_text_);
    pending_text_.clear();
    lock.unlock();
    if (first) closings_.wait();
    std::shared_ptr<const Analysis> analysis = analyse(uri_, name_, version, std::move(text));
    std::shared_ptr<const Analysis> replaced;
    lock.lock();
    // A stale analysis that ends after a newer one is dropped.
    if (generation > analysed_) {
        replaced = std::move(latest_);
        latest_ = analysis;
        analysed_ = generation;
    }
    bool current = generation == generation_ && !closing_;
    lock.unlock();
    // The analysis replaced goes back here, not under the lock.
    replaced.reset();
    if (current) publish(*analysis, generation, out_of_step);
    analysis.reset();
    lock.lock();
    --analyses_;
    schedule();
}

void Document::task_job() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (tasks_.empty() || closing_) {
        task_running_ = false;
        schedule();
        return;
    }
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    std::shared_ptr<const Analysis> analysis = latest_;
    lock.unlock();
    task(analysis.get());
    task = nullptr;
    analysis.reset();
    lock.lock();
    task_running_ = false;
    schedule();
}

void Document::finish_job() {
    closings_.begin();
    std::shared_ptr<const Analysis> analysis;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        analysis.swap(latest_);
    }
    analysis.reset();  // the tree and the text go back now, not when the document object does
    bool last = closings_.end();
#ifdef SYSY_TRIM_HEAP
    // Give the pages the heap holds free back to the system, once for a run
    // of documents closed together. (The nodes of a tree go back to node
    // memory, which keeps them for the next tree.)
    if (last) malloc_trim(0);
#else
    (void)last;
#endif
}

void Document::publish(const Analysis& analysis, uint64_t generation, bool out_of_step) {
    JsonBuffer buffer;
    JsonWriter out(buffer);
    write_diagnostics(analysis, server_.client(), out, out_of_step);
    std::lock_guard<std::mutex> publishing(publish_mutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A change that came while they were written makes them stale.
        if (closed_ || generation != generation_) return;
    }
    server_.send_notification("textDocument/publishDiagnostics",
                              std::string_view(buffer.GetString(), buffer.GetSize()));
}

}  // namespace sysy::server
