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

#include <chrono>

#include "server.h"
#include "uri.h"

namespace sysy::server {

Document::Document(Server& server, std::string uri, bool threaded)
    : server_(server), uri_(std::move(uri)), name_(path_of_uri(uri_)), threaded_(threaded) {
    if (threaded_) thread_ = std::thread([this] { work(); });
}

Document::~Document() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Document::open(std::string text, int64_t version) {
    text_ = std::move(text);
    version_ = version;
    hand_over();
}

bool Document::change(const std::vector<TextChange>& changes, int64_t version) {
    bool ok = true;
    for (const TextChange& change : changes) {
        if (change.whole) {
            text_ = change.text;
            continue;
        }
        LineIndex lines(text_);
        uint32_t begin = lines.offset(change.range.start, server_.client().encoding);
        uint32_t end = lines.offset(change.range.end, server_.client().encoding);
        if (end < begin) {
            ok = false;
            break;
        }
        text_.replace(begin, end - begin, change.text);
    }
    version_ = version;
    hand_over();
    return ok;
}

void Document::hand_over() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_text_ = text_;
        pending_version_ = version_;
        ++generation_;
    }
    work_now();
}

void Document::work_now() {
    if (threaded_) {
        wake_.notify_all();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    while (step(lock)) {
    }
}

void Document::request(Task run) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(run));
    }
    work_now();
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
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        pending_text_.clear();
        pending_text_.shrink_to_fit();
        if (!threaded_) {
            dropped.swap(tasks_);
            finished_ = true;
        }
    }
    text_.clear();
    text_.shrink_to_fit();
    wake_.notify_all();
    for (Task& task : dropped) task(nullptr);
}

void Document::after(std::vector<std::shared_ptr<Document>> closed) {
    std::lock_guard<std::mutex> lock(mutex_);
    after_ = std::move(closed);
}

void Document::join() {
    if (thread_.joinable()) thread_.join();
}

std::shared_ptr<const Analysis> Document::latest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return latest_;
}

void Document::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closing_ || generation_ > analysed_ || !tasks_.empty(); });
        if (closing_) break;
        step(lock);
    }
    std::deque<Task> dropped;
    dropped.swap(tasks_);
    latest_.reset();  // the tree and the text go back now, not when the document object does
    lock.unlock();
    for (Task& task : dropped) task(nullptr);
#ifdef SYSY_TRIM_HEAP
    // The text and the words were this thread's: give their pages back to
    // the system rather than keep them in the thread's heap. (The nodes of
    // the tree go back to node memory, which keeps them for the next tree.)
    malloc_trim(0);
#endif
    finished_ = true;
}

bool Document::step(std::unique_lock<std::mutex>& lock) {
    if (closing_) return false;
    if (generation_ > analysed_) {
        uint64_t generation = generation_;
        int64_t version = pending_version_;
        std::string text = std::move(pending_text_);
        pending_text_.clear();
        // The analysis before this one goes back while the next is built,
        // not both at once.
        std::vector<std::shared_ptr<Document>> closed;
        closed.swap(after_);
        lock.unlock();
        for (const auto& document : closed)
            while (!document->finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        closed.clear();
        std::shared_ptr<const Analysis> analysis = analyse(uri_, name_, version, std::move(text));
        lock.lock();
        latest_ = analysis;
        analysed_ = generation;
        bool current = generation == generation_;
        lock.unlock();
        if (current) publish(*analysis, generation);
        lock.lock();
        return true;
    }
    if (!tasks_.empty()) {
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        std::shared_ptr<const Analysis> analysis = latest_;
        lock.unlock();
        task(analysis.get());
        lock.lock();
        return true;
    }
    return false;
}

void Document::publish(const Analysis& analysis, uint64_t generation) {
    JsonBuffer buffer;
    JsonWriter out(buffer);
    write_diagnostics(analysis, server_.client(), out);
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
