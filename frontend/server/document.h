// One open document: its text as the client has it, and its work on the
// server's shared workers: analyses of its latest text and the requests on it.
//
// The reading thread applies each change to the text and hands a copy over;
// an analysis takes the newest copy there is, so the versions that come while
// one is analysed are skipped but the last. A change that comes while an
// analysis runs makes it stale: its diagnostics are not published, and the
// newest text is analysed beside it on another worker, so a slow analysis of
// one version holds up no later one (two analyses of a document at most: a
// third version waits for one of them to end). Requests wait for the
// analysis of the latest text and are answered from it, one at a time.
//
// Nothing here blocks the reading thread on an analysis: it only takes the
// document's lock, which no analysis holds.
#ifndef SYSY_SERVER_DOCUMENT_H
#define SYSY_SERVER_DOCUMENT_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "document_analysis.h"
#include "json.h"
#include "positions.h"

namespace sysy::server {

class Server;
class WorkerPool;

// A change as the client sends it: the whole text, or a range and its new text.
struct TextChange {
    bool whole = true;
    Range range;
    std::string text;
};

// What documents being closed share: the first analysis of a document waits
// until the trees of those closed before it have gone back, so that a
// document closed and opened again is not held twice and its new tree is
// built in the memory the old one gave back.
class Closings {
public:
    void posted();  // a closing is queued
    void begin();   // it runs
    bool end();     // it is done; true when no other is queued or running
    void wait();    // until none runs

private:
    std::mutex mutex_;
    std::condition_variable done_;
    unsigned posted_ = 0;  // queued or running
    unsigned running_ = 0;
};

class Document : public std::enable_shared_from_this<Document> {
public:
    Document(Server& server, WorkerPool& pool, Closings& closings, std::string uri);

    const std::string& uri() const { return uri_; }

    // ---- The reading thread ----
    void open(std::string text, int64_t version);
    // Applies the changes in order. A range is taken as the protocol's
    // clients take it: a position past a line's end is the line's end, a
    // line past the last the text's end, and a range whose end comes before
    // its start goes from the end to the start. `lost`: a change after
    // these could not be read, so the text here may no longer be the
    // client's; until the client sends the whole text again, the
    // diagnostics say so first.
    void change(const std::vector<TextChange>& changes, int64_t version, bool lost = false);
    int64_t version() const { return version_; }
    bool out_of_step() const { return out_of_step_; }
    // Queues a request; `run` gets the latest analysis, or null when the
    // document closed before its turn came.
    using Task = std::function<void(const Analysis*)>;
    void request(Task run);
    // No more work: requests still queued are answered with an error, the
    // analysis and the text are given back on a worker, and (when `clear`)
    // the client's diagnostics of the document are cleared.
    void close(bool clear = true);

    // The latest analysis that is done (null before the first); any thread.
    std::shared_ptr<const Analysis> latest() const;

    // The text as the client has it (the reading thread).
    const std::string& text() const { return text_; }

private:
    Server& server_;
    WorkerPool& pool_;
    Closings& closings_;
    const std::string uri_;
    const std::string name_;  // the file name the front end's messages carry

    // The reading thread's own.
    std::string text_;
    int64_t version_ = 0;
    bool out_of_step_ = false;

    mutable std::mutex mutex_;
    std::string pending_text_;   // the newest text not yet taken for analysis
    int64_t pending_version_ = 0;
    bool pending_out_of_step_ = false;
    uint64_t generation_ = 0;    // texts handed over so far
    uint64_t claimed_ = 0;       // the newest generation an analysis has taken
    uint64_t analysed_ = 0;      // the generation of latest_
    std::shared_ptr<const Analysis> latest_;
    std::deque<Task> tasks_;
    unsigned analyses_ = 0;      // analysis jobs queued or running
    bool analysis_queued_ = false;  // one is queued, and will take the newest text
    bool task_running_ = false;  // a request job is queued or running
    bool closing_ = false;
    bool finish_posted_ = false;

    // Held while diagnostics are published, so none of a closed document's
    // come after the empty list that clears them.
    std::mutex publish_mutex_;
    bool closed_ = false;

    void hand_over();
    // Queues the jobs the document's state calls for. With the lock held.
    void schedule();
    void analyse_job();
    void task_job();
    void finish_job();
    void publish(const Analysis& analysis, uint64_t generation, bool out_of_step);
};

}  // namespace sysy::server

#endif
