// One open document: its text as the client has it, and the worker that
// analyses it and answers the requests on it.
//
// The reading thread applies each change to the text and hands the worker a
// copy; the worker analyses the newest copy it has, so a change that comes
// while it works makes the work it is doing stale: its diagnostics are not
// published and the newest text is analysed next. Requests wait in the
// worker's queue for the analysis of the latest text and are answered from it.
#ifndef SYSY_SERVER_DOCUMENT_H
#define SYSY_SERVER_DOCUMENT_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "document_analysis.h"
#include "json.h"
#include "positions.h"

namespace sysy::server {

class Server;

// A change as the client sends it: the whole text, or a range and its new text.
struct TextChange {
    bool whole = true;
    Range range;
    std::string text;
};

class Document : public std::enable_shared_from_this<Document> {
public:
    Document(Server& server, std::string uri, bool threaded);
    ~Document();

    const std::string& uri() const { return uri_; }

    // ---- The reading thread ----
    void open(std::string text, int64_t version);
    // Applies the changes in order; false when one has an unusable range
    // (it and those after it are left out).
    bool change(const std::vector<TextChange>& changes, int64_t version);
    // Queues a request; `run` gets the latest analysis, or null when the
    // document closed before its turn came.
    using Task = std::function<void(const Analysis*)>;
    void request(Task run);
    // Ends the worker: requests still queued are answered with an error, and
    // (when `clear`) the client's diagnostics of the document are cleared.
    void close(bool clear = true);
    // True once a closed document's worker has ended; join() then returns at once.
    bool finished() const { return finished_; }
    void join();
    // Documents closed before this one opened, whose workers may still be
    // giving their trees back: the first analysis waits for them, so that a
    // document closed and opened again is not held twice, and the new tree
    // is built in the memory the old one gave back. Before open().
    void after(std::vector<std::shared_ptr<Document>> closed);

    // The latest analysis that is done (null before the first); any thread.
    std::shared_ptr<const Analysis> latest() const;

    // The text as the client has it (the reading thread).
    const std::string& text() const { return text_; }

private:
    Server& server_;
    const std::string uri_;
    const std::string name_;  // the file name the front end's messages carry
    const bool threaded_;

    // The reading thread's own.
    std::string text_;
    int64_t version_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_text_;  // the newest text not yet taken for analysis
    int64_t pending_version_ = 0;
    uint64_t generation_ = 0;   // changes handed over so far
    uint64_t analysed_ = 0;     // the generation of latest_
    std::shared_ptr<const Analysis> latest_;
    std::deque<Task> tasks_;
    std::vector<std::shared_ptr<Document>> after_;  // see after()
    bool closing_ = false;
    std::atomic<bool> finished_{false};
    std::thread thread_;

    // Held while diagnostics are published, so none of a closed document's
    // come after the empty list that clears them.
    std::mutex publish_mutex_;
    bool closed_ = false;

    void hand_over();                 // the current text to the worker
    void work_now();                  // wakes the worker, or (without threads) does its work
    void work();                      // the worker's loop
    bool step(std::unique_lock<std::mutex>& lock);  // one piece of work, if any
    void publish(const Analysis& analysis, uint64_t generation);
};

}  // namespace sysy::server

#endif
