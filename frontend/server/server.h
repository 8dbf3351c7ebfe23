// The language server: reads messages, keeps the open documents, answers
// requests and publishes diagnostics. The documents share a few workers that
// analyse their latest texts and answer the requests on them, so a large
// document holds up only its own requests (while a worker is free) and a
// thousand open documents cost no more threads than one; the reading thread
// never waits for an analysis.
#ifndef SYSY_SERVER_SERVER_H
#define SYSY_SERVER_SERVER_H

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "answers.h"
#include "document.h"
#include "json.h"
#include "transport.h"

namespace sysy::server {

// The protocol's error codes.
enum ErrorCode : int {
    parse_error = -32700,
    invalid_request = -32600,
    method_not_found = -32601,
    invalid_params = -32602,
    internal_error = -32603,
    server_not_initialized = -32002,
    request_cancelled = -32800,
    content_modified = -32801,
    request_failed = -32803,
};

struct ServerOptions {
    // False: every analysis and every request runs on the reading thread,
    // in order, as the fuzz target wants it.
    bool threads = true;
    // The shared workers; 0: WorkerPool::default_threads().
    unsigned workers = 0;
    // 0 nothing, 1 what goes wrong, 2 every message too. To standard error.
    int log_level = 0;
};

class Document;
class WorkerPool;

class Server {
public:
    Server(MessageSink& out, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Reads and handles messages until `exit` or the end of the input, and
    // returns the exit status: 0 after `shutdown`, else 1.
    int run(ByteSource& in);

    // One message as its JSON text.
    void handle(std::string_view body);
    // A message whose header was unusable.
    void bad_header(const std::string& problem);

    bool exited() const { return exited_; }
    int exit_status() const { return shut_down_ ? 0 : 1; }

    // Stops every worker and waits for it (after answering what it had).
    void stop();

    // ---- For the workers ----
    void send_result(const std::string& id, std::string_view result_json);
    void send_error(const std::string& id, int code, std::string_view message);
    void send_notification(std::string_view method, std::string_view params_json);
    // window/logMessage: 1 error, 2 warning, 3 info, 4 log.
    void show_log(int type, std::string_view message);
    void log(int level, const std::string& line);
    // A request has been answered: it can no longer be cancelled.
    void forget_request(const std::string& id);
    const ClientOptions& client() const { return client_; }

private:
    MessageSink& out_;
    ServerOptions options_;
    ClientOptions client_;
    bool initialized_ = false;
    bool shut_down_ = false;
    bool exited_ = false;
    bool offset_encoding_extension_ = false;
    std::mutex log_mutex_;

    std::unique_ptr<WorkerPool> pool_;
    Closings closings_;
    std::map<std::string, std::shared_ptr<Document>> documents_;
    // The last message read was not JSON (see run()).
    bool last_not_json_ = false;

    // The requests in a worker's queue, by their id: what $/cancelRequest
    // can still stop. Each flag: 0 waiting, 1 cancelled, 2 running.
    std::mutex requests_mutex_;
    std::map<std::string, std::shared_ptr<std::atomic<int>>> requests_;

    void dispatch(const std::string& method, const std::string& id, bool is_request,
                  const std::shared_ptr<JsonDocument>& message, const JsonValue& params);

    void initialize(const std::string& id, const JsonValue& params);
    void did_open(const JsonValue& params);
    void did_change(const JsonValue& params);
    void did_close(const JsonValue& params);
    void cancel(const JsonValue& params);
    void workspace_symbols(const std::string& id, const JsonValue& params);

    using Feature = void (*)(const Analysis&, const ClientOptions&, const JsonValue& params, JsonWriter& out);
    // Queues `feature` on the document's worker, to answer request `id`
    // from the analysis of the document's latest text.
    void document_request(const std::string& id, const std::shared_ptr<JsonDocument>& message,
                          const JsonValue& params, Feature feature);
    std::shared_ptr<Document> document(const std::string& uri) const;
};

}  // namespace sysy::server

#endif
